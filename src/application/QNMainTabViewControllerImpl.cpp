/*
 * Runs the two main tabs, connection at index 0 and Mine at index 1, and keeps the title and bar
 * buttons matched to the selected one. A selection arrives either from code or from the tab bar,
 * and both ways end in setBarButtons. Share results come in as notifications and are remembered,
 * so the share button's dot can be drawn again when the user returns to the connection tab. Other
 * screens are opened through the router, with the user id deciding between a feature and sign-in.
 * Each visit to Mine by selectAtIndex or by a tap also requests the configuration anew.
 */
#include "application/QNMainTabViewControllerImpl.h"

#include "core/QNSettingData.h"
#include "core/QNSettingProcol.h"
#include "platform/loop/Dispatch.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/QNScreenRouter.h"

using namespace platform::ui;
using platform::Json;

namespace {

constexpr const char* kTitleConnection = "WiFi 连接";
constexpr const char* kTitleMine = "我的";

// A tab whose own screen is not part of the application yet: an empty
// screen with the tab's title.
class EmptyTab : public ViewController {
public:
    explicit EmptyTab(std::string title) {
        // The title is passed on here before the next line moves it away; in the other order this
        // call would get an emptied string.
        setTitle(title);
        tabBarItem().title = std::move(title);
    }
    std::string className() const override { return "EmptyTab"; }
    void viewDidLoad() override { view()->setBackgroundColor(Color::white()); }
};

// Gives a usable tab in every case: an uninstalled screen, or a factory that returns null, falls
// back to EmptyTab, so initView never puts a null controller in the tab bar.
ViewControllerPtr tabScreen(QNScreen screen, const char* title) {
    auto& router = QNScreenRouter::shared();
    if (router.isInstalled(screen)) {
        if (auto vc = router.make(screen)) {
            // A screen that names its own tab keeps that name; the title given here only fills an
            // empty one.
            if (vc->tabBarItem().title.empty()) vc->tabBarItem().title = title;
            return vc;
        }
    }
    return std::make_shared<EmptyTab>(title);
}

// Hears the share report for the tab controller without keeping it alive:
// the report's handler holds its delegate strongly, and the tab controller
// holds the handler.
struct ShareReportForwarder : QNShareSuccessDelegate {
    std::weak_ptr<QNMainTabViewControllerImpl> owner;
    void sendShareSuccessInfoDone(bool granted) override {
        if (auto o = owner.lock()) o->sendShareSuccessInfoDone(granted);
    }
};

// Null until the delegate has been installed, so a caller that uses the result directly has to
// test it, as viewDidLoad does.
std::shared_ptr<NavigationController> rootNav() {
    auto d = QNAppDelegate::getMainAppDelegate();
    return d ? d->getMainViewController() : nullptr;
}

}  // namespace

std::shared_ptr<QNMainTabViewControllerImpl> QNMainTabViewControllerImpl::create() {
    auto vc = std::make_shared<QNMainTabViewControllerImpl>();
    vc->navigationItem().titleView = vc->makeTitleLabel(kTitleConnection);
    // Reaching the view loads it: the tabs, the configuration request and
    // the share observation are in place before the bar buttons.
    auto v = vc->view();
    auto hairline = std::make_shared<Label>(Rect{0, 0, Screen::main().applicationFrame().width, 0.5});
    hairline->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("b2b2b2", 1.0));
    v->addSubview(hairline);
    // setBarButtons and setShareButton use navBtn_ without a null test, so it has to be made
    // before a tab is selected or a share result is handled.
    vc->navBtn_ = QNNavBtn::create();
    vc->navigationItem().leftBarButtonItem =
        vc->navBtn_->leftButtonWithImageImagePressedParentViewDelegate("Scan_QR_Icon", "Scan_QR_Icon_pressed", v, vc->navDelegate());
    vc->navigationItem().rightBarButtonItem =
        vc->navBtn_->rightButtonWithImageImagePressedParentViewDelegate("Share_Icon", "Share_Icon_pressed", v, vc->navDelegate());
    return vc;
}

std::shared_ptr<Label> QNMainTabViewControllerImpl::makeTitleLabel(const std::string& text) const {
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 30}, text);
    label->setFont(Font::system(18));
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

void QNMainTabViewControllerImpl::viewDidLoad() {
    QNMainTabViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    if (auto nav = rootNav()) {
        auto bar = nav->navigationBar();
        bar->setClipsToBounds(true);
        bar->setBackgroundImageName("headers");
    }
    initView();
    // The observer is stored in this object, so a strong capture would let the controller keep
    // itself alive through its own callback.
    std::weak_ptr<QNMainTabViewControllerImpl> weak = weakAs<QNMainTabViewControllerImpl>();
    shareObserver_ = platform::NotificationCenter::defaultCenter().observe(
        kQNNotificationCheckShareInfoInBack, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->checkShareInfoNotification(n);
        });
}

