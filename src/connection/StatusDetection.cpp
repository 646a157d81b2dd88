#include "connection/StatusDetection.h"

#include <utility>
#include <vector>

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "core/QNCommon.h"
#include "core/QNWifiUtil.h"
#include "platform/l10n/Format.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "portal/Reachability.h"

using platform::formatText;
using platform::ui::Hud;

namespace connection {

namespace {
// The detection's lines keep the screen's name: it is the screen's status.
constexpr const char* kDetectionLog = "[QNNewMainViewController]";

// What the detection running off the loop on this thread leaves for the
// main loop, gathered for one hand-over (each one wakes the loop).
struct LoopWork {
    const StatusDetection* detection = nullptr;
    std::vector<std::function<void(StatusDetection&)>> steps;
};
thread_local LoopWork* tLoopWork = nullptr;
}  // namespace

StatusDetection::StatusDetection(Screen& screen, std::shared_ptr<const CarrierSessionOwner> owner,
                                 std::shared_ptr<std::atomic<int>> pending,
                                 std::shared_ptr<platform::OperationQueue> probeQueue)
    : screen_(screen),
      owner_(std::move(owner)),
      pending_(std::move(pending)),
      probeQueue_(std::move(probeQueue)),
      recheckQueue_(std::make_shared<platform::OperationQueue>("qn-recheck")) {}

StatusDetection::~StatusDetection() {
    // Re-checks still queued would only report to a screen that is gone.
    recheckQueue_->cancelAll();
}

bool StatusDetection::isDetectionStatus(int32_t status) {
    return status == STATUS_CHECKING || status == STATUS_NO_WIFI || status == STATUS_NETWORK_OK ||
           status == STATUS_PACKAGE_ONLINE || status == STATUS_QUORELWIFI_ONLINE || status == STATUS_FREE_ONLINE;
}

void StatusDetection::updateNetWorkStatus() { networkStatus_ = static_cast<uint32_t>(Reachability().checkNetworktype()); }

// ---- Status storage ----

std::optional<StatusDetection::Detection> StatusDetection::beginDetection() {
    const std::string network = QNCommon::getSSID();
    std::lock_guard<std::mutex> lock(lock_);
    // A second detection of the same network waits for the first one's
    // answer. A detection running for a network the device has left would
    // only answer for that one: the new network is detected now, and the
    // running one's results no longer count (a later generation).
    if (isGettingStattus_ && network == busyNetwork_) {
        askedWhileBusy_ = true;
        return std::nullopt;
    }
    isGettingStattus_ = true;
    busyGeneration_ = ++generation_;
    busyNetwork_ = network;
    return Detection{generation_, network};
}

void StatusDetection::endDetection(const Detection& d) {
    std::optional<int32_t> redraw;
    uint64_t seq = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (busyGeneration_ != d.generation) return;
        isGettingStattus_ = false;
        // A detection asked for meanwhile waited for this one's answer, but
        // the "checking" it drew may have come after that answer: the answer
        // is drawn again, so that "checking" never stays.
        const bool asked = std::exchange(askedWhileBusy_, false);
        if (asked && status_ == STATUS_CHECKING && generation_ == d.generation && lastApplied_ &&
            lastApplied_->first == d.generation) {
            status_ = lastApplied_->second;
            redraw = lastApplied_->second;
            seq = ++drawSeq_;
        }
    }
    if (redraw) draw(*redraw, seq);
}

bool StatusDetection::isGettingStattus() const {
    std::lock_guard<std::mutex> lock(lock_);
    return isGettingStattus_;
}

bool StatusDetection::isCurrent(const Detection& d) const {
    if (d.generation == 0) return true;
    // Read before the lock: the network's state has a lock of its own.
    const bool moved = QNCommon::getSSID() != d.network;
    std::lock_guard<std::mutex> lock(lock_);
    if (!moved && d.generation == generation_) return true;
    QNCommon::addLog("[QNNewMainViewController]丢弃过期的检测结果");
    return false;
}

bool StatusDetection::applyStatus(int32_t n, const Detection& d) {
    const bool moved = d.generation != 0 && QNCommon::getSSID() != d.network;
    uint64_t seq;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (d.generation != 0 && (moved || d.generation != generation_)) {
            QNCommon::addLog(formatText("%@丢弃过期的检测结果[%d]", kDetectionLog, n));
            return false;
        }
        if (d.generation == 0) ++generation_;
        else lastApplied_ = std::make_pair(d.generation, n);
        status_ = n;
        seq = ++drawSeq_;
    }
    draw(n, seq);
    return true;
}

