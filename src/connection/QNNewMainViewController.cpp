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
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/Thread.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/text/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/PortalCore.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "portal/QNQuorelWiFiProtocol.h"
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

// Statuses after which an open internet means the user got online without
// the application's login.
bool isDetectionStatus(int32_t status) {
    return status == STATUS_CHECKING || status == STATUS_NO_WIFI || status == STATUS_NETWORK_OK ||
           status == STATUS_PACKAGE_ONLINE || status == STATUS_QUORELWIFI_ONLINE || status == STATUS_FREE_ONLINE;
}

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
    recheckQueue_ = std::make_shared<platform::OperationQueue>("qn-recheck");
}

QNNewMainViewController::~QNNewMainViewController() {
    // Probes still queued would only report to a screen that is gone.
    networkConnectionQueue_->cancelAll();
    checkNetworkTypeQueue_->cancelAll();
    recheckQueue_->cancelAll();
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
    updateStatus(STATUS_CAN_LOGIN);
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
    networkStatus_ = Reachability::localWiFiStatus() == Reachability::ReachableViaWiFi ? 2u : 0u;
}

// ---- Status storage and detections ----

std::optional<QNNewMainViewController::Detection> QNNewMainViewController::beginDetection() {
    std::lock_guard<std::mutex> lock(lock_);
    if (isGettingStattus_) return std::nullopt;
    isGettingStattus_ = true;
    return Detection{++generation_};
}

void QNNewMainViewController::endDetection() {
    std::lock_guard<std::mutex> lock(lock_);
    isGettingStattus_ = false;
}

bool QNNewMainViewController::isGettingStattus() const {
    std::lock_guard<std::mutex> lock(lock_);
    return isGettingStattus_;
}

bool QNNewMainViewController::isCurrent(Detection d) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (d.generation == 0 || d.generation == generation_) return true;
    QNCommon::addLog("[QNNewMainViewController]丢弃过期的检测结果");
    return false;
}

bool QNNewMainViewController::applyStatus(int32_t n, Detection d) {
    uint64_t seq;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (d.generation != 0 && d.generation != generation_) {
            QNCommon::addLog(formatText("%@丢弃过期的检测结果[%d]", kLog, n));
            return false;
        }
        if (d.generation == 0) ++generation_;
        curStatus_ = n;
        seq = ++drawSeq_;
    }
    draw(n, seq);
    return true;
}

void QNNewMainViewController::updateStatus(int32_t n) { applyStatus(n, Detection{}); }

void QNNewMainViewController::showChecking() {
    uint64_t seq;
    {
        std::lock_guard<std::mutex> lock(lock_);
        curStatus_ = STATUS_CHECKING;
        seq = ++drawSeq_;
    }
    draw(STATUS_CHECKING, seq);
}

void QNNewMainViewController::draw(int32_t n, uint64_t seq) {
    // On the main thread the status is drawn at once, so that drawing it
    // (status 3 clears the logged-in marks) keeps its place among the
    // flows' own steps. From another thread the drawing is queued, and
    // dropped when a newer status has been stored meanwhile: a late drawing
    // of a replaced status would undo what replaced it.
    if (platform::MainLoop::main().isLoopThread()) {
        if (mainContentView_) mainContentView_->updateStatus(n);
        return;
    }
    onMain([n, seq](QNNewMainViewController& s) {
        if (seq == s.drawSeq_ && s.mainContentView_) s.mainContentView_->updateStatus(n);
    });
}

void QNNewMainViewController::onMain(std::function<void(QNNewMainViewController&)> fn) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().post([weak, fn = std::move(fn)] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) fn(*s);
    });
}

void QNNewMainViewController::enableButton(bool enable) {
    onMain([enable](QNNewMainViewController& s) {
        if (s.mainContentView_) s.mainContentView_->updateBtnEnable(enable);
    });
}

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

void QNNewMainViewController::updateNetWorkStatus() { networkStatus_ = static_cast<uint32_t>(Reachability().checkNetworktype()); }

// ---- Status machine ----

void QNNewMainViewController::checkStatusAndUpdate() {
    if (selectedTab() != 0) {
        checkNetworkConnectedWithReachabilityChanged();
        return;
    }
    showChecking();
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
        updateStatus(STATUS_CAN_LOGIN);
        QNSettingData::clearStartTime();
        if (kind == QN_NET_KIND_CMCC && QNSettingData::getCMCCR2CountBean()) {
            if (!hasUsablePackageFor("cmcc")) {
                scheduleAsyLogin(0.1);
            } else {
                QNCommon::addLog("[QNNewMainViewController][checkStatusAndUpdate]CMCC认证,Quorel享包可用，直接用Quorel享包登录");
            }
        } else if (kind == QN_NET_KIND_CHINANET && QNSettingData::getChinaNetR2CountBean()) {
            if (!hasUsablePackageFor("chinanet")) {
                asyLogin();
            } else {
                QNCommon::addLog("[QNNewMainViewController][checkStatusAndUpdate]ChinaNet认证,Quorel享包可用，直接用Quorel享包登录");
            }
        } else if (kind == QN_NET_KIND_QUORELWIFI) {
            asyLogin();
        }
    }
    if (mainTableView_) mainTableView_->update();
}

