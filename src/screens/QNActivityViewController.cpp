/*
 * Shows the cached activities as banners and a tapped one on a screen of its own. The list draws
 * what the cache holds on opening; a pull drops the waiting request, starts another and redraws
 * from the cache whether that succeeds or fails. Pictures are kept in cache order, so a position
 * on screen leads back to a record. The detail screen lays out its views once from its record,
 * which must therefore be set before the view loads, and its button turns the record's address
 * into a web page or an application screen.
 */
#include "screens/QNActivityViewController.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/text/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "screens/QNWebViewController.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "shell/ScreenLooks.h"
#include "wallet/EmptyListHeader.h"
#include "wallet/QNBuyViewController.h"

using namespace platform::ui;

namespace {

constexpr const char* kCellId = "QNActivityCell";

Size bannerSize() {
    // The width leaves 8 pt on each side, matching the section insets, while the height follows
    // the full width: a 320 pt frame gives 304 by 74.
    const double W = Screen::main().applicationFrame().width;
    return {W - 16, W * 74 / 320};
}

// A section heading of the detail screen: a picture and 10 pt to its right
// a dark grey text as high as the picture.
std::shared_ptr<Label> addHeading(const ViewPtr& view, double y, const std::string& image, const std::string& text) {
    auto picture = std::make_shared<ImageView>(Image::named(image));
    const Size size = picture->frame().size();
    picture->setFrame({15, y, size.width, size.height});
    view->addSubview(picture);
    // With a picture 20 pt wide the text starts at 15 + 20 + 10 = 45. The period and the detail
    // text take their left edge from this label.
    auto label = std::make_shared<Label>(Rect{picture->frame().maxX() + 10, y, 300, size.height}, text);
    label->setTextColor(Color::rgb(64, 64, 64));
    label->setTextAlignment(TextAlignment::Left);
    view->addSubview(label);
    return label;
}

}  // namespace

// ---- Banner cell ----

QNActivityCollectionViewCell::QNActivityCollectionViewCell(Rect frame) : CollectionViewCell(frame) {
    // The picture is sized from the screen and not from the given frame, so a cell made with the
    // default empty frame still shows a full banner.
    const Size size = bannerSize();
    activityImageView_ = std::make_shared<ImageView>(Rect{0, 0, size.width, size.height});
    addSubview(activityImageView_);
}

// ---- Activity list ----

void QNActivityViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    const Rect app = Screen::main().applicationFrame();
    FlowLayout layout;
    layout.itemSize = bannerSize();
    layout.minimumLineSpacing = 8;
    // One banner a line, centred across the width as a lone item of a line is.
    layout.sectionInset = {0, 8, 0, 8};
    collectionView_ = std::make_shared<CollectionView>(Rect{0, 8, app.width, app.height}, layout);
    collectionView_->setTestId("activityList");
    collectionView_->setBackgroundColor(Color::white());
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setBounces(true);
    collectionView_->registerCell(kCellId, [] { return std::make_shared<QNActivityCollectionViewCell>(); });
    // The controller owns the collection view, so the view gets weak references back; strong ones
    // would keep both alive.
    collectionView_->setDataSource(weakAs<CollectionViewDataSource>());
    collectionView_->setDelegate(weakAs<CollectionViewDelegate>());
    refreshControl_ = std::make_shared<RefreshControl>();
    // Weak for the same reason: the controller holds the control, which holds this action.
    refreshControl_->addAction(ControlEvent::ValueChanged, [weak = weakAs<QNActivityViewController>()] {
        if (auto self = weak.lock()) self->refreshCollectionView();
    });
    collectionView_->setRefreshControl(refreshControl_);
    view()->addSubview(collectionView_);

    navigationItem().titleView = screen_looks::titleLabel("活动通知");
    // Must exist before requestData, which uses it without a check.
    dataHandler_ = QNActivityDataHandler::create();
    activityImgArr_.clear();
    requestData();
}

void QNActivityViewController::requestData() {
    // A request started here only refreshes the cache: the connection
    // screen hears of it, this list does not change until pulled.
    activityListArr_ = dataHandler_->queryActivityList([](const QNActivityList&) {
        // Runs after a failed request as well, since the data handler answers both outcomes. It
        // captures nothing of the screen.
        platform::NotificationCenter::defaultCenter().post(kNotificationRefreshActivityView);
    });
    setActivityImgFromLocal(activityListArr_);
    reloadActivityData();
}

void QNActivityViewController::setActivityImgFromLocal(const std::vector<QNActivityListEntity>& records) {
    activityImgArr_.clear();
    // Records without a picture are kept as empty entries; skipping them would shift later
    // positions, and a tap would open the wrong activity.
    for (const QNActivityListEntity& record : records) activityImgArr_.push_back(record.promoteImgUrl);
}

