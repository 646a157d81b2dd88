/*
 * Builds a dimmed backdrop and a bottom panel, fills the panel's row of targets as a collection
 * view's data source, and closes itself on a choice. initWithFrame creates the fixed parts;
 * addActivityInfoTitle then adds the picture and title to the panel and so has to come after it. A
 * tap on a target runs from the cell's button through the cell's delegate call to
 * socialShareWithPlatform, which removes the sheet and passes the number on. The sheet's tap
 * handlers hold it weakly, so it can be freed as soon as it leaves its superview and nobody else
 * holds it.
 */
#include "screens/QNSocialShareView.h"

#include <algorithm>
#include <cctype>

#include "core/QNSettingData.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Screen.h"
#include "screens/QNSocialShareHandler.h"
#include "shell/QNNetImageView.h"
#include "shell/QNScreenRouter.h"
#include "shell/UIDeviceResolutions.h"

using namespace platform::ui;

namespace {

// The title height is not a term of the panel height below, because the picture's top offset of 54
// already spans it. The sum is 54 + 122 + 60 + 1 + 120 + 50 = 407 points.
constexpr double kTitleHeight = 32;
constexpr double kActivityTitleHeight = 60;
constexpr double kRowHeight = 120;
constexpr double kCancelHeight = 50;
// The panel holds, top down: the title, the picture 54 below its top, the
// activity title, a line, the targets and the cancel button. It sits on the
// bottom of the sheet, as tall as that.
constexpr double kPanelHeight =
    QNSocialShareView::kPictureTop + QNSocialShareView::kPictureSide + kActivityTitleHeight + 1 + kRowHeight + kCancelHeight;

std::shared_ptr<View> line(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::rgb(220, 220, 220));
    return v;
}

}  // namespace

QNSocialShareView::QNSocialShareView(Rect frame) : View(frame) {}

// The collection view can outlive the sheet when a caller still holds it, so its links back are
// cut here. It is null when the sheet was constructed without initWithFrame.
QNSocialShareView::~QNSocialShareView() {
    if (shareCollectionView_) {
        shareCollectionView_->setDelegate({});
        shareCollectionView_->setDataSource({});
    }
}

// Building the subviews is kept out of the constructor because they need weak_from_this and
// shared_from_this, which work only once a shared pointer owns the sheet.
std::shared_ptr<QNSocialShareView> QNSocialShareView::initWithFrame(Rect frame) {
    auto sheet = std::make_shared<QNSocialShareView>(frame);
    sheet->addHeaderView();
    sheet->addButtons();
    return sheet;
}

void QNSocialShareView::addHeaderView() {
    const Rect b = bounds();
    // In a frame 667 points high the backdrop covers 0 to 260 and the panel the remaining 407. A
    // frame lower than the panel gives 0: the backdrop then has no height and the panel fills the
    // frame. addButtons repeats this sum, and the two must agree or a gap or overlap appears.
    const double panelTop = std::max(0.0, b.height - kPanelHeight);
    backdrop_ = std::make_shared<View>(Rect{0, 0, b.width, panelTop});
    backdrop_->setBackgroundColor(Color::black());
    backdrop_->setAlpha(0.5);
    // A strong pointer would form a cycle: the sheet owns the backdrop, which owns the handler.
    std::weak_ptr<View> weak = weak_from_this();
    backdrop_->setTapHandler([weak] {
        if (auto s = std::dynamic_pointer_cast<QNSocialShareView>(weak.lock())) s->touchCancelBtn();
    });
    addSubview(backdrop_);
}

void QNSocialShareView::addButtons() {
    const Rect b = bounds();
    const double panelTop = std::max(0.0, b.height - kPanelHeight);
    upperView_ = std::make_shared<View>(Rect{0, panelTop, b.width, b.height - panelTop});
    upperView_->setBackgroundColor(Color::rgb(240, 240, 240));
    addSubview(upperView_);

    auto title = std::make_shared<Label>(Rect{0, 0, b.width, kTitleHeight}, "分享QuorelWiFi");
    title->setFont(Font::system(12));
    title->setTextColor(Color::darkGray());
    title->setTextAlignment(TextAlignment::Center);
    upperView_->addSubview(title);
    upperView_->addSubview(line({0, kTitleHeight, b.width, 1}));

    const double rowTop = kPictureTop + kPictureSide + kActivityTitleHeight;
    upperView_->addSubview(line({0, rowTop, b.width, 1}));
    FlowLayout layout;
    // The row is 120 high and the insets take 20, so one 80-point cell fits in each column and the
    // targets form a single line. With gaps of 14 they need 10 + 5 * 60 + 4 * 14 + 10 = 376
    // points, with gaps of 12 they need 368; on narrower screens the row scrolls.
    layout.horizontal = true;
    layout.itemSize = {60, 80};
    layout.minimumInteritemSpacing = 12;
    layout.minimumLineSpacing = UIDeviceResolutions::isRunningOniPhone6OrAfter() ? 14 : 12;
    layout.sectionInset = {10, 10, 10, 10};
    shareCollectionView_ = std::make_shared<CollectionView>(Rect{0, rowTop + 1, b.width, kRowHeight}, layout);
    shareCollectionView_->setShowsHorizontalScrollIndicator(false);
    shareCollectionView_->registerCell("cell", [] { return std::make_shared<QNShareCollectionView>(); });
    auto self = std::static_pointer_cast<QNSocialShareView>(shared_from_this());
    shareCollectionView_->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(self));
    shareCollectionView_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(self));
    upperView_->addSubview(shareCollectionView_);

    std::weak_ptr<View> weak = weak_from_this();
    cancleBtn_ = std::make_shared<Button>(Rect{0, rowTop + 1 + kRowHeight, b.width, kCancelHeight}, ButtonType::System);
    cancleBtn_->setTitle("取消");
    cancleBtn_->setTitleColor(Color::rgb(71, 149, 255));
    cancleBtn_->setTitleFont(Font::system(16));
    cancleBtn_->setBackgroundColor(Color::white(0.98));
    cancleBtn_->addAction(ControlEvent::TouchUpInside, [weak] {
        if (auto s = std::dynamic_pointer_cast<QNSocialShareView>(weak.lock())) s->touchCancelBtn();
    });
    upperView_->addSubview(cancleBtn_);
}

