#include "connection/PortalLogouts.h"

#include <atomic>
#include <optional>
#include <string>

#include "connection/CarrierSessionOwner.h"
#include "core/Carrier.h"
#include "connection/ConnectionHelpers.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/ui/Hud.h"
#include "platform/loop/ThreadPool.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "portal/CmccEngines.h"
#include "portal/PortalCore.h"
#include "portal/PortalTransport.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNChinaNetProtocol.h"
#include "portal/QNCMCCWisprParam.h"

namespace connection {

namespace {

std::atomic<int> gInFlight{0};

// Whether the China Mobile portal asks the device for a login (its probe
// finds a login address), off the main loop.
bool portalAsksForLogin() {
    const std::string result = QNCMCCProtocol::isNetworkAuthentication();
    return result != "0" && !portal::ProbeAnswer::read(result).isFailure();
}

// Runs work on the shared pool, then done with its result on the main loop.
template <class T>
void offMain(std::function<T()> work, std::function<void(T)> done) {
    ++gInFlight;
    // The loop is held until the hand-back is posted: it must not go away
    // while the worker still posts to it.
    platform::Dispatch::global([loop = platform::MainLoop::mainShared(), work = std::move(work),
                                done = std::move(done)]() mutable {
        T result = work();
        loop->post([done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
            --gInFlight;
        });
    });
}

void ended(const LogoutTarget& target) { target.owner->logoutEnded(); }

void failed(const char* network, const LogoutTarget& target, const std::string& host,
            const std::optional<platform::HttpError>& error) {
    platform::ui::Hud::dismiss();
    showLocalizedAlert("QNShutdownFailed");
    if (target.enableButton) target.enableButton(true);
    portal::recordFailure(network, portal::OpCode::LogoutFailed, host, error);
    QNCommon::mobClickEventAttributes("ios_monitor_endline_fail", locationAttributes(network, host));
}

// What the logouts do with the portal's answer, on the main loop.
// closing: the id of the session closed, whose lent account alone the
// logout clears.
void chinaNetLogoutAnswered(const char* network, const PortalLogoutLines& lines, const LogoutTarget& target,
                            const std::string& host, const portal::ChinaNetLogoutResult& result,
                            const std::optional<std::string>& closing);
void cmccLogoutAnswered(const char* network, bool stopSuccess, bool alertEverySession, const LogoutTarget& target,
                        const std::string& host, int r, const std::optional<std::string>& closing);

}  // namespace

int portalLogoutsInFlight() { return gInFlight.load(); }

void logoutByAddress(const core::Carrier& carrier, bool stopHeard, std::optional<int64_t> logoutFailTime,
                     const PortalLogoutLines& lines, const LogoutTarget& target) {
    const char* network = carrier.name;
    target.owner->stopExchangeEnded(network, stopHeard, logoutFailTime);
    // Read again as the portal's reply was (an earlier build kept what the
    // reply wrote), relative to the portal address the session's login
    // posted to: the page it came from is not kept.
    using Logout = QNCarrierSession::PortalLogout;
    const std::optional<platform::Json> kept =
        Logout::onFile(Logout::Kind::Address, QNCarrierSession::loginUrlOnFile(network)).value();
    const std::string url = kept ? kept->get<std::string>() : std::string();
    QNCommon::addLog(platform::formatText(lines.start, url));
    const std::string host = portal::hostOf(url).value_or("");

    if (url.empty()) {
        // No login kept an address: there is nowhere to log out, and the
        // session is not known to be over.
        QNCommon::addLog("[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线失败,没有下线地址");
        // Nothing here can close it; its stop went out on the way here.
        target.owner->finish(network);
        failed(network, target, host, std::nullopt);
        ended(target);
        return;
    }

    offMain<portal::ChinaNetLogoutResult>([url] { return QNChinaNetProtocol::logout(url, portal::PortalTransport::system()); },
                          [network, lines, target, host, closing = target.owner->closingSessionId(network)](portal::ChinaNetLogoutResult result) {
                              chinaNetLogoutAnswered(network, lines, target, host, result, closing);
                              ended(target);
                          });
}

namespace {

void chinaNetLogoutAnswered(const char* network, const PortalLogoutLines& lines, const LogoutTarget& target,
                            const std::string& host, const portal::ChinaNetLogoutResult& result,
                            const std::optional<std::string>& closing) {
    if (result.error) {
        QNCommon::addLog(platform::formatText("[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线失败,Http请求Error:%@",
                                              portal::describe(*result.error)));
        failed(network, target, host, result.error);
        return;
    }

    QNCommon::addLog(lines.replyStart);
    QNCommon::addLog(result.page);
    QNCommon::addLog(lines.replyEnd);

    // A portal that had let the device go already ended the session as a
    // logout does: shown as ended, not as a logout that failed.
    if (result.loggedOut() || result.alreadyOffline()) {
        QNCommon::addLog(result.loggedOut() ? "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线成功"
                                            : "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，会话已在门户结束");
        platform::ui::Hud::dismiss();
        showLocalizedAlert("QNShutdownSuccess");
        if (target.loggedOut) target.loggedOut();
        // The portal let the device go: the session is over, its logout
        // address spent with it, and the lent account of the session closed
        // goes. A failed logout keeps them, and the next check tries again.
        target.owner->sessionLoggedOut(network, {QNCarrierSession::kLogoutUrl},
                                       QNCarrierSession::GrantClear{closing, std::nullopt, false});
        QNCommon::deleteLogFile();
        if (result.loggedOut()) {
            QNCommon::mobClickEventAttributes("ios_monitor_endline_success", locationAttributes(network, host));
        }
    } else {
        const bool worthRecording = result.worthRecording();
        if (worthRecording) portal::recordFailure(network, result.code, host);
        QNCommon::addLog("[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线失败");
        QNCommon::addLog(platform::formatText("[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线失败,code:%@, replyMessage:%@",
                                              result.code, result.replyMessage));
        platform::ui::Hud::dismiss();
        showLocalizedAlert("QNShutdownFailed");
        if (worthRecording) {
            QNCommon::mobClickEventAttributes("ios_monitor_endline_fail", locationAttributes(network, host));
        }
    }
    if (target.enableButton) target.enableButton(true);
}

}  // namespace

void logoutByForm(const core::Carrier& carrier, bool stopSuccess, bool alertEverySession, const LogoutTarget& target) {
    const char* network = carrier.name;
    // A stop the server did not take: the next grant request tells it when
    // the session ended.
    const int64_t t = QNSettingData::getCurTime();
    target.owner->stopExchangeEnded(network, stopSuccess, stopSuccess ? std::nullopt : std::optional<int64_t>(t));
    QNCommon::addLog("开始CMCC下线");
    QNCommon::addLog("[QNNewMainViewController][logoutCMCCWifi]CMCC认证，R2 logout 开始");
    if (!stopSuccess) {
        QNCommon::addLog(platform::formatText("[QNNewMainViewController][logoutCMCCWifi]CMCC认证，R2 logout 失败，保存下线时间[%lld]", t));
    }

    // The engine is chosen by the host of the saved form, as the login chose
    // it by the login address's.
    std::string action;
    if (std::optional<platform::Json> form = QNCMCCWisprParam::getCMCCLoginParam()) action = portal::textField(*form, "action");
    const std::string host = portal::hostOf(action).value_or("");
    if (host.empty()) {
        // Without the portal's logout form there is nothing to post: the
        // session cannot be closed from here, and the user is told so. The
        // portal still lets the device through, so the session is not
        // dropped: it stays online with its button, its stop has gone out
        // on the way here, and it is over once the portal lets the device
        // go (its own time-out, or a new login that takes its place). The
        // lent account is spent with the stop.
        QNCommon::addLog("[QNNewMainViewController][logoutCMCCWifi]CMCC认证，没有可用的下线表单，无法下线");
        platform::ui::Hud::dismiss();
        showLocalizedAlert("QNLogoutFormLost");
        QNCommon::mobClickEventAttributes("ios_monitor_endline_fail", locationAttributes(network, host));
        target.owner->clearGrant(target.owner->closingSessionId(network), true);
        if (target.enableButton) target.enableButton(true);
        ended(target);
        return;
    }
    const portal::CmccEngine engine = portal::cmccEngineForHost(host);
    auto loginOut = [engine] { return portal::cmccLogout(engine); };
    offMain<int>(
        [loginOut] {
            int r = loginOut();
            if (r == QNCMCCBase::kLogoutFailed) {
                QNCommon::addLog("[QNNewMainViewController][logoutCMCCWifi]CMCC认证，R2 logout 失败，开始重试");
                if (platform::ThreadPool::pauseUnlessStopped(1.0)) r = loginOut();
            }
            if (r == QNCMCCBase::kLogoutFailed && !platform::ThreadPool::stopRequested() && portalAsksForLogin()) {
                // Refused, and the portal asks for a login all the same: it
                // had let the device go before the logout came (a portal
                // whose answer does not say so), and the session is over.
                QNCommon::addLog("[QNNewMainViewController][logoutCMCCWifi]CMCC认证，门户已要求重新认证，会话已结束");
                r = QNCMCCBase::kAlreadyOffline;
            }
            return r;
        },
        [network, stopSuccess, alertEverySession, target, host, closing = target.owner->closingSessionId(network)](int r) {
            cmccLogoutAnswered(network, stopSuccess, alertEverySession, target, host, r, closing);
            ended(target);
        });
}

namespace {

void cmccLogoutAnswered(const char* network, bool stopSuccess, bool alertEverySession, const LogoutTarget& target,
                        const std::string& host, int r, const std::optional<std::string>& closing) {
    // The session's lent account is spent whatever the portal answered; the
    // server has been told the session stopped. A newer grant saved since
    // is another session's.
    const QNCarrierSession::GrantClear spent{closing, std::nullopt, true};
    if (r == QNCMCCBase::kLoggedOut || r == QNCMCCBase::kAlreadyOffline) {
        // A portal that had let the device go already ended the session as
        // a logout does: shown as ended, not as a logout that failed.
        QNCommon::addLog(r == QNCMCCBase::kLoggedOut ? "[QNNewMainViewController][logoutCMCCWifi]CMCC认证，R2 logout 成功"
                                                     : "[QNNewMainViewController][logoutCMCCWifi]CMCC认证，会话已在门户结束");
        platform::ui::Hud::dismiss();
        showLocalizedAlert("QNShutdownSuccess");
        if (target.loggedOut) target.loggedOut();
        // The session ends with its account, in one write-out: a kill cannot
        // leave the spent account without the session it was spent on.
        target.owner->sessionLoggedOut(network, QNSettingData::cmccUserLoginDataKeys(), spent);
        QNCommon::deleteLogFile();
        if (r == QNCMCCBase::kLoggedOut) {
            QNCommon::mobClickEventAttributes("ios_monitor_endline_success", locationAttributes(network, host));
        }
    } else {
        QNCommon::addLog(platform::formatText("[QNNewMainViewController][logoutCMCCWifi]CMCC认证，R2 logout 失败,logoutResult[%ld]", r));
        platform::ui::Hud::dismiss();
        if (target.enableButton) target.enableButton(true);
        if (!stopSuccess) {
            showLocalizedAlert("QNGetOnLineR2LogoutFailedAndStopFailed");
        } else if (alertEverySession || target.owner->onLentSession(*core::carrierNamed(network))) {
            showLocalizedAlert("QNGetOnLineR2LogoutFailed");
        }
        QNCommon::mobClickEventAttributes("ios_monitor_endline_fail", locationAttributes(network, host));
        // The session itself is over only once the portal let the device
        // go: after a refusal its record stays, and the next check logs it
        // out again.
        target.owner->clearGrant(spent.closing, spent.spent);
    }
    if (target.enableButton) target.enableButton(true);
}

}  // namespace

}  // namespace connection