void QNActivityViewController::reloadActivityData() {
    if (activityImgArr_.empty()) {
        // Built on first need and kept after removal, so a list that turns empty again reuses it.
        if (!defaultView_) {
            const Rect app = Screen::main().applicationFrame();
            defaultView_ = makeEmptyListHeader(app.width, app.height, "activity_empty_img", "暂无通知", 30);
            defaultView_->setTestId("emptyActivities");
        }
        // The check matters when an empty list is reloaded while the notice is already showing.
        if (!defaultView_->superview()) collectionView_->addSubview(defaultView_);
    } else if (defaultView_) {
        defaultView_->removeFromSuperview();
    }
    collectionView_->reloadData();
}

void QNActivityViewController::refreshCollectionView() {
    // Drops the block of a request still running, for example the one from opening the screen, so
    // that only the new block reports.
    dataHandler_->stopActivityDataHandlerRequest();
    // Needed when this is called without a pull, so that the spinner shows and endRefreshing has
    // something to end.
    if (!refreshControl_->isRefreshing()) refreshControl_->beginRefreshing();
    dataHandler_->requestActivityListWithBlock([weak = weakAs<QNActivityViewController>()](const QNActivityList&) {
        if (auto self = weak.lock()) {
            // Reads the cache instead of the block's argument: after a good reply that argument
            // holds raw JSON objects, while the list needs records. The cache serves both
            // outcomes.
            self->setActivityImgFromLocal(self->dataHandler_->queryEntityList());
            self->refreshControl_->endRefreshing();
            self->reloadActivityData();
        }
        // Outside the check on purpose: other listeners are told whether or not this screen still
        // exists.
        platform::NotificationCenter::defaultCenter().post(kNotificationRefreshActivityView);
    });
}

void QNActivityViewController::leftBtnClick() {
    if (Hud::isVisible()) Hud::dismiss();
    // Stopped before leaving, so no block of this screen is left waiting for a reply.
    dataHandler_->stopActivityDataHandlerRequest();
    if (auto nav = navigationController()) nav->popViewController(false);
}

int QNActivityViewController::numberOfItems(CollectionView&, int) { return static_cast<int>(activityImgArr_.size()); }

std::shared_ptr<CollectionViewCell> QNActivityViewController::cellForItem(CollectionView& cv, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<QNActivityCollectionViewCell>(cv.dequeueReusableCell(kCellId, ip));
    if (!cell) cell = std::make_shared<QNActivityCollectionViewCell>();
    const int n = ip.item();
    // A position outside the list is treated like a record without a picture. Setting a value in
    // either case also replaces what a reused cell showed before.
    const std::optional<std::string> url =
        n >= 0 && n < static_cast<int>(activityImgArr_.size()) ? activityImgArr_[static_cast<size_t>(n)] : std::nullopt;
    // A record without a picture keeps its place with the placeholder.
    cell->activityImageView()->setImageURL(url.value_or(""), Image::named("activity_default_middle_img"));
    return cell;
}

void QNActivityViewController::didSelectItem(CollectionView&, IndexPath ip) {
    // The cache may have changed since the list was drawn: the record at the
    // position now, or nothing when the cache no longer reaches it.
    std::vector<QNActivityListEntity> records = dataHandler_->queryEntityList();
    const int n = ip.item();
    // If five banners were drawn and the cache now holds three, a tap on the fifth does nothing.
    if (n < 0 || n >= static_cast<int>(records.size())) return;
    auto detail = std::make_shared<QNActivityDetailViewController>();
    // Set before the push, because viewDidLoad reads the record and does not look at it again
    // later.
    detail->setActivityListEntity(records[static_cast<size_t>(n)]);
    if (auto nav = navigationController()) nav->pushViewController(detail, false);
}

// ---- Activity detail ----

void QNActivityDetailViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::white());
    const double W = Screen::main().applicationFrame().width;
    const QNActivityListEntity& a = activityListEntity_;

    auto picture = std::make_shared<ImageView>(Rect{0, 0, W, 216});
    picture->setTestId("activityPicture");
    picture->setImageURL(a.activityImgUrl.value_or(""), Image::named("activity_default_big_img"));
    v->addSubview(picture);

    auto periodHeading = addHeading(v, 228, "activity_period_img", "活动时间");
    periodLabel_ = std::make_shared<Label>(Rect{periodHeading->frame().x, periodHeading->frame().maxY() + 4, W - 80, 30},
                                           QNCommon::getYMDDateWithTimestamp(a.startTime) + "\u2014" +
                                               QNCommon::getYMDDateWithTimestamp(a.endTime));
    periodLabel_->setTextColor(Color::rgb(255, 80, 0));
    periodLabel_->setFont(Font::system(14));
    v->addSubview(periodLabel_);

    // Each block is placed below the one before. With heading pictures 20 pt high the period label
    // starts at 228 + 20 + 4 = 252 and this heading at 252 + 30 + 16 = 298.
    auto detailHeading = addHeading(v, periodLabel_->frame().maxY() + 16, "activity_detail_img", "活动详情");
    const double textX = detailHeading->frame().x - 2;
    // The width keeps 15 pt free at the right edge: for a 320 pt screen and a left edge of 43 it
    // is 320 - 15 - 43 = 262.
    auto text = std::make_shared<TextView>(Rect{textX, detailHeading->frame().maxY() + 3, W - 15 - textX, 176});
    text->setEditable(false);
    text->setTextColor(Color::darkGray());
    text->setFont(Font::system(14));
    text->setText(a.content.value_or(""));
    v->addSubview(text);

    auto back = std::make_shared<Button>(Rect{}, ButtonType::Custom);
    std::optional<Image> backImage = Image::named("activity_back_btn");
    const Size backSize = backImage ? backImage->size : Size{};
    // Twice the picture's size in both directions, which gives a larger area to touch than the
    // picture itself.
    back->setFrame({0, 20, backSize.width * 2, backSize.height * 2});
    back->setImage(backImage);
    back->setImage(Image::named("activity_back_btn_pressed"), ControlState::Highlighted);
    back->setTestId("activityBack");
    back->addAction(ControlEvent::TouchUpInside, [weak = weakAs<QNActivityDetailViewController>()] {
        if (auto self = weak.lock()) self->backBtnClicked();
    });
    v->addSubview(back);

    // At the bottom of the window: the screen hides the navigation bar, so
    // its view fills the application frame.
    const double bottom = Screen::main().applicationFrame().height;
    partakeButton_ = std::make_shared<Button>(Rect{0, bottom - 44, W, 44}, ButtonType::System);
    partakeButton_->setTitle("参与");
    partakeButton_->setTitleColor(Color::white());
    partakeButton_->setBackgroundColor(Color::rgb(84, 221, 107));
    partakeButton_->addAction(ControlEvent::TouchUpInside, [weak = weakAs<QNActivityDetailViewController>()] {
        if (auto self = weak.lock()) self->partakeButtonClicked();
    });
    // An empty address is hidden like an absent one. The routing below would take it for a page
    // address, as it does not contain the internal marker.
    partakeButton_->setHidden(!a.partakeUrl || a.partakeUrl->empty());
    v->addSubview(partakeButton_);
}

void QNActivityDetailViewController::viewWillAppear(bool animated) {
    QNBaseNavViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        // Remembered weakly so that the bar can be shown again on the same controller even if this
        // screen has already left it when it disappears.
        barOwner_ = nav;
        nav->setNavigationBarHidden(true, true);
    }
}

void QNActivityDetailViewController::viewWillDisappear(bool animated) {
    QNBaseNavViewController::viewWillDisappear(animated);
    if (auto nav = barOwner_.lock()) nav->setNavigationBarHidden(false, true);
}

void QNActivityDetailViewController::partakeButtonClicked() { touchActivityViewInConnectedView(activityListEntity_.partakeUrl); }

void QNActivityDetailViewController::touchActivityViewInConnectedView(const std::optional<std::string>& address) {
    // This test ignores case, but the comparisons below do not. A marker in lower case is
    // therefore kept out of the web page screen and then matches no screen.
    if (address && !platform::containsIgnoringCase(*address, kInternalUrl)) {
        auto page = std::make_shared<QNWebViewController>();
        page->setWebViewType(QNWebViewController::kTypeActivity);
        page->setUrlStr(*address);
        if (auto nav = navigationController()) nav->pushViewController(page, false);
        return;
    }
    if (!address) return;
    if (*address == kInternalUrlLogin) {
        goLoginViewController();
    } else if (*address == kInternalUrlPackage) {
        // A failed check has already opened the sign-in screen, so no else branch is needed. The
        // package screen is not opened from here after signing in; the user has to press again.
        if (isUserSignIn()) goThinkPackageViewController(1);
    } else if (*address == kInternalUrlBuy) {
        if (isUserSignIn()) goBuyViewController();
    } else if (*address == kInternalUrlCoupon) {
        if (isUserSignIn()) goCouponViewController();
    }
}

bool QNActivityDetailViewController::isUserSignIn() {
    const std::string uid = QNSettingData::getUserID();
    // The id must begin with a number above zero: "0", an empty id or one without leading digits
    // counts as signed out.
    if (!uid.empty() && core::reply::leadingInteger(uid).value_or(0) > 0) return true;
    goLoginViewController();
    return false;
}

// Opened without a navigation controller, whereas the package and coupon screens are given this
// screen's own.
void QNActivityDetailViewController::goLoginViewController() { QNScreenRouter::shared().open(QNScreen::SignIn); }

void QNActivityDetailViewController::goThinkPackageViewController(int pageIndex) {
    QNScreenRouter::shared().open(QNScreen::Package, platform::Json{{"page", pageIndex}}, navigationController());
}

void QNActivityDetailViewController::goBuyViewController() {
    // Pushed directly instead of through the router, so without a navigation controller nothing
    // happens.
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<QNBuyViewController>(), false);
}

void QNActivityDetailViewController::goCouponViewController() {
    QNScreenRouter::shared().open(QNScreen::Coupon, platform::Json::object(), navigationController());
}

void QNActivityDetailViewController::backBtnClicked() {
    // The hidden bar needs no care here, as viewWillDisappear shows it again.
    if (auto nav = navigationController()) nav->popViewController(false);
}
