#include "connection/LentSessionEnd.h"

#include <algorithm>
#include <string>

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/SessionLogins.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/ui/Application.h"
#include "portal/PortalCore.h"
#include "portal/ProbeReply.h"

using platform::formatText;
using Outcome = connection::SessionOutcome::Kind;

namespace connection {

CarrierSessionOwner& LentSessionEnd::owner() { return logins_.sessionOwner(); }

namespace {

constexpr const char* kLog = "[QNNewMainViewController]";

std::string sessionIdOf(const std::optional<QNCarrierSession::Record>& session) {
    return session ? session->sessionId : std::string();
}

bool isStopping(const std::optional<QNCarrierSession::Record>& session) {
    return session && session->stopping();
}

}  // namespace

bool LentSessionEnd::endIfDue() {
    switch (owner().endNowHere()) {
        case CarrierSessionOwner::EndNow::None:
            return false;
        case CarrierSessionOwner::EndNow::Running:
            // A logout begun in this process goes on by itself.
            return true;
        case CarrierSessionOwner::EndNow::Resume:
            // Its stop and logout go on at once: a session being ended is not
            // shown online with a 下线 to press meanwhile.
            QNCommon::addLog(formatText("%@R2会话下线未完成[%@]，继续下线", kLog, sessionIdOf(owner().session().current())));
            logins_.resumeLogout();
            return true;
        case CarrierSessionOwner::EndNow::Due:
            if (logins_.startTimedLogout()) {
                QNCommon::addLog(formatText("%@R2时长已用完[%@]，自动下线", kLog, sessionIdOf(owner().session().current())));
            }
            return true;
    }
    return false;
}

void LentSessionEnd::resume() {
    const Carrier* carrier = currentCarrier();
    if (!carrier || !carrier->lentAccount || !owner().loggedIn()) return;
    std::optional<QNCarrierSession::Record> session = owner().sessionOn(*carrier);
    if (!session || session->phase != QNCarrierSession::Phase::Accepted) return;
    QNCommon::addLog(formatText("%@R2会话的start尚未发送[%@]，补发", kLog, session->sessionId));
    if (owner().claimStartReport(*carrier) != CarrierSessionOwner::StartReport::Send) return;
    logins_.reports().startReport(*carrier);
}

void LentSessionEnd::arm() {
    timer_.cancel();
    const bool stopping = isStopping(owner().session().current());
    std::optional<int64_t> end = owner().session().endTime();
    if (!end && !stopping) return;
    auto& loop = platform::MainLoop::main();
    // A logout under way from before goes on at once.
    const double wait = stopping ? 0.0 : std::max(0.0, static_cast<double>(*end) - loop.clock().now());
    std::weak_ptr<LentSessionEnd> weak = weak_from_this();
    timer_ = loop.postAfter(wait, [weak] {
        if (auto s = weak.lock()) s->timerFired();
    });
}

void LentSessionEnd::timerFired() {
    // In the background the application does not run; the background fetch
    // and becoming active ask the record then.
    if (platform::ui::Application::shared().state() != platform::ui::ApplicationState::Active) return;
    if (owner().session().hasEnded() || isStopping(owner().session().current())) {
        endIfDue();
    } else {
        arm();  // the end has moved meanwhile
    }
}

void LentSessionEnd::recheck(const Carrier& carrier) {
    recheckWithProbe(carrier.probe, stepsOf(carrier).recheckMarker);
}

void LentSessionEnd::recheckWithProbe(int networkType, const char* marker) {
    std::weak_ptr<LentSessionEnd> weak = weak_from_this();
    screen_.statusDetection().recheckWithProbe(networkType, [weak, marker](const std::string& result) {
        auto s = weak.lock();
        if (!s) return;
        StatusDetection& detection = s->screen_.statusDetection();
        if (result == "0") {
            detection.report(Outcome::LoggedIn);
            s->screen_.checkNetworkConnected();
            s->endIfDue();
        } else if (!portal::ProbeAnswer::read(result).isFailure()) {
            if (isStopping(s->owner().session().current())) {
                // The portal let the device go while its logout was under
                // way: the session is over, and nothing logs in again.
                if (const Carrier* carrier = currentCarrier()) s->owner().sessionLetGo(*carrier);
                s->owner().marksCleared();
                detection.report(Outcome::LoggedOut);
                return;
            }
            // The portal intercepts again: the session is gone.
            QNCommon::addLog(marker);
            detection.report(Outcome::LoggedOut);
            s->logins_.scheduleAsyLogin(0.1);
        }
    });
}


}  // namespace connection