void QNNewMainViewController::checkStatus() {
    showChecking();
    auto self = std::static_pointer_cast<QNNewMainViewController>(shared_from_this());
    auto pending = pending_;
    ++*pending;
    platform::startThread("qn-netcheck", [self, pending]() mutable {
        self->getNetType();
        connection::releaseOnMain(std::move(self));
        --*pending;
    });
}

void QNNewMainViewController::getNetType() {
    QNCommon::addLog("[QNNewMainViewController][getNetType]判断网络类型开始");
    std::optional<Detection> d = beginDetection();
    if (!d) return;
    updateNetWorkStatus();
    if (networkStatus_ != 2) {
        QNCommon::addLog("[QNNewMainViewController][getNetType]没有连接到wifi");
        applyStatus(STATUS_NO_WIFI, *d);
    } else {
        QNCommon::addLog(formatText("[QNNewMainViewController][getNetType]连接到wifi[%@]", QNCommon::getSSID()));
        probeByKind(QNWifiUtil::getNetSSIDType(), *d, "other SSID Type --start--", "other SSID Type -- end --");
    }
    endDetection();
}

void QNNewMainViewController::probeByKind(int kind, Detection d, const char* otherBefore, const char* otherAfter) {
    switch (kind) {
        case QN_NET_KIND_CHINANET: getChinaNetNetType(d); break;
        case QN_NET_KIND_CMCC: getCMCCNetType(d); break;
        case QN_NET_KIND_QUORELWIFI: getQuorelWifiNetType(d); break;
        default:
            QNCommon::addLog(otherBefore);
            getChinaNetNetType(d);
            QNCommon::addLog(otherAfter);
            break;
    }
}

void QNNewMainViewController::reachabilityChanged() {
    QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]---开始------");
    setupDisplayView();
    showChecking();
    endLentSessionIfDue();
    armSessionEnd();
    const bool viaWifi = Reachability::localWiFiStatus() == Reachability::ReachableViaWiFi;
    networkStatus_ = viaWifi ? 2u : 0u;
    std::optional<Detection> d = beginDetection();
    if (!d) return;
    checkNetworkConnectedWithReachabilityChanged();
    const int kind = QNWifiUtil::getNetSSIDType();
    if (viaWifi && (kind == QN_NET_KIND_CMCC || kind == QN_NET_KIND_QUORELWIFI)) {
        // These probes wait on the network for seconds: the detection goes
        // on off the loop and ends there.
        probeOffMain(kind, *d);
        return;
    }
    if (viaWifi) {
        probeByKind(kind, *d, "-- other SSID Type --", "-- other SSID Type --");
    } else {
        QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]没有连接到wifi");
        applyStatus(STATUS_NO_WIFI, *d);
    }
    endDetection();
    QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]---结束------");
}

void QNNewMainViewController::probeOffMain(int kind, Detection d) {
    // As the detection thread of checkStatus: the screen is held until the
    // probe ends and let go of on the main loop.
    auto self = std::static_pointer_cast<QNNewMainViewController>(shared_from_this());
    auto pending = pending_;
    ++*pending;
    platform::Dispatch::global([self, pending, kind, d]() mutable {
        self->probeByKind(kind, d, "-- other SSID Type --", "-- other SSID Type --");
        self->endDetection();
        QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]---结束------");
        connection::releaseOnMain(std::move(self));
        --*pending;
    });
}

void QNNewMainViewController::getCMCCNetType(Detection d) {
    const std::string result = QNCMCCProtocol::isNetworkAuthentication();
    if (!isCurrent(d)) return;
    if (result == "0") {
        QNCommon::addLog("[QNNewMainViewController][getCMCCNetType]已连接到CMCC，网络直通");
        setStatusConnectedOrStatusOK(d);
    } else if (portal::ProbeAnswer::read(result).isFailure()) {
        static const char* const lines[] = {
            "[QNNewMainViewController][getCMCCNetType]已连接到CMCC，但网络异常",
            "[QNNewMainViewController][getCMCCNetType]已连接到CMCC，但网络检测返回头信息异常",
            "[QNNewMainViewController][getCMCCNetType]已连接到CMCC，但网络检测获取loginurl异常",
        };
        QNCommon::addLog(lines[portal::ProbeAnswer::read(result).failureIndex()]);
        applyStatus(STATUS_NETWORK_ERROR, d);
    } else if (QNWifiUtil::getNetSSIDType() == QN_NET_KIND_CMCC) {
        QNCommon::addLog("[QNNewMainViewController][getCMCCNetType]已连接到CMCC，需要进一步认证");
        enableButton(true);
        QNCommon::addLog("###getCMCCNetType###");
        applyStatus(STATUS_CAN_LOGIN, d);
    } else {
        applyStatus(STATUS_UNSUPPORTED, d);
    }
}

