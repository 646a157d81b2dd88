#include "connection/QNNewMainViewController.h"

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/LentSessionEnd.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/text/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "portal/Reachability.h"
#include "screens/QNActivityDataHandler.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "screens/QNEvaluateView.h"
#include "shell/QNAppDelegate.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;

namespace {

int selectedTab() {
    auto d = QNAppDelegate::getMainAppDelegate();
    auto tabs = d ? d->getMainTabViewController() : nullptr;
    return tabs ? tabs->getCurSelectIndex() : 0;
}

// Whether a switched-on package of the user's province can log in on the
// carrier named by word ("cmcc", "chinanet").
bool hasUsablePackageFor(const char* word) {
    return QNPfsyncList::getValidBeanCount() >= 1 && platform::containsIgnoringCase(QNPfsyncList::validSSID(), word);
}

}  // namespace

std::shared_ptr<QNNewMainViewController> QNNewMainViewController::create(
    std::shared_ptr<connection::CarrierSessionOwner> owner) {
    auto vc = std::make_shared<QNNewMainViewController>(std::move(owner));
    vc->updateData(REQUEST_TYPE_PACKAGE_SYNC);
    return vc;
}

QNNewMainViewController::QNNewMainViewController(std::shared_ptr<connection::CarrierSessionOwner> owner)
    : sessionOwner_(std::move(owner)), netCheckHandler_(sessionOwner_) {
    tabBarItem().title = "连接";
    tabBarItem().image = Image::named("ConnectButton");
    tabBarItem().selectedImage = Image::named("ConnectButton_pressed");
    networkConnectionQueue_ = std::make_shared<platform::OperationQueue>("qn-netconnect");
    checkNetworkTypeQueue_ = std::make_shared<platform::OperationQueue>("qn-nettype");
    checkNetworkTypeQueue_->setMaxConcurrentOperationCount(1);
    detection_ = std::make_unique<connection::StatusDetection>(
        static_cast<connection::StatusDetection::Screen&>(*this), sessionOwner_, pending_, networkConnectionQueue_);
    logins_ = connection::SessionLogins::create(*this, sessionOwner_, pending_, networkConnectionQueue_);
}

QNNewMainViewController::~QNNewMainViewController() {
    // Probes still queued would only report to a screen that is gone.
    networkConnectionQueue_->cancelAll();
    checkNetworkTypeQueue_->cancelAll();
}

// ---- Life cycle and observers ----

void QNNewMainViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<QNNewMainViewController>(weak.lock()); };
    auto& center = platform::NotificationCenter::defaultCenter();
    becameActiveObserver_ = center.observe(kApplicationDidBecomeActiveNotification, [self](const platform::Notification&) {
        if (auto s = self()) s->applicationWillResignActive();
    });
    loginSuccessObserver_ = center.observe(kLoginSuccessNotification, [self](const platform::Notification&) {
        if (auto s = self()) s->receiveLoginSuccess();
    });
    setupDisplayView();
    refreshActivityObserver_ = center.observe(kQNNotificationRefreshActivityView, [self](const platform::Notification&) {
        if (auto s = self()) s->refreshActivityView();
    });
    registerNetStatusChangeEvent();
    carrierLoggedOutObserver_ = center.observe(kQNNotificationCarrierLoggedOut, [self](const platform::Notification&) {
        if (auto s = self()) s->carrierLoggedOut();
    });
    // A session being logged out is drawn so from the first frame to the
    // logout's end, whatever road brings the screen to its hotspot (a start
    // on it, a join, a return to the front, a late detection): the overlay
    // stands for as long as the session's owner says so, and the status
    // view asks the owner each time it draws.
    Hud::setStanding([self]() -> std::optional<std::string> {
        auto s = self();
        if (!s || s->sessionOwner_->endingHere() == connection::CarrierSessionOwner::Ending::None) return std::nullopt;
        return platform::localized("QNShutdownning");
    });
    sessionEndingObserver_ = center.observe(kQNNotificationSessionEndingChanged, [self](const platform::Notification&) {
        if (auto s = self()) s->drawSessionEnding();
    });
    checkNeedFlushPackage();
    checkNetworkConnectedWithReachabilityChanged();
    // A session that outlived a restart still ends on time, and the stops
    // an earlier run could not deliver go out again.
    logins_->armSessionEnd();
    sessionOwner_->deliverOwedStops();
}

void QNNewMainViewController::carrierLoggedOut() {
    QNCommon::addLog("[QNNewMainViewController]后台已下线，更新状态");
    detection_->report(connection::SessionOutcome::Kind::LoggedOut);
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
}