void QNMainTabViewControllerImpl::initView() {
    // The order fixes the indexes used throughout this class: 0 for the connection tab and 1 for
    // Mine. Changing it means changing each index test as well.
    mainVC_ = tabScreen(QNScreen::ConnectionScreen, kTitleConnection);
    myInfoVC_ = tabScreen(QNScreen::MineTab, kTitleMine);
    setViewControllers({mainVC_, myInfoVC_});
    setDelegate(weakAs<TabBarControllerDelegate>());
    updateConfig();
}

// ---- Tabs ----

// A tab selected in code wears its own bar, as one the user selects does:
// after a sign-up or a sign-in the Mine tab shows "我的" and its "more"
// button, not the connection tab's scan and share buttons.
void QNMainTabViewControllerImpl::selectAtMyInfo() {
    // Unlike selectAtIndex(1), this requests no configuration and reloads nothing in the Mine tab.
    setSelectedIndex(1);
    setBarButtons(1);
    navigationItem().titleView = makeTitleLabel(kTitleMine);
}

// Does for a selection made in code what tabBarControllerDidSelect does for a tap, and also
// reloads the Mine tab's content. An index other than 0 or 1 changes nothing.
void QNMainTabViewControllerImpl::selectAtIndex(int index) {
    if (index == 1) {
        updateConfig();
        setSelectedIndex(1);
        if (auto mine = std::dynamic_pointer_cast<QNMyInfoTab>(myInfoVC_)) {
            mine->reloadContent();
            mine->updateBeans();
        }
        navigationItem().titleView = makeTitleLabel(kTitleMine);
        setBarButtons(1);
    } else if (index == 0) {
        setSelectedIndex(0);
        navigationItem().titleView = makeTitleLabel(kTitleConnection);
        setBarButtons(0);
    }
}

void QNMainTabViewControllerImpl::setBarButtons(int index) {
    navigationItem().rightBarButtonItem = nullptr;
    if (index == 0) {
        navigationItem().leftBarButtonItem =
            navBtn_->leftButtonWithImageImagePressedParentViewDelegate("Scan_QR_Icon", "Scan_QR_Icon_pressed", view(), navDelegate());
        // The dot is drawn from the last share result. One that arrived while Mine was showing
        // changed only isTrue_, and it becomes visible here.
        setShareButton(isTrue_ == "YES");
    } else {
        navigationItem().leftBarButtonItem = nullptr;
        navigationItem().rightBarButtonItem =
            navBtn_->rightButtonWithImageImagePressedParentViewDelegate("moreButton", "moreButton_pressed", view(), navDelegate());
    }
}

void QNMainTabViewControllerImpl::tabBarControllerDidSelect(TabBarController&, ViewController& vc) {
    if (!titleLabel_) titleLabel_ = makeTitleLabel("");
    // Tabs are told apart by object identity and not by index, so mainVC_ and myInfoVC_ must stay
    // the very objects given to setViewControllers.
    if (&vc == mainVC_.get()) {
        titleLabel_->setText(kTitleConnection);
        setBarButtons(0);
    } else if (&vc == myInfoVC_.get()) {
        titleLabel_->setText(kTitleMine);
        setBarButtons(1);
        updateConfig();
        if (auto mine = std::dynamic_pointer_cast<QNMyInfoTab>(myInfoVC_)) mine->updateBeans();
    }
    navigationItem().titleView = titleLabel_;
}

// ---- Bar buttons ----

void QNMainTabViewControllerImpl::leftBtnClick() {
    if (!QNSettingData::getUserID().empty()) {
        QNScreenRouter::shared().open(QNScreen::QRScan);
    } else {
        goLoginViewController();
    }
}

void QNMainTabViewControllerImpl::rightBtnClick() {
    // Both tabs send their right button here: on Mine it is the "more" button, on the connection
    // tab the share button.
    if (getCurSelectIndex() == 1) {
        goMoreViewController();
        return;
    }
    // Opening the share sheet by hand turns the flag off, so the next share result does not record
    // its event id; that result turns the flag on again.
    QNSettingData::saveShouldShowShareView(false);
    initSocialShare();
}

void QNMainTabViewControllerImpl::setShareButton(bool withDot) {
    navigationItem().rightBarButtonItem = navBtn_->rightButtonWithImageImagePressedParentViewDelegateWithNotification(
        "Share_Icon", "Share_Icon_pressed", view(), navDelegate(), withDot);
}

// ---- Share ----

void QNMainTabViewControllerImpl::checkShareInfoNotification(const platform::Notification& n) {
    // The cast is unchecked: whoever posts this notification must put a std::string in the object,
    // or leave it null to say that there is no share event.
    auto eventId = std::static_pointer_cast<std::string>(n.object);
    isTrue_ = eventId ? "YES" : "NO";
    if (eventId) {
        // The right button is replaced only while the connection tab is selected; on Mine it would
        // overwrite the "more" button.
        if (getCurSelectIndex() == 0) setShareButton(true);
        std::string event = *eventId;
        // The bookkeeping follows the results in the order they came.
        platform::Dispatch::main([event] {
            // An event id is recorded only if it is new and the flag was already on. For example,
            // with the flag off and event "7", the first result just turns the flag on, and a
            // second result with "7" records it.
            if (QNSettingData::getLastShareEventId() != event && QNSettingData::shouldShowShareView()) {
                QNSettingData::saveShowShareViewWithEventId(event);
            }
            QNSettingData::saveShouldShowShareView(true);
        });
    } else {
        if (getCurSelectIndex() == 0) setShareButton(false);
        // The text form of a missing object, which matches no event id.
        QNSettingData::saveShowShareViewWithEventId("(null)");
    }
}

