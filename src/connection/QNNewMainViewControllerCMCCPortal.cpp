// What both China Mobile logins (lent account, package) do alike at the
// portal: the engine the login address chooses, one retry, the saved result.

#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "platform/loop/Clock.h"
#include "platform/text/Strings.h"
#include "portal/PortalCore.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"

int32_t QNNewMainViewController::cmccProbeErrorStatus() const {
    const std::string ssid = QNCommon::getSSID();
    return ssid == "CMCC" || platform::equalsIgnoringCase(ssid, "CMCC-WEB") ? STATUS_CMCC_ERROR : STATUS_NO_WIFI;
}

int QNNewMainViewController::cmccPortalLogin(const std::string& loginUrl, const std::string& user,
                                             const std::string& password, const char* failLine, const char* retryLine) {
    const std::string host = portal::hostOf(loginUrl).value_or("");
    const bool jiangxi = QNCMCCBase::isJXPortalHost(host);
    auto login = jiangxi                            ? &QNCMCCJXProcotol::loginByFormUsernamePassword
                 : QNCMCCBase::isZJPortalHost(host) ? &QNCMCCZJProtocol::loginByFormUsernamePassword
                                                    : &QNCMCCProtocol::loginByFormUsernamePassword;
    int r = login(loginUrl, user, password);
    if (r != 0) {
        QNCommon::addLog(failLine);
        // Both are asked; after a Jiangxi login its own answer counts.
        bool retry = needRetry();
        const bool retryJX = needRetryJX();
        if (jiangxi) retry = retryJX;
        if (retry) {
            platform::Clock::current().sleepFor(1.0);
            QNCommon::addLog(retryLine);
            r = login(loginUrl, user, password);
        }
    }
    if (jiangxi) saveR2JXLoginResult();
    else saveR2LoginResult();
    return r;
}
