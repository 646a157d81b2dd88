/*
 * Runs a QR reader and turns a scanned text into a request to the coupon server. initQRScanView()
 * builds the reader and its overlay and starts the timer that slides the line. A scanned text
 * passes isProductCode() and keyOf() on its way to sendKey(), and the answer comes back through
 * requestFinished() or requestFailed(). A reply closes the reader and tells the delegate only when
 * its code is kCodeBound; otherwise the reader stays up for another scan. The timer, the line and
 * the edges of the window are shared state that each new overlay replaces.
 */
#include "wallet/QNCouponCodeScanner.h"

#include <map>

#include "core/QNCommon.h"
#include "core/QNQRScanProtocol.h"
#include "core/QNSettingData.h"
#include "core/QNSingleCouponProtocol.h"
#include "core/ReplyFields.h"
#include "platform/config/AppConfig.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;
using platform::Json;

namespace {

constexpr const char* kMarker = "QRCode=";
// The one reply code that counts as success.
constexpr int kCodeBound = 100;

std::map<std::string, std::string> buildOnly() { return {{"appBuild", QNCommon::getAppBuild()}}; }

}  // namespace

// Times are in seconds. An empty key leaves the reader open here, while couponScreenLooks() closes
// it.
QNCouponCodeScanner::Looks QNCouponCodeScanner::tabBarLooks() {
    return Looks{.bandAlpha = 0.5,
                 .lineInterval = 1.8,
                 .movedLineHeight = 1,
                 .bindTimeout = 3.0,
                 .createTimeout = 3.0,
                 .foreignCodeDelay = 2.8,
                 .boundDelay = 2.8,
                 .refusedDelay = 2.8,
                 .failedDelay = 2.8,
                 .closeOnEmptyKey = false};
}

QNCouponCodeScanner::Looks QNCouponCodeScanner::couponScreenLooks() {
    return Looks{.bandAlpha = 0.4,
                 .lineInterval = 2.0,
                 .movedLineHeight = 2,
                 .bindTimeout = 3.0,
                 .createTimeout = 2.5,
                 .foreignCodeDelay = 2.0,
                 .boundDelay = 2.0,
                 .refusedDelay = 1.0,
                 .failedDelay = 1.0,
                 .closeOnEmptyKey = true};
}

// The scanner has to be owned by a shared_ptr: the reader, the timer and the requests get their
// pointers from weak_from_this() and shared_from_this(), and the latter throws without such an
// owner.
std::shared_ptr<QNCouponCodeScanner> QNCouponCodeScanner::create(Looks looks,
                                                                 std::weak_ptr<QNCouponCodeScannerDelegate> delegate) {
    return std::shared_ptr<QNCouponCodeScanner>(new QNCouponCodeScanner(looks, std::move(delegate)));
}

QNCouponCodeScanner::QNCouponCodeScanner(Looks looks, std::weak_ptr<QNCouponCodeScannerDelegate> delegate)
    : looks_(looks), delegate_(std::move(delegate)) {}

QNCouponCodeScanner::~QNCouponCodeScanner() { timer_.cancel(); }

bool QNCouponCodeScanner::isProductCode(const std::string& text) {
    // Without a configured address no text passes; the check is needed because an empty string is
    // found in every text.
    const std::string address = platform::AppConfig::get().string("product.mobileWebAddress");
    return !address.empty() && platform::containsIgnoringCase(text, address);
}