void QNMainTabViewControllerImpl::initSocialShare() {
    Json info = QNSettingData::getShareInfo();
    auto text = [&info](const char* key) {
        auto it = info.find(key);
        return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Prepared here, on the main thread, before the sheet can be tapped.
    sinaShareContent_ = text("shareTitle") + "\n" + text("shareContent") + "\n" + text("shareUrl");
    sinaShareImage_ = QNSettingData::getShareImg();
    QNScreenRouter::shared().open(QNScreen::ShareSheet, Json{{"shareInfo", info},
                                                           {"sinaShareContent", sinaShareContent_},
                                                           {"sinaShareImage", sinaShareImage_}});
}

void QNMainTabViewControllerImpl::shareFinished(int responseCode) {
    // Any other code ends here without a report to the server or a message to the user.
    if (responseCode != 200) return;
    // The handler is kept in a member so that it outlives this call while its report is under way;
    // a further share replaces it.
    checkShareInfoHandler_ = QNCheckShareInfoHandler::create();
    auto forwarder = std::make_shared<ShareReportForwarder>();
    forwarder->owner = weakAs<QNMainTabViewControllerImpl>();
    checkShareInfoHandler_->setShareDelegate(forwarder);
    checkShareInfoHandler_->sendShareSuccessInfo();
}

void QNMainTabViewControllerImpl::sendShareSuccessInfoDone(bool granted) {
    if (granted) {
        bool signedIn = !QNSettingData::getUserID().empty();
        // The second button, index 1, leads to the coupons or to sign-in;
        // alertViewClickedButtonAtIndex makes that choice.
        AlertView::create("加券成功", signedIn ? "请刷新您的Quorel豆券列表查看！" : "请登陆后查看！",
                          weakAs<AlertViewDelegate>(), std::string("取消"), {signedIn ? "查看" : "登录"})
            ->show();
        return;
    }
    Hud::show();
    Hud::showSuccess("谢谢分享！", 3.0);
}

void QNMainTabViewControllerImpl::alertViewClickedButtonAtIndex(AlertView&, int index) {
    if (index != 1) return;
    // The user id is read again at the tap, so a sign-in or sign-out while the alert was open
    // decides the screen, whatever the button said.
    if (!QNSettingData::getUserID().empty()) {
        goCouponViewController();
    } else {
        goLoginViewController();
    }
}

// ---- Scan of coupon codes ----

void QNMainTabViewControllerImpl::initQRScanView() {
    // Each scan builds a new reader, overlay and timer.
    qrScan_ = QNCouponCodeScanner::create(QNCouponCodeScanner::tabBarLooks(), weakAs<QNCouponCodeScannerDelegate>());
    qrScan_->initQRScanView(shared_from_this());
}

void QNMainTabViewControllerImpl::couponCodeScannerDidBind(QNCouponCodeScanner&) { goCouponViewController(); }

// ---- Screens ----

void QNMainTabViewControllerImpl::goCouponViewController() {
    // The flag goes to the coupon screen as a parameter, both after a successful scan and from the
    // share alert.
    QNScreenRouter::shared().open(QNScreen::Coupon, Json{{"shouldAlertCouponNumChange", true}}, rootNav());
}

void QNMainTabViewControllerImpl::goLoginViewController() {
    QNScreenRouter::shared().open(QNScreen::SignIn, Json::object(), rootNav());
}

void QNMainTabViewControllerImpl::goMoreViewController() {
    QNScreenRouter::shared().open(QNScreen::Settings, Json::object(), rootNav());
}

// ---- Configuration ----

void QNMainTabViewControllerImpl::updateConfig() {
    settingRequest_ = std::make_shared<QNSettingProcol>();
    // This pointer shares ownership with shared_from_this but points at this object as the request
    // delegate, which spares a cast from the base type that shared_from_this returns.
    settingRequest_->setDelegate(std::shared_ptr<QNHTTPRequestDelegate>(shared_from_this(), this));
    // requestFinished saves a body as configuration only when it finds this tag, so the key and
    // value must be the same in both places.
    settingRequest_->setUserInfo(Json{{"requestType", "1"}});
    settingRequest_->startRequest(true);
}

void QNMainTabViewControllerImpl::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    if (request->userInfo.is_object() && request->userInfo.value("requestType", "") == "1") {
        QNSettingData::saveConfig(request->responseString);
    }
}

void QNMainTabViewControllerImpl::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    // A failure tagged "sendQRResult" leaves the Hud untouched. The configuration request carries
    // no "Request_Type", so its failure goes on to dismiss the Hud.
    if (request->userInfo.is_object() && request->userInfo.value("Request_Type", "") == "sendQRResult") return;
    Hud::dismiss();
}