void StatusDetection::publish(int32_t n) { applyStatus(n, Detection{}); }

int32_t StatusDetection::statusOf(const SessionOutcome& outcome) {
    switch (outcome.kind) {
        case SessionOutcome::Kind::LoggedIn:
            return STATUS_NETWORK_OK;
        case SessionOutcome::Kind::LoggedOut:
            return STATUS_CAN_LOGIN;
        case SessionOutcome::Kind::LeftHotspot:
            return STATUS_UNSUPPORTED;
        case SessionOutcome::Kind::LetThrough:
            return STATUS_INTERNET_DIRECT;
        case SessionOutcome::Kind::ProbeFailed:
            return outcome.probeStatus;
    }
    return STATUS_CHECKING;
}

void StatusDetection::report(const SessionOutcome& outcome) { publish(statusOf(outcome)); }

void StatusDetection::showChecking() {
    uint64_t seq;
    {
        std::lock_guard<std::mutex> lock(lock_);
        status_ = STATUS_CHECKING;
        seq = ++drawSeq_;
    }
    draw(STATUS_CHECKING, seq);
}

void StatusDetection::draw(int32_t n, uint64_t seq) {
    // On the main thread the status is drawn at once, so that drawing it
    // (status 3 clears the logged-in marks) keeps its place among the
    // flows' own steps. From another thread the drawing is queued, and
    // dropped when a newer status has been stored meanwhile: a late drawing
    // of a replaced status would undo what replaced it.
    if (platform::MainLoop::main().isLoopThread()) {
        screen_.drawStatus(n);
        return;
    }
    onLoop([n, seq](StatusDetection& d) {
        if (seq == d.drawSeq_) d.screen_.drawStatus(n);
    });
}

void StatusDetection::enableButton(bool enable) {
    onLoop([enable](StatusDetection& d) { d.screen_.setButtonEnabled(enable); });
}

void StatusDetection::dismissHud() {
    // A session being logged out keeps its overlay all the same: the screen
    // stands it under the overlay's own forms (Hud::setStanding).
    onLoop([](StatusDetection&) { Hud::dismiss(); });
}

void StatusDetection::onLoop(std::function<void(StatusDetection&)> fn) {
    if (platform::MainLoop::main().isLoopThread()) {
        fn(*this);
    } else if (tLoopWork != nullptr && tLoopWork->detection == this) {
        tLoopWork->steps.push_back(std::move(fn));
    } else {
        screen_.poster()(std::move(fn));
    }
}

void StatusDetection::offLoop(std::function<void()> detect) {
    // The screen is held until the detection ends, and let go of on the
    // main loop with the detection's last hand-over.
    auto hold = screen_.hold();
    auto pending = pending_;
    ++*pending;
    // On the shared pool: a quit shuts the pool down and waits for the
    // detection, where a thread of its own would run on into the exit (and
    // starting one costs more than the hand-off to a pool thread).
    platform::Dispatch::global([this, hold = std::move(hold), pending, detect = std::move(detect)]() mutable {
        LoopWork work{this, {}};
        tLoopWork = &work;
        detect();
        tLoopWork = nullptr;
        screen_.poster()([steps = std::move(work.steps), keep = std::move(hold)](StatusDetection& d) {
            for (const auto& step : steps) step(d);
        });
        --*pending;
    });
}

// ---- Detections ----

void StatusDetection::checkStatus() {
    showChecking();
    offLoop([this] { getNetType(); });
}

void StatusDetection::getNetType() {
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
    endDetection(*d);
}

void StatusDetection::probeByKind(int kind, const Detection& d, const char* otherBefore, const char* otherAfter) {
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

void StatusDetection::detectAfterReachabilityChange(const std::function<void()>& whileBusy) {
    const bool viaWifi = Reachability::localWiFiStatus() == Reachability::ReachableViaWiFi;
    networkStatus_ = viaWifi ? 2u : 0u;
    std::optional<Detection> d = beginDetection();
    if (!d) return;
    whileBusy();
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
    endDetection(*d);
    QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]---结束------");
}

void StatusDetection::probeOffMain(int kind, const Detection& d) {
    offLoop([this, kind, d] {
        probeByKind(kind, d, "-- other SSID Type --", "-- other SSID Type --");
        endDetection(d);
        QNCommon::addLog("[QNNewMainViewController][reachabilityChanged]---结束------");
    });
}