void QNNewMainViewController::getQuorelWifiNetType(Detection d) {
    static const ProbeReading reading{
        QN_NET_KIND_QUORELWIFI,
        "[QNNewMainViewController][getQuorelWifiNetType]已连接到QuorelWiFi，并已认证",
        "[QNNewMainViewController][getQuorelWifiNetType]已连接到QuorelWiFi，网络直通",
        {"[QNNewMainViewController][getQuorelWifiNetType]已连接到QuorelWiFi，但网络异常",
         "[QNNewMainViewController][getQuorelWifiNetType]已连接到QuorelWiFi，但网络检测解析header异常",
         "[QNNewMainViewController][getQuorelWifiNetType]已连接到QuorelWiFi，但网络检测解析loginurl异常"},
        "[QNNewMainViewController][getQuorelWifiNetType]已连接到QuorelWiFi，需要进一步认证",
        "###getQuorelWifiNetType###",
    };
    statusFromProbe(QNQuorelWiFiProtocol::isNetworkAuthentication(), d, reading);
}

void QNNewMainViewController::statusFromProbe(const std::string& result, Detection d, const ProbeReading& reading) {
    if (!isCurrent(d)) return;
    const int kind = QNWifiUtil::getNetSSIDType();
    if (result == "0") {
        const bool own = QNSettingData::isLogined() && kind == reading.kind;
        QNCommon::addLog(own ? reading.authenticated : reading.direct);
        applyStatus(own ? STATUS_NETWORK_OK : STATUS_INTERNET_DIRECT, d);
    } else if (portal::ProbeAnswer::read(result).isFailure()) {
        QNCommon::addLog(reading.failures[portal::ProbeAnswer::read(result).failureIndex()]);
        applyStatus(STATUS_NETWORK_ERROR, d);
    } else if (reading.kind == QN_NET_KIND_QUORELWIFI ? kind == QN_NET_KIND_QUORELWIFI : kind != QN_NET_KIND_OTHER) {
        // The own portal is only served on the own hotspot; the China
        // Telecom probe stands for every known hotspot.
        QNCommon::addLog(reading.portal);
        enableButton(true);
        applyStatus(STATUS_CAN_LOGIN, d);
        QNCommon::addLog(reading.marker);
    } else {
        applyStatus(STATUS_UNSUPPORTED, d);
    }
}

void QNNewMainViewController::getChinaNetNetType(Detection d) {
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(1);
    std::weak_ptr<ViewController> weak = weak_from_this();
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [weak, d](const std::optional<std::string>& result) {
            auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock());
            if (!s) return;
            s->updateStatusWithNetTypeResult(result.value_or("1"), d);
            connection::releaseOnMain(std::move(s));
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    ++*pending_;
    op->setCompletionBlock([pending = pending_] { --*pending; });
    networkConnectionQueue_->addOperation(op);
}

void QNNewMainViewController::updateStatusWithNetTypeResult(const std::string& result, Detection d) {
    static const ProbeReading reading{
        QN_NET_KIND_CHINANET,
        "[QNNewMainViewController][getChinaNetNetType]已连接到ChinaNet，并已认证",
        "[QNNewMainViewController][getChinaNetNetType]已连接到ChinaNet，网络直通",
        {"[QNNewMainViewController][getChinaNetNetType]已连接到ChinaNet，但网络异常",
         "[QNNewMainViewController][getChinaNetNetType]已连接到ChinaNet，但检查网络访问head信息异常",
         "[QNNewMainViewController][getChinaNetNetType]已连接到ChinaNet，但检查网络获取loginurl异常"},
        "[QNNewMainViewController][getChinaNetNetType]已连接到ChinaNet，网络需要进一步认证",
        "###updateStatusWithNetTypeResult###",
    };
    statusFromProbe(result, d, reading);
}

namespace {

struct OnlineProbe {
    bool online = false;
    bool viaWifi = false;
};

// setStatusConnectedOrStatusOK's probe, and the network kind when it is online.
OnlineProbe probeOnline() {
    OnlineProbe p;
    p.online = QNCMCCProtocol::isNetworkAuthentication() == "0";
    p.viaWifi = p.online && Reachability().checkNetworktype() == 2;
    return p;
}

}  // namespace