// Copies byte by byte and replaces exact four-character tags: "A<BR>B" becomes "A\nB", while
// "<br/>" or a cut-off "<br" at the end stays as it is.
std::string QNSocialShareView::breakLines(const std::string& title) {
    std::string out;
    for (size_t i = 0; i < title.size();) {
        // The cast to unsigned char matters for UTF-8 titles, whose bytes may be negative as char,
        // which std::tolower does not accept. The length test below runs first and keeps i + k
        // inside the string.
        auto lower = [&](size_t k) { return static_cast<char>(std::tolower(static_cast<unsigned char>(title[i + k]))); };
        if (i + 4 <= title.size() && title[i] == '<' && lower(1) == 'b' && lower(2) == 'r' && title[i + 3] == '>') {
            out += '\n';
            i += 4;
        } else {
            out += title[i++];
        }
    }
    return out;
}

// Each call adds a new picture and a new label to the panel and leaves earlier ones in place, so
// call it once per sheet.
void QNSocialShareView::addActivityInfoTitle(const std::string&, const std::string& title) {
    const double width = bounds().width;
    activityImage_ = std::make_shared<ImageView>(Rect{(width - kPictureSide) / 2, kPictureTop, kPictureSide, kPictureSide});
    activityImage_->setTestId("shareActivityImage");
    // An empty user id means signed out. Signed in, the default picture stands in both when no
    // path is saved and when the file gives no image.
    if (!QNSettingData::getUserID().empty()) {
        std::optional<Image> picture;
        if (auto path = QNSettingData::getShareActivityImg()) picture = QNImageCache::imageAtPath(*path, "activityImg");
        activityImage_->setImage(picture ? picture : Image::named("Share_Icon_Default"));
    } else {
        activityImage_->setImageNamed("Share_Icon_Login");
        activityImage_->setUserInteractionEnabled(true);
        std::weak_ptr<View> weak = weak_from_this();
        activityImage_->setTapHandler([weak] {
            if (auto s = std::dynamic_pointer_cast<QNSocialShareView>(weak.lock())) s->jumpToLoginView();
        });
    }
    upperView_->addSubview(activityImage_);

    activityTitle_ = std::make_shared<Label>(Rect{0, kPictureTop + kPictureSide, width, kActivityTitleHeight}, breakLines(title));
    activityTitle_->setNumberOfLines(0);
    activityTitle_->setLineBreakMode(LineBreakMode::WordWrap);
    activityTitle_->setTextColor(Color::black());
    activityTitle_->setFont(Font::system(14));
    activityTitle_->setTextAlignment(TextAlignment::Center);
    upperView_->addSubview(activityTitle_);
}

void QNSocialShareView::touchCancelBtn() { removeFromSuperview(); }

void QNSocialShareView::jumpToLoginView() {
    // Removal may drop the last strong reference to the sheet; keep holds it until the function
    // returns.
    auto keep = sharedSelf();
    removeFromSuperview();
    QNScreenRouter::shared().open(QNScreen::SignIn);
}

void QNSocialShareView::socialShareWithPlatform(int target) {
    // The sheet has to survive its own removal here too, since shareDelegate_ is read afterwards.
    auto keep = sharedSelf();
    removeFromSuperview();
    if (auto d = shareDelegate_.lock()) d->shareToPlatform(target);
}

int QNSocialShareView::numberOfItems(CollectionView&, int) { return QNSocialShareHandler::kTargetCount; }

std::shared_ptr<CollectionViewCell> QNSocialShareView::cellForItem(CollectionView& collection, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<QNShareCollectionView>(collection.dequeueReusableCell("cell", ip));
    // A cell of another type comes back as null, and one for an index outside the table of targets
    // comes back without content.
    if (!cell || ip.row < 0 || ip.row >= QNSocialShareHandler::kTargetCount) return cell;
    const QNShareTarget& target = QNSocialShareHandler::targets()[static_cast<size_t>(ip.row)];
    cell->setShareDelegate(std::dynamic_pointer_cast<QNSocialShareDelegate>(sharedSelf()));
    cell->socialAppLabel()->setText(target.label);
    auto button = cell->socialAppButton();
    button->setImage(Image::named(target.image));
    // The tag is what touchBtn reports, so it has to equal the index into targets().
    button->setTag(ip.row);
    // Whether the target's application is there is asked anew for every cell.
    const bool available = platform::ShareClient::shared().isTargetAvailable(target.platform);
    button->setEnabled(available);
    // A target with an empty unavailableImage gets no separate picture for the disabled state.
    if (!available && *target.unavailableImage) button->setImage(Image::named(target.unavailableImage), ControlState::Disabled);
    return cell;
}