void StatusDetection::getCMCCNetType(const Detection& d) {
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

void StatusDetection::getQuorelWifiNetType(const Detection& d) {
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

void StatusDetection::statusFromProbe(const std::string& result, const Detection& d, const ProbeReading& reading) {
    if (!isCurrent(d)) return;
    const int kind = QNWifiUtil::getNetSSIDType();
    if (result == "0") {
        const bool own = owner_->loggedIn() && kind == reading.kind;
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

void StatusDetection::getChinaNetNetType(const Detection& d) {
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(1);
    std::weak_ptr<void> weak = screen_.hold();
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [this, weak, d](const std::optional<std::string>& result) {
            // Held, the screen keeps its detection.
            auto s = weak.lock();
            if (!s) return;
            updateStatusWithNetTypeResult(result.value_or("1"), d);
            connection::releaseOnMain(std::move(s));
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    ++*pending_;
    op->setCompletionBlock([pending = pending_] { --*pending; });
    probeQueue_->addOperation(op);
}

void StatusDetection::updateStatusWithNetTypeResult(const std::string& result, const Detection& d) {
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

// ---- Online or not, once the internet is reachable ----

StatusDetection::OnlineProbe StatusDetection::probeOnline() {
    OnlineProbe p;
    p.online = QNCMCCProtocol::isNetworkAuthentication() == "0";
    p.viaWifi = p.online && Reachability().checkNetworktype() == 2;
    return p;
}

void StatusDetection::setStatusConnectedOrStatusOK() { setStatusConnectedOrStatusOK(Detection{}); }

bool StatusDetection::settleLoggedIn() {
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK]");
    if (!owner_->loggedIn()) return false;
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] isLogined");
    dismissHud();
    report({SessionOutcome::Kind::LoggedIn});
    return true;
}

void StatusDetection::setStatusConnectedOrStatusOK(const Detection& d) {
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK]");
    if (owner_->loggedIn()) {
        QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] isLogined");
        dismissHud();
        applyStatus(STATUS_NETWORK_OK, d);
        return;
    }
    statusAfterOnlineProbe(probeOnline(), d);
}

void StatusDetection::statusAfterOnlineProbe(OnlineProbe p, const Detection& d) {
    if (p.online) {
        QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] CHECK_NET_WORK_SUCCESS");
        if (p.viaWifi) {
            if (!isCurrent(d)) return;
            if (isDetectionStatus(status_) || QNWifiUtil::getNetSSIDType() == QN_NET_KIND_QUORELWIFI) {
                QNCommon::addLog("setStatusConnectedOrStatusOK =====网络畅通，看来您已可以访问互联网=====");
                dismissHud();
                applyStatus(STATUS_INTERNET_DIRECT, d);
            } else {
                dismissHud();
                applyStatus(STATUS_NETWORK_OK, d);
                QNCommon::addLog("setStatusConnectedOrStatusOK =====STATUS_NETWORK_OK=====");
            }
            return;
        }
    }
    if (!isCurrent(d)) return;
    QNCommon::addLog("[QNNewMainViewController setStatusConnectedOrStatusOK] STATUS_CAN_LOGIN");
    onLoop([](StatusDetection&) { Hud::showError("请检查您的WiFi是否已正常连接，再点击上线按钮重试", 3.0); });
    enableButton(true);
    applyStatus(STATUS_CAN_LOGIN, d);
}

// ---- Re-checks ----

std::shared_ptr<platform::Operation> StatusDetection::recheckWithProbe(
    int networkType, std::function<void(const std::string&)> onResult) {
    screen_.setButtonEnabled(false);
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(networkType);
    Screen::Poster deliver = screen_.poster();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [deliver, answered, onResult = std::move(onResult), pending = pending_](const std::optional<std::string>& result) {
            *answered = true;
            // What the result leads to is counted until it has run.
            deliver([onResult, r = result.value_or("1"), counted = countedIn(pending)](StatusDetection& d) {
                d.screen_.setButtonEnabled(true);
                if (onResult) onResult(r);
            });
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    // A cancelled re-check gives no result (and may never have run), but the
    // button must not stay disabled.
    ++*pending_;
    op->setCompletionBlock([deliver, answered, pending = pending_] {
        if (!*answered) {
            deliver([](StatusDetection& d) { d.screen_.setButtonEnabled(true); });
        }
        --*pending;
    });
    recheckQueue_->addOperation(op);
    return op;
}

}  // namespace connection