// The key runs from the first marker to the next one or to the end: "a?QRCode=Q12QRCode=7" gives
// "Q12". A text ending in its only marker gives an empty key, which the caller treats differently
// from no marker at all.
std::optional<std::string> QNCouponCodeScanner::keyOf(const std::string& text) {
    const size_t start = text.find(kMarker);
    if (start == std::string::npos) return std::nullopt;
    const size_t from = start + std::char_traits<char>::length(kMarker);
    const size_t end = text.find(kMarker, from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// ---- The reader ----

std::shared_ptr<View> QNCouponCodeScanner::makeOverlay() {
    const Rect app = Screen::main().applicationFrame();
    const double W = app.width;
    const double H = app.height;
    const double windowHeight = Screen::main().bounds().height;
    const double side = kWindowSide;
    const Color dim = Color::black().withAlpha(looks_.bandAlpha);

    auto overlay = std::make_shared<View>(Rect{0, 0, W, windowHeight});
    overlay->setBackgroundColor(Color::clear());
    overlay->setTestId("qrScanOverlay");
    auto band = [&](Rect frame) {
        auto v = std::make_shared<View>(frame);
        v->setBackgroundColor(dim);
        return v;
    };
    // The window is centred in the application frame, not in the taller screen bounds. With W 320,
    // H 460 and a side of 200, the upper band is 130 high, the window spans y 130 to 330 and the
    // side bands are 60 wide. The lower band takes the rest of the screen.
    upperView_ = band({0, 0, W, H / 2 - side / 2});
    windowTop_ = upperView_->frame().maxY();
    windowBottom_ = windowTop_ + side;
    const double sideWidth = (W - side) / 2;
    auto left = band({0, windowTop_, sideWidth, side});
    auto right = band({sideWidth + side, windowTop_, sideWidth, side});
    auto lower = band({0, windowBottom_, W, windowHeight - windowBottom_});

    qrCodeLine_ = std::make_shared<View>(Rect{sideWidth, windowTop_, side, 2});
    qrCodeLine_->setBackgroundColor(Color::rgb(0, 255, 0));
    qrCodeLine_->setTestId("qrCodeLine");
    overlay->addSubview(qrCodeLine_);
    createTimer();
    for (const auto& v : {upperView_, left, right, lower}) overlay->addSubview(v);

    closeBtn_ = std::make_shared<Button>(Rect{W / 2 - 20, windowBottom_ + 40, 50, 50}, ButtonType::System);
    closeBtn_->setBackgroundImage(Image::named("closeButton"));
    // The same picture as the button's own, so that the text front end
    // names the button by it.
    closeBtn_->setImage(Image::named("closeButton"));
    closeBtn_->setContentHorizontalAlignment(HorizontalAlignment::Center);
    closeBtn_->setContentVerticalAlignment(VerticalAlignment::Center);
    closeBtn_->setTestId("qrScanClose");
    // The scanner owns the reader, which holds the overlay and this button; a strong pointer in
    // the action would close that ring and keep them all alive.
    std::weak_ptr<QNCouponCodeScanner> weak = weak_from_this();
    closeBtn_->addAction(ControlEvent::TouchUpInside, [weak] {
        auto self = weak.lock();
        if (self && self->qrScan_) self->imagePickerControllerDidCancel(*self->qrScan_);
    });
    overlay->addSubview(closeBtn_);
    return overlay;
}

void QNCouponCodeScanner::initQRScanView(const std::shared_ptr<ViewController>& presenter) {
    // A new scan replaces the reader, overlay and timer of the last one.
    stopTimer();
    qrScan_ = std::make_shared<QrReaderController>();
    qrScan_->setReaderDelegate(weak_from_this());
    qrScan_->supportsAllOrientations = true;
    qrScan_->setShowsReaderControls(false);
    qrScan_->tracksSymbols = true;
    qrScan_->flashMode = FlashMode::Off;
    qrScan_->enablesPinchZoom = false;
    qrScan_->zoom = 1.0;
    qrScan_->maxZoom = 1.6;
    qrScan_->sessionPreset = "high";
    // Everything is switched off before QR is switched on; in the reverse order no symbology would
    // be left enabled.
    qrScan_->setAllSymbologiesEnabled(false);
    qrScan_->setSymbologyEnabled(platform::Symbology::QrCode, true);
    qrScan_->setCameraOverlayView(makeOverlay());
    // Without a presenter the reader is built but not shown, and the line's timer stops itself at
    // a tick that finds no presenting controller.
    if (presenter) presenter->presentViewController(qrScan_, true);
}

void QNCouponCodeScanner::createTimer() {
    // Only one timer may move the line, so a running one is cancelled before its successor starts.
    stopTimer();
    std::weak_ptr<QNCouponCodeScanner> weak = weak_from_this();
    timer_ = platform::MainLoop::main().postEvery(looks_.lineInterval, [weak] {
        if (auto self = weak.lock()) self->moveUpAndDownLine();
    });
}

void QNCouponCodeScanner::moveUpAndDownLine() {
    // The line only moves while its reader is up. A reader that left the
    // screen stops the timer at once; one that went while no window was
    // shown (and so heard of nothing) stops it here.
    if (!qrScan_ || !qrScan_->presentingViewController()) {
        stopTimer();
        return;
    }
    // The position gives the direction: with edges 130 and 330, a line at 130 goes to 330 and at
    // the next tick back. The exact comparison works because each target is copied from these same
    // two fields. A line anywhere else is left alone.
    const double y = qrCodeLine_->frame().y;
    double to;
    if (y == windowTop_) {
        to = windowBottom_;
    } else if (y == windowBottom_) {
        to = windowTop_;
    } else {
        return;
    }
    const double W = Screen::main().applicationFrame().width;
    auto line = qrCodeLine_;
    const Rect frame{(W - kWindowSide) / 2, to, kWindowSide, looks_.movedLineHeight};
    // The slide lasts one timer period, so the next tick comes as the line reaches its edge.
    animate(looks_.lineInterval, [line, frame] { line->setFrame(frame); });
}

void QNCouponCodeScanner::stopTimer() { timer_.cancel(); }

void QNCouponCodeScanner::closeReader() {
    stopTimer();
    if (qrScan_) qrScan_->dismissViewController(true);
}

void QNCouponCodeScanner::imagePickerControllerDidCancel(QrReaderController&) {
    // Keeps the scanner alive until closeReader() returns, even if the dismissal makes its owner
    // let go of it.
    auto keep = shared_from_this();
    closeReader();
}

void QNCouponCodeScanner::readerDidGoAway(QrReaderController& reader) {
    // An older reader of this scanner may go after a new one came up.
    if (&reader == qrScan_.get()) stopTimer();
}

void QNCouponCodeScanner::imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderController&,
                                                                             const std::vector<std::string>& results) {
    if (results.empty()) return;
    auto keep = shared_from_this();
    // Only the first result is used. A foreign code brings an error message but leaves the reader
    // open.
    const std::string& text = results.front();
    // A code that holds no text is not told apart from ours; it has no key.
    if (!text.empty() && !isProductCode(text)) {
        Hud::show();
        Hud::showError(kForeignCodeText, looks_.foreignCodeDelay);
        return;
    }
    // Sent before the key is looked for, so codes without a key are reported as well.
    QNCommon::mobClickEventAttributes("ios_package_scan_send", buildOnly());
    std::optional<std::string> key = keyOf(text);
    if (!key) return;
    // An empty key must not go on: sendKey() reads its first character.
    if (key->empty()) {
        if (looks_.closeOnEmptyKey) closeReader();
        return;
    }
    sendKey(*key);
}

void QNCouponCodeScanner::sendKey(const std::string& key) {
    std::shared_ptr<QNBaseProcotol> request;
    double timeout;
    // The first letter picks the request: "Q12" goes to QNSingleCouponProtocol with bindTimeout,
    // while "812" or "q12" goes to QNQRScanProtocol with createTimeout.
    if (key.front() == 'Q') {
        request = std::make_shared<QNSingleCouponProtocol>(key);
        timeout = looks_.bindTimeout;
    } else {
        request = std::make_shared<QNQRScanProtocol>(key);
        timeout = looks_.createTimeout;
    }
    // Several may run at once, each answered on its own, while the screen
    // keeps this scanner.
    request->setUserInfo(Json{{"Request_Type", kRequestType}});
    request->setDelegate(shared_from_this());
    request->startRequestWithTimeOutSeconds(timeout);
}

void QNCouponCodeScanner::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    // Replies without this scanner's tag are ignored; the type is tested first because value()
    // needs an object.
    if (!request->userInfo.is_object() || request->userInfo.value("Request_Type", "") != kRequestType) return;
    // Stays null when the reply cannot be parsed; the code then falls back to 0 and the reply is
    // handled as a refusal.
    Json inner;
    if (auto top = platform::parseJson(request->responseString)) {
        // Read as the coupon services read theirs: wrapped in text or not.
        if (auto payload = core::reply::responseJson(*top)) inner = std::move(*payload);
    }
    const int64_t code = core::reply::integerOf(inner, "code").value_or(0);
    const std::string description = core::reply::textOf(inner, "description").value_or("");
    if (code != kCodeBound) {
        Hud::show();
        // The server's own description is preferred; without one, a code of 7 is shown as
        // "错误代码：7".
        Hud::showError(description.empty() ? platform::formatText("错误代码：%d", code) : description,
                       looks_.refusedDelay);
        return;
    }
    closeReader();
    Hud::show();
    Hud::showSuccess(description, looks_.boundDelay);
    QNCommon::mobClickEventAttributes("ios_package_scan_success",
                                      std::map<std::string, std::string>{{"appBuild", QNCommon::getAppBuild()},
                                                                         {"appVersion", QNCommon::getAppVersion()},
                                                                         {"iosVersion", QNCommon::getIOSVersion()},
                                                                         {"province", QNSettingData::getUserProvince()},
                                                                         {"city", QNSettingData::getUserCity()}});
    // Told last, when the reader has been asked to close and the message is up; a delegate that no
    // longer exists is skipped.
    if (auto d = delegate_.lock()) d->couponCodeScannerDidBind(*this);
}

// The reader is not closed here, so the user can scan again after a network failure.
void QNCouponCodeScanner::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!request->userInfo.is_object() || request->userInfo.value("Request_Type", "") != kRequestType) return;
    Hud::show();
    Hud::showError(platform::Localizer::shared().text("QNNetworkDisconnectToast"), looks_.failedDelay);
}
