#include "connection/QNNewMainViewController.h"

#include <algorithm>

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "core/QNCarrierSession.h"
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
#include "portal/QNCMCCWisprParam.h"
#include "portal/PortalCore.h"
#include "portal/Reachability.h"
#include "screens/QNActivityDataHandler.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "screens/QNEvaluateView.h"
#include "shell/QNAppDelegate.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;
using platform::formatText;

namespace {

constexpr const char* kLog = "[QNNewMainViewController]";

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

std::shared_ptr<QNNewMainViewController> QNNewMainViewController::create() {
    auto vc = std::make_shared<QNNewMainViewController>();
    vc->updateData(REQUEST_TYPE_PACKAGE_SYNC);
    return vc;
}

QNNewMainViewController::QNNewMainViewController() {
    tabBarItem().title = "连接";
    tabBarItem().image = Image::named("ConnectButton");
    tabBarItem().selectedImage = Image::named("ConnectButton_pressed");
    networkConnectionQueue_ = std::make_shared<platform::OperationQueue>("qn-netconnect");
    checkNetworkTypeQueue_ = std::make_shared<platform::OperationQueue>("qn-nettype");
    checkNetworkTypeQueue_->setMaxConcurrentOperationCount(1);
    detection_ = std::make_unique<connection::StatusDetection>(
        static_cast<connection::StatusDetection::Screen&>(*this), pending_, networkConnectionQueue_);
    logins_ = connection::SessionLogins::create(*this, pending_, networkConnectionQueue_);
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
    checkNeedFlushPackage();
    checkNetworkConnectedWithReachabilityChanged();
    // A session that outlived a restart still ends on time.
    armSessionEnd();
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
}

// ---- Status machine ----

void QNNewMainViewController::checkStatusAndUpdate() {
    if (selectedTab() != 0) {
        checkNetworkConnectedWithReachabilityChanged();
        return;
    }
    detection_->showChecking();
    armSessionEnd();
    const int kind = QNWifiUtil::getNetSSIDType();
    if (kind == QN_NET_KIND_OTHER) {
        if (isNetworkConnected_) checkNetworkConnectedWithReachabilityChanged();
    } else if (QNSettingData::isLogined()) {
        if (kind == QN_NET_KIND_CMCC && !hasUsableCMCCLogoutForm()) {
            abandonUnclosableSession();
        } else if (kind == QN_NET_KIND_CMCC) {
            resumeLentSession();
            // A lent session whose account is no longer saved is not probed
            // again; its record still says when it ends.
            if (QNSettingData::getCMCCR2CountBean() && QNSettingData::isCMCCLoginWithR2()) reconnectWhenCMCCLoginWithR2();
            else if (!QNSettingData::isCMCCLoginWithR2()) reconnectWhenCMCCLoginWithPackage();
            else endLentSessionIfDue();
        } else if (kind == QN_NET_KIND_CHINANET) {
            resumeLentSession();
            if (QNSettingData::getChinaNetR2CountBean()) reconnectWhenChinaNetLoginWithR2();
            else if (!QNSettingData::isChinaNetLoginWithR2()) reconnectWhenChinaNetLoginWithPackage();
            else endLentSessionIfDue();
        }
        std::weak_ptr<ViewController> weak = weak_from_this();
        platform::MainLoop::main().postAfter(0.5, [weak] {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->checkStatus();
        });
    } else {
        QNCommon::addLog("###checkStatusAndUpdate###");
        detection_->report(connection::SessionOutcome::Kind::LoggedOut);
        QNSettingData::clearStartTime();
        if (kind == QN_NET_KIND_CMCC && QNSettingData::getCMCCR2CountBean()) {
            if (!hasUsablePackageFor("cmcc")) {
                logins_->scheduleAsyLogin(0.1);
            } else {
                QNCommon::addLog("[QNNewMainViewController][checkStatusAndUpdate]CMCC认证,Quorel享包可用，直接用Quorel享包登录");
            }
        } else if (kind == QN_NET_KIND_CHINANET && QNSettingData::getChinaNetR2CountBean()) {
            if (!hasUsablePackageFor("chinanet")) {
                logins_->asyLogin();
            } else {
                QNCommon::addLog("[QNNewMainViewController][checkStatusAndUpdate]ChinaNet认证,Quorel享包可用，直接用Quorel享包登录");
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
    detection_->showChecking();
    endLentSessionIfDue();
    armSessionEnd();
    detection_->detectAfterReachabilityChange([this] { checkNetworkConnectedWithReachabilityChanged(); });
}

void QNNewMainViewController::setStatusConnectedOrStatusOK() {
    if (!platform::MainLoop::main().isLoopThread()) {
        detection_->setStatusConnectedOrStatusOK();
        return;
    }
    logins_->settleOnlineStatus(false);
}

// ---- The end of a lent session ----

bool QNNewMainViewController::endLentSessionIfDue() {
    std::optional<QNCarrierSession::Record> session = QNCarrierSession::current();
    if (!session) return false;
    // The record keeps the session's own id: a newer grant does not end
    // it, and its reports still go under that id.
    const bool stopping = session->state == QNCarrierSession::State::Stopping;
    if (!stopping && !QNCarrierSession::hasEnded()) return false;
    const connection::Carrier* carrier = connection::currentCarrier();
    const bool here = carrier && carrier->lentAccount && platform::equalsIgnoringCase(session->type, carrier->name);
    // Off its hotspot, or once the portal has let the device go, the
    // session waits for the next check there.
    if (!here || !QNSettingData::isLogined()) return false;
    if (!logins_->startTimedLogout()) return true;
    if (stopping) {
        QNCommon::addLog(formatText("%@R2会话下线未完成[%@]，继续下线", kLog, session->sessionId));
    } else {
        QNCommon::addLog(formatText("%@R2时长已用完[%@]，自动下线", kLog, session->sessionId));
    }
    return true;
}

void QNNewMainViewController::resumeLentSession() {
    const connection::Carrier* carrier = connection::currentCarrier();
    if (!carrier || !carrier->lentAccount || !QNSettingData::isLogined()) return;
    std::optional<QNCarrierSession::Record> session = connection::sessionOn(*carrier);
    if (!session || session->state != QNCarrierSession::State::Online || session->startSent) return;
    QNCommon::addLog(formatText("%@R2会话的start尚未发送[%@]，补发", kLog, session->sessionId));
    if (!connection::claimStartReport(*carrier)) return;
    if (carrier->kind == QN_NET_KIND_CMCC) {
        logins_->reports().useCMCCStartProtocol();
    } else {
        logins_->reports().useChinaNetStartProtocol();
    }
}

void QNNewMainViewController::armSessionEnd() {
    sessionEndTimer_.cancel();
    std::optional<QNCarrierSession::Record> session = QNCarrierSession::current();
    const bool stopping = session && session->state == QNCarrierSession::State::Stopping;
    std::optional<int64_t> end = QNCarrierSession::endTime();
    if (!end && !stopping) return;
    auto& loop = platform::MainLoop::main();
    // A logout under way from before goes on at once.
    const double wait = stopping ? 0.0 : std::max(0.0, static_cast<double>(*end) - loop.clock().now());
    std::weak_ptr<ViewController> weak = weak_from_this();
    sessionEndTimer_ = loop.postAfter(wait, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->sessionEndTimerFired();
    });
}

void QNNewMainViewController::sessionEndTimerFired() {
    // In the background the application does not run; the background fetch
    // and becoming active ask the record then.
    if (Application::shared().state() != ApplicationState::Active) return;
    std::optional<QNCarrierSession::Record> session = QNCarrierSession::current();
    if (QNCarrierSession::hasEnded() || (session && session->state == QNCarrierSession::State::Stopping)) {
        endLentSessionIfDue();
    } else {
        armSessionEnd();  // the end has moved meanwhile
    }
}

bool QNNewMainViewController::hasUsableCMCCLogoutForm() {
    std::optional<platform::Json> form = QNCMCCWisprParam::getCMCCLoginParam();
    return form && !portal::hostOf(portal::textField(*form, "action")).value_or("").empty();
}

void QNNewMainViewController::abandonUnclosableSession() {
    QNCommon::addLog(formatText("%@已登录的CMCC会话没有下线表单，无法从本机下线", kLog));
    connection::showLocalizedAlert("QNLogoutFormLost");
    // The next login, with the account kept, takes the portal's session
    // over; the record stays, so that a login within the grant keeps its
    // clock and the session's stop is still reported when it ends.
    QNSettingData::clearLogined();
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
