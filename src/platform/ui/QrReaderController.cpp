/*
 * Runs a reader screen that takes picture files and passes the texts found to a weakly held
 * delegate. readPicture decodes with the enabled symbologies, writes the outcome to the status
 * label and calls the delegate only when there are codes. The screen never dismisses itself:
 * cancelling just tells the delegate, and going away is reported separately once nothing presents
 * the screen any more.
 */
#include "platform/ui/QrReaderController.h"

#include <algorithm>

#include "platform/ui/Screen.h"

namespace platform::ui {

namespace {

// Both the initial set and what setAllSymbologiesEnabled(true) restores.
const std::vector<Symbology> kAllSymbologies = {Symbology::QrCode, Symbology::DataMatrix, Symbology::Ean13,
                                                Symbology::Ean8,   Symbology::Code128,    Symbology::Code39};

constexpr const char* kNoCodeText = "图片中没有找到二维码";

}  // namespace

QrReaderController::QrReaderController() : symbologies_(kAllSymbologies) {}

void QrReaderController::viewDidLoad() {
    const Rect b = Screen::main().bounds();
    view()->setFrame(b);
    view()->setBackgroundColor(Color::black());
    // In the middle of the screen, where a scanner's window leaves the
    // picture visible.
    hint_ = std::make_shared<Label>(Rect{40, b.height / 2 - 50, b.width - 80, 60}, kReadsPicturesText);
    hint_->setTextColor(Color::white());
    hint_->setTextAlignment(TextAlignment::Center);
    hint_->setNumberOfLines(0);
    hint_->setFont(Font::system(14));
    hint_->setTestId("qrReaderHint");
    view()->addSubview(hint_);
    status_ = std::make_shared<Label>(Rect{40, b.height / 2 + 10, b.width - 80, 40}, "");
    status_->setTextColor(Color::white());
    status_->setTextAlignment(TextAlignment::Center);
    status_->setNumberOfLines(0);
    status_->setFont(Font::system(14));
    view()->addSubview(status_);
    cancel_ = std::make_shared<Button>(Rect{b.width - 80, b.height - 50, 70, 40}, ButtonType::System);
    cancel_->setTitle("取消");
    cancel_->setTitleColor(Color::white());
    // The action captures a bare this, so it checks the token first and does nothing once the
    // controller is gone.
    std::weak_ptr<void> alive = aliveToken();
    cancel_->addAction(ControlEvent::TouchUpInside, [this, alive] {
        if (alive.lock()) cancel();
    });
    view()->addSubview(cancel_);
    // Applies a hidden setting made before the view was loaded.
    placeControls();
}

void QrReaderController::viewDidDisappear(bool) {
    // Covered by another screen it is still up; only a dismissal sends it away.
    if (presentingViewController()) return;
    // Held through the call, since the delegate may drop its last reference on hearing this.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->readerDidGoAway(*this);
}

void QrReaderController::setShowsReaderControls(bool shows) {
    showsControls_ = shows;
    // Before loading, only the flag is kept; viewDidLoad applies it later.
    if (isViewLoaded()) placeControls();
}

void QrReaderController::placeControls() {
    if (cancel_) cancel_->setHidden(!showsControls_);
    // The overlay lies over the picture; the reader's own controls over both.
    if (overlay_) view()->bringSubviewToFront(overlay_.get());
    // Raised after the overlay, so the cancel button stays on top and can be reached.
    if (cancel_) view()->bringSubviewToFront(cancel_.get());
}

// Disabling all leaves an empty list, from which single ones can be added: to read Ean13 alone,
// disable all and then enable Ean13.
void QrReaderController::setAllSymbologiesEnabled(bool enabled) {
    symbologies_ = enabled ? kAllSymbologies : std::vector<Symbology>{};
}

// Looking first keeps the list free of duplicates, and makes repeated calls harmless.
void QrReaderController::setSymbologyEnabled(Symbology symbology, bool enabled) {
    auto it = std::find(symbologies_.begin(), symbologies_.end(), symbology);
    if (enabled && it == symbologies_.end()) symbologies_.push_back(symbology);
    if (!enabled && it != symbologies_.end()) symbologies_.erase(it);
}

// A null overlay just removes the old one. A newly added view would lie above the cancel button,
// so the order is set again afterwards.
void QrReaderController::setCameraOverlayView(ViewPtr overlay) {
    if (overlay_) overlay_->removeFromSuperview();
    overlay_ = std::move(overlay);
    if (overlay_) view()->addSubview(overlay_);
    placeControls();
}

std::optional<std::vector<std::string>> QrReaderController::readPicture(const std::string& path, std::string* error) {
    std::string why;
    auto texts = QrReader::readPictureFile(path, symbologies_, &why);
    // Called for its effect: it loads the view, so that viewDidLoad has made status_ before it is
    // used below.
    view();
    if (!texts) {
        status_->setText(why);
        if (error) *error = why;
        return std::nullopt;
    }
    // A readable picture without codes shows the message and returns an empty list without telling
    // the delegate; found codes clear any earlier message.
    status_->setText(texts->empty() ? kNoCodeText : "");
    if (!texts->empty()) {
        // The delegate may dismiss this screen and let go of it.
        auto keep = shared_from_this();
        if (auto d = delegate_.lock()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, *texts);
    }
    return texts;
}

void QrReaderController::cancel() {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace platform::ui
