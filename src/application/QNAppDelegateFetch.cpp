// Background fetch: what the application does when the system wakes it
// without the user.

#include <algorithm>

#include "application/QNAppDelegateImpl.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/LentSessionEnd.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNNetCheckHandler.h"
#include "connection/QNNewMainViewController.h"
#include "core/Carrier.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNHeartbeatProtocol.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"

using platform::ui::BackgroundFetchResult;

namespace {

constexpr int64_t kHeartbeatLongestSession = 10800;  // seconds

int64_t integerText(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

// Whether a heartbeat is due for the lent session of the moment.
bool heartbeatDue(const connection::CarrierSessionOwner& owner, int64_t now, int64_t elapsed) {
    const int kind = QNWifiUtil::getNetSSIDType();
    if (kind == QN_NET_KIND_OTHER) return false;
    // Reading the data drops it once it is older than its time-out.
    if (!QNSettingData::getR2CountData()) return false;
    if (!QNCommon::startWithForString(QNSettingData::getR2CountDataType(), QNWifiUtil::getNetSSIDName())) return false;
    if (QNSettingData::getStartTime() <= 0) return false;
    const std::string duration = QNSettingData::getR2DurationSeconds();
    if (duration.empty()) return false;
    if (elapsed > kHeartbeatLongestSession) return false;
    if (elapsed > integerText(duration)) return false;
    if (now - QNSettingData::getLastSuccessFetchTime() <= QNSettingData::getHeartbeatTimeInterval()) return false;
    if (QNSettingData::getR2SessionID().empty()) return false;
    // A session being ended keeps nothing alive: its stop is owed or on its
    // way, and a heartbeat would tell the maker it still runs.
    std::optional<QNCarrierSession::Record> session = owner.session().current();
    return !(session && session->stopping());
}

std::shared_ptr<QNHeartbeatProtocol> heartbeatRequest(const connection::CarrierSessionOwner& owner) {
    auto request = std::make_shared<QNHeartbeatProtocol>(owner.reportSessionId());
    // Nobody listens for the callbacks: the reply is the returned body.
    request->setUserInfo(platform::Json{{"RequestType", "heartbeat"}});
    return request;
}

void clearLentAccount(connection::CarrierSessionOwner& owner) { owner.clearGrant(std::nullopt, false); }

// A lent session whose time is up, or whose logout was left unfinished, is
// logged out here too, as its owner says: the connection screen runs its
// logout, so that it shows the outcome.
void endLentSessionIfDue(const connection::CarrierSessionOwner& owner) {
    using EndNow = connection::CarrierSessionOwner::EndNow;
    const EndNow now = owner.endNowHere();
    if (now == EndNow::None || now == EndNow::Running) return;
    auto delegate = QNAppDelegate::getMainAppDelegate();
    auto tabs = delegate ? delegate->getMainTabViewController() : nullptr;
    if (!tabs || tabs->viewControllers().empty()) return;
    if (auto screen = std::dynamic_pointer_cast<QNNewMainViewController>(tabs->viewControllers().front())) {
        screen->logins().sessionEnd().endIfDue();
    }
}

}  // namespace

void QNAppDelegateImpl::performFetch(platform::ui::Application&, std::function<void(BackgroundFetchResult)> completion) {
    QNCommon::addLog("###########   Background Fetch start ###########");
    // The heartbeat waits for the server (up to three exchanges); the main
    // loop goes on meanwhile, and the expiry check and the completion follow
    // it there, in that order.
    // The loop is held until the hand-back is done: it must not go away
    // while the worker still posts to it.
    // The delegate (and the session's owner with it) is held until then.
    auto self = std::static_pointer_cast<QNAppDelegateImpl>(shared_from_this());
    platform::Dispatch::global([loop = platform::MainLoop::mainShared(), self = std::move(self),
                                completion = std::move(completion)]() mutable {
        self->startHearbeatProtocol();
        loop->post([self = std::move(self), completion = std::move(completion)] {
            self->sessionOwner_->deliverOwedStops();
            endLentSessionIfDue(*self->sessionOwner_);
            self->checkThinkPackageExpireTime();
            completion(BackgroundFetchResult::NoData);
            QNCommon::addLog("###########   Background Fetch end ###########");
        });
    });
}

void QNAppDelegateImpl::startHearbeatProtocol() {
    const int64_t now = QNSettingData::getCurTime();
    const int64_t elapsed = now - QNSettingData::getStartTime();
    if (!heartbeatDue(*sessionOwner_, now, elapsed)) return;

    QNCommon::addLog("[QNNewMainViewController][startHearbeatProtocol] start....");
    auto request = heartbeatRequest(*sessionOwner_);
    std::optional<std::string> body = request->startSyncRequest(true);
    if (!body) {
        request->changeHostToBak();
        body = request->startSyncRequest(true);
        if (!body) return;
    }
    QNSettingData::saveLastSuccessFetchTime();

    const platform::Json reply = platform::parseJson(*body).value_or(platform::Json());
    if (!reply.is_object() || !reply.contains("code")) {
        request->changeHostToBak();
        request->startSyncRequest(true);
        return;
    }
    if (core::reply::integerOf(reply, "code").value_or(0) != 100) {
        clearLentAccount(*sessionOwner_);
        return;
    }
    if (std::optional<std::string> interval = core::reply::textOf(reply, "heartbeatTimeInterval"); interval && !interval->empty()) {
        QNSettingData::saveHeartbeatTimeInterval(static_cast<int32_t>(integerText(*interval)));
    }
    // A duration the reply leaves out counts as none left.
    // The server's word on the session's length moves its end, with the
    // lent account's; the account data's time-out below does not end the
    // session.
    const std::string duration = core::reply::textOf(reply, "duration").value_or("0");
    const std::string totalDuration = core::reply::textOf(reply, "totalDuration").value_or("0");
    // The lent account's grant once moved decides whether it stays saved,
    // and for how long: written with the durations.
    const int64_t minutes = core::settings::parseInt64(QNCarrierSession::grantedTextAfter(duration)).value_or(0) / 60;
    const bool keeps = minutes >= 6 && elapsed <= minutes * 60 - 300;
    sessionOwner_->moveDurations(integerText(duration), integerText(totalDuration), duration, totalDuration,
                                 keeps ? std::optional<int64_t>(std::min(elapsed / 60 + 10, minutes - 5)) : std::nullopt);
    if (!keeps) clearLentAccount(*sessionOwner_);
}

void QNAppDelegateImpl::checkThinkPackageExpireTime() {
    const int64_t now = connection::nowMs();
    // The carriers that sell packages watch their expiry.
    const core::Carrier* carrier = core::carrierFor(QNWifiUtil::getNetSSIDType());
    if (!carrier || !carrier->expiryKey) return;
    const char* key = carrier->expiryKey;
    const char* word = carrier->name;
    const std::optional<std::string> expiry = connection::packageKey(key);
    if (!expiry || expiry->empty()) return;
    QNCommon::addLog(std::string(word) + "后台自动下线检查");
    if (integerText(*expiry) < now) {
        QNCommon::addLog(std::string(word) + "后台自动下线开始");
        QNNetCheckHandler(sessionOwner_).doAsyLogoutWifi();
        // Emptied once the logout has started: one expiry, one logout.
        connection::setPackageKey(key, "");
        connection::setPackageKey(connection::kPackageAutoLogout, connection::kPackageAutoLogout);
    }
}