void QNNewMainViewController::setStatusConnectedOrStatusOK() {
    if (!platform::MainLoop::main().isLoopThread()) {
        setStatusConnectedOrStatusOK(Detection{});
        return;
    }
    settleOnlineStatus(false);
}

void QNNewMainViewController::settleOnlineStatus(bool ofLogin) {
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK]");
    if (QNSettingData::isLogined()) {
        QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] isLogined");
        onMain([](QNNewMainViewController&) { Hud::dismiss(); });
        updateStatus(STATUS_NETWORK_OK);
        return;
    }
    auto settle = [](QNNewMainViewController& s, OnlineProbe p) {
        s.statusAfterOnlineProbe(p.online, p.viaWifi, Detection{});
    };
    if (ofLogin) {
        offMainForLogin<OnlineProbe>(probeOnline, settle);
    } else {
        offMain<OnlineProbe>(probeOnline, settle);
    }
}

void QNNewMainViewController::setStatusConnectedOrStatusOK(Detection d) {
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK]");
    if (QNSettingData::isLogined()) {
        QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] isLogined");
        onMain([](QNNewMainViewController&) { Hud::dismiss(); });
        applyStatus(STATUS_NETWORK_OK, d);
        return;
    }
    const OnlineProbe p = probeOnline();
    statusAfterOnlineProbe(p.online, p.viaWifi, d);
}

void QNNewMainViewController::statusAfterOnlineProbe(bool online, bool viaWifi, Detection d) {
    auto dismiss = [this] { onMain([](QNNewMainViewController&) { Hud::dismiss(); }); };
    if (online) {
        QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] CHECK_NET_WORK_SUCCESS");
        if (viaWifi) {
            if (!isCurrent(d)) return;
            if (isDetectionStatus(curStatus_) || QNWifiUtil::getNetSSIDType() == QN_NET_KIND_QUORELWIFI) {
                QNCommon::addLog("setStatusConnectedOrStatusOK =====网络畅通，看来您已可以访问互联网=====");
                dismiss();
                applyStatus(STATUS_INTERNET_DIRECT, d);
            } else {
                dismiss();
                applyStatus(STATUS_NETWORK_OK, d);
                QNCommon::addLog("setStatusConnectedOrStatusOK =====STATUS_NETWORK_OK=====");
            }
            return;
        }
    }
    if (!isCurrent(d)) return;
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] STATUS_CAN_LOGIN");
    onMain([](QNNewMainViewController&) { Hud::showError("请检查您的WiFi是否已正常连接，再点击上线按钮重试", 3.0); });
    enableButton(true);
    applyStatus(STATUS_CAN_LOGIN, d);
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
    if (sessionEnding_) return true;
    sessionEnding_ = true;
    if (stopping) {
        QNCommon::addLog(formatText("%@R2会话下线未完成[%@]，继续下线", kLog, session->sessionId));
    } else {
        QNCommon::addLog(formatText("%@R2时长已用完[%@]，自动下线", kLog, session->sessionId));
    }
    afterMain(0.1, [](QNNewMainViewController& s) { s.doAsyLogout(); });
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
        useCMCCStartProtocol();
    } else {
        useChinaNetStartProtocol();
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

std::shared_ptr<platform::Operation> QNNewMainViewController::recheckWithProbe(
    int networkType, std::function<void(const std::string&)> onResult) {
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(networkType);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto deliver = [weak](std::function<void(QNNewMainViewController&)> fn) {
        platform::MainLoop::main().post([weak, fn = std::move(fn)] {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) fn(*s);
        });
    };
    auto answered = std::make_shared<std::atomic<bool>>(false);
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [deliver, answered, onResult = std::move(onResult)](const std::optional<std::string>& result) {
            *answered = true;
            deliver([onResult, r = result.value_or("1")](QNNewMainViewController& s) {
                if (s.mainContentView_) s.mainContentView_->updateBtnEnable(true);
                if (onResult) onResult(r);
            });
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    // A cancelled re-check gives no result (and may never have run), but the
    // button must not stay disabled.
    ++*pending_;
    op->setCompletionBlock([deliver, answered, pending = pending_] {
        if (!*answered) {
            deliver([](QNNewMainViewController& s) {
                if (s.mainContentView_) s.mainContentView_->updateBtnEnable(true);
            });
        }
        --*pending;
    });
    recheckQueue_->addOperation(op);
    return op;
}

// ---- Connectivity hooks ----

bool QNNewMainViewController::isConnectedForHooks() const {
    return Reachability().connectedToNetWork() &&
           (isDetectionStatus(curStatus_) || QNWifiUtil::getNetSSIDType() == QN_NET_KIND_OTHER);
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
