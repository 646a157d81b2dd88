#include "connection/CarrierLogins.h"

#include <set>

#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "platform/l10n/Format.h"
#include "platform/loop/ThreadPool.h"
#include "platform/text/Strings.h"
#include "portal/CmccEngines.h"
#include "portal/QNChinaNetProtocol.h"
#include "wallet/QNPfsyncList.h"

namespace connection {

const CarrierSteps& stepsOf(const Carrier& carrier) {
    static const CarrierSteps* const rows[] = {&kCmccSteps, &kChinaNetSteps, &kOwnSteps};
    for (const CarrierSteps* row : rows) {
        if (row->kind == carrier.kind) return *row;
    }
    // Every record has its row (the record table's test holds them together).
    return kOwnSteps;
}

const Carrier& carrierOf(const CarrierSteps& steps) { return *carrierFor(steps.kind); }

void startLogout(const Carrier& carrier, CarrierTarget& target, bool userAsked) {
    const CarrierSteps& steps = stepsOf(carrier);
    if (steps.logoutStart(target.sessionOwner(), userAsked) == LogoutStart::StopReport) {
        if (std::optional<bool> userStop = target.sessionOwner().beginStop(carrier, userAsked)) {
            target.reports().stopReport(carrier, *userStop);
        } else {
            target.logoutAtPortal(carrier, true);
        }
        return;
    }
    target.logoutAtPortal(carrier, false);
    // The package is over.
    if (userAsked && carrier.expiryKey) setPackageKey(carrier.expiryKey, "");
}

platform::Json engineResultRecord(const std::optional<std::string>& code, const std::optional<std::string>& msg,
                                  const std::optional<std::string>& wlanHost,
                                  const std::optional<std::string>& packageInfo) {
    return platform::Json{{"opCode", code.value_or("")},
                          {"opReason", msg.value_or("")},
                          {"wlanHost", wlanHost.value_or("")},
                          {"packageInfo", packageInfo.value_or("")}};
}

bool portalAllowsRetry(const std::optional<std::string>& code) {
    // The portal's codes after which trying again cannot help.
    static const std::set<std::string> final{"1", "2", "3", "107", "108", "109", "110", "111"};
    return !code || final.count(*code) == 0;
}

PortalLogin cmccPortalLogin(const std::string& loginUrl, const std::string& username, const std::string& password,
                            const char* failLine, const char* retryLine) {
    portal::CmccLoginAttempt attempt(portal::cmccEngineForUrl(loginUrl));
    portal::CmccLoginResult result = attempt.login(loginUrl, username, password);
    if (result.code() != 0) {
        QNCommon::addLog(failLine);
        if (portalAllowsRetry(result.resultCode) && platform::ThreadPool::pauseUnlessStopped(1.0)) {
            QNCommon::addLog(retryLine);
            result = attempt.login(loginUrl, username, password);
        }
    }
    return {result.code(), engineResultRecord(result.resultCode, result.resultMsg, result.wlanHost, result.packageInfo),
            result.logout, result.heldLogout};
}

PortalLogin chinaNetPortalLogin(const std::string& loginUrl, const std::string& username, const std::string& password,
                                bool withR2, bool framePortal) {
    const portal::PortalTransport& transport = portal::PortalTransport::system();
    const portal::ChinaNetLoginResult result =
        framePortal ? QNChinaNetProtocol::loginThroughFrame(loginUrl, username, password, transport)
                    : QNChinaNetProtocol::login(loginUrl, username, password, transport);
    PortalLogin o;
    o.r = result.code;
    o.logout = result.logout;
    // A refusal's logout address, where its reply names one, is that of
    // the session the portal still holds should the refusal be of a repeat.
    if (o.r != 50) o.heldLogout = result.logout;
    if (withR2) {
        // This login's own reading: a login that never reached the portal's
        // reply records nothing, not what an earlier one read.
        o.record = o.r == 50 ? platform::Json{{"opCode", ""}}
                             : engineResultRecord(result.resultCode, result.resultMsg, result.wlanHost, std::nullopt);
    }
    return o;
}

void onLoggedIn(const Carrier& carrier, SessionKind session, LoginTarget& target,
                const std::optional<QNCarrierSession::PortalLogout>& logout, std::optional<int64_t> lentTimeOut,
                const std::function<void()>& next) {
    // The device's logged-in marks, the portal's logout and the lent
    // account's time-out go with the acceptance.
    switch (session) {
        case SessionKind::Lent:
            // A new grant starts the online clock; a login within the same
            // lent session keeps it.
            target.sessionOwner().lentLoginAccepted(carrier, logout, lentTimeOut);
            break;
        case SessionKind::Package:
            // A package session replaces whatever lent session was recorded
            // (the portal asked for a login, so it had let that one go), and
            // its clock starts now: the lent durations still stored are
            // another session's.
            target.sessionOwner().packageLoginAccepted(carrier, logout, lentTimeOut);
            break;
        case SessionKind::Own:
            target.sessionOwner().ownLoginAccepted(logout);
            break;
    }
    // The start report goes out before the session's end is armed: the
    // timer is the session's whatever the report, and the way online waits
    // for the report's reply.
    if (next) next();
    if (session == SessionKind::Lent) target.armSessionEnd();
    QNCommon::deleteLogFile();
    if (session != SessionKind::Own) QNSettingData::saveEvaluateWeight(1);
}

}  // namespace connection