void QNNewMainViewController::applicationWillResignActive() {
    setupDisplayView();
    if (!QNSettingData::hasNotifyFreeDurationToday()) {
        if (!QNSettingData::getUserID().empty()) {
            updateData(REQUEST_TYPE_PACKAGE_SYNC);
        } else {
            QNSettingData::saveNotifyFreeDurationToday();
            connection::showAlertMessage(platform::Localizer::shared().format("QNFreeAlert", QNSettingData::getGiveDuration()));
        }
    }
    checkStatusAndUpdate();
    if (!isNetworkConnected_ && mainTableView_ && !mainTableView_->isHidden()) checkNetworkConnectedWithReachabilityChanged();
    sessionOwner_->deliverOwedStops();
}

void QNNewMainViewController::receiveLoginSuccess() {
    if (QNWifiUtil::getNetSSIDType() != QN_NET_KIND_OTHER && mainContentView_) mainContentView_->updateBtnEnable(true);
}

void QNNewMainViewController::registerNetStatusChangeEvent() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The platform tells of a change on the thread that made it; the screen
    // handles it on the main loop.
    reachabilityObserver_ = platform::NotificationCenter::defaultCenter().observe(
        platform::kReachabilityChangedNotification, [weak](const platform::Notification&) {
            platform::MainLoop::main().post([weak] {
                if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->reachabilityChanged();
            });
        });
    // The button tests the stored network type; it starts from the network
    // the device is on now rather than from "no Wi-Fi".
    detection_->setNetworkStatus(Reachability::localWiFiStatus() == Reachability::ReachableViaWiFi ? 2u : 0u);
}

// ---- The detection's hold on its screen ----

void QNNewMainViewController::drawStatus(int32_t n) {
    if (mainContentView_) mainContentView_->updateStatus(n);
    // A status comes with every change of network, which may bring the
    // device to (or take it from) a session being logged out.
    Hud::standingChanged();
}

void QNNewMainViewController::drawSessionEnding() {
    if (mainContentView_) mainContentView_->redrawLoggingOut();
    Hud::standingChanged();
}

void QNNewMainViewController::setButtonEnabled(bool enable) {
    if (mainContentView_) mainContentView_->updateBtnEnable(enable);
}

connection::StatusDetection::Screen::Poster QNNewMainViewController::poster() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    return [weak](std::function<void(connection::StatusDetection&)> fn) {
        platform::MainLoop::main().post([weak, fn = std::move(fn)] {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) fn(*s->detection_);
        });
    };
}

std::shared_ptr<void> QNNewMainViewController::hold() { return weak_from_this().lock(); }

void QNNewMainViewController::setupDisplayView() {
    Hud::dismiss();
    if (!mainTableView_) {
        mainTableView_ = std::make_shared<QNMainTableView>(weak_from_this());
        mainTableView_->setDelegate(weakAs<QNMainTableViewDelegate>());
        view()->addSubview(mainTableView_);
    }
    if (!mainContentView_) {
        mainContentView_ = std::make_shared<QNMainContentView>();
        mainContentView_->setHidden(true);
        mainContentView_->setDelegate(weakAs<QNMainContentViewDelegate>());
        view()->addSubview(mainContentView_);
    }
    const bool other = QNWifiUtil::getNetSSIDType() == QN_NET_KIND_OTHER;
    mainTableView_->setHidden(!other);
    mainContentView_->setHidden(other);
    if (other) mainTableView_->showAgain();
}

// ---- Status machine ----

void QNNewMainViewController::checkStatusAndUpdate() {
    if (selectedTab() != 0) {
        checkNetworkConnectedWithReachabilityChanged();
        return;
    }
    // Back in front while the session's logout runs: a detection now could
    // tell nothing that the logout's own end does not.
    if (sessionOwner_->endingHere() == connection::CarrierSessionOwner::Ending::Running) {
        QNCommon::addLog("[QNNewMainViewController][checkStatusAndUpdate]下线进行中");
        return;
    }
    detection_->showChecking();
    logins_->armSessionEnd();
    const int kind = QNWifiUtil::getNetSSIDType();
    if (kind == QN_NET_KIND_OTHER) {
        if (isNetworkConnected_) checkNetworkConnectedWithReachabilityChanged();
    } else if (sessionOwner_->loggedIn()) {
        connection::LentSessionEnd& end = logins_->sessionEnd();
        const connection::Carrier* carrier = connection::carrierFor(kind);
        if (carrier && carrier->lends()) {
            end.resume();
            // A lent session whose account is no longer saved is not probed
            // again; its record still says when it ends.
            const bool needsMark = connection::stepsOf(*carrier).recheckNeedsLentMark;
            connection::CarrierSessionOwner& owner = *sessionOwner_;
            if (owner.lentAccount(*carrier) && (!needsMark || owner.onLentSession(*carrier))) end.recheck(*carrier);
            else if (!owner.onLentSession(*carrier)) reconnectWhenLoginWithPackage(*carrier);
            else end.endIfDue();
        }
        std::weak_ptr<ViewController> weak = weak_from_this();
        platform::MainLoop::main().postAfter(0.5, [weak] {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->checkStatus();
        });
    } else {
        QNCommon::addLog("###checkStatusAndUpdate###");
        detection_->report(connection::SessionOutcome::Kind::LoggedOut);
        sessionOwner_->foundLoggedOut();
        const connection::Carrier* carrier = connection::currentCarrier();
        if (carrier && carrier->lends() && sessionOwner_->unansweredPostOn(*carrier, QNCommon::getSSID())) {
            // A post whose answer the last process never heard (killed in
            // the instant the portal accepted, a package's too): the login
            // posts it again, and a portal that holds the device answers
            // with its logout address.
            logins_->scheduleAsyLogin(0.1);
        } else if (carrier && sessionOwner_->lentAccount(*carrier)) {
            if (!hasUsablePackageFor(carrier->word)) {
                if (connection::stepsOf(*carrier).lentLoginAtOnce) logins_->asyLogin();
                else logins_->scheduleAsyLogin(0.1);
            } else {
                QNCommon::addLog(std::string("[QNNewMainViewController][checkStatusAndUpdate]") + carrier->name +
                                 "认证,Quorel享包可用，直接用Quorel享包登录");
            }
        } else if (kind == QN_NET_KIND_QUORELWIFI) {
            logins_->asyLogin();
        }
    }
    if (mainTableView_) mainTableView_->update();
}

void QNNewMainViewController::reachabilityChanged() {
    QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]---开始------");
    setupDisplayView();
    mainContentView_->closeQuestionsOfNetworkLeft();
    logins_->closeQuestionsOfNetworkLeft();
    detection_->showChecking();
    logins_->sessionEnd().endIfDue();
    logins_->armSessionEnd();
    detection_->detectAfterReachabilityChange([this] { checkNetworkConnectedWithReachabilityChanged(); });
    // On another network the maker may be reachable again.
    sessionOwner_->deliverOwedStops();
}

void QNNewMainViewController::setStatusConnectedOrStatusOK() {
    if (!platform::MainLoop::main().isLoopThread()) {
        detection_->setStatusConnectedOrStatusOK();
        return;
    }
    logins_->settleOnlineStatus(false);
}

// ---- Connectivity hooks ----

bool QNNewMainViewController::isConnectedForHooks() const {
    return Reachability().connectedToNetWork() &&
           (connection::StatusDetection::isDetectionStatus(curStatus()) || QNWifiUtil::getNetSSIDType() == QN_NET_KIND_OTHER);
}

void QNNewMainViewController::runConnectedHooks(bool refreshOnEmptyList) {
    checkEvaluateWeight();
    if (QNSettingData::shouldGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME)) {
        checkShareInfoHandler_ = QNCheckShareInfoHandler::create();
        checkShareInfoHandler_->checkShareInfoInBackground();
    }
    if (QNSettingData::shouldGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT)) {
        if (!activityDataHandler_) activityDataHandler_ = QNActivityDataHandler::create();
        std::weak_ptr<ViewController> weak = weak_from_this();
        activityDataHandler_->requestActivityListWithBlock([weak, refreshOnEmptyList](const QNActivityList& list) {
            auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock());
            if (s && (refreshOnEmptyList || !list.empty())) s->refreshActivityView();
        });
    }
}

void QNNewMainViewController::checkNetworkConnectedWithReachabilityChanged() {
    const bool connected = isConnectedForHooks();
    if (connected) runConnectedHooks(true);
    platform::NotificationCenter::defaultCenter().post(
        kQNNotificationIsNetworkConnected, connected ? std::make_shared<std::string>("1") : nullptr);
    isNetworkConnected_ = connected;
}

void QNNewMainViewController::checkNetworkConnected() {
    if (isConnectedForHooks()) runConnectedHooks(false);
}

void QNNewMainViewController::checkEvaluateWeight() {
    // The prompt shown now is kept while its alert is up.
    if (auto prompt = QNEvaluateView::checkEvaluateWeight()) evaluateView_ = prompt;
}

void QNNewMainViewController::checkNeedFlushPackage() {
    if (QNSettingData::needFlushPackage()) updateData(REQUEST_TYPE_PACKAGE_FLUSH);
}
