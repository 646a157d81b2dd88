#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/Json.h"

class QNCountBean;

// What differs between the hotspots the connection screen logs in to, one
// record per network kind, and the steps the carriers' logins share. The
// screen asks the record of the network it is on instead of branching on
// the kind.
namespace connection {

// The screen's operations a carrier's login and logout start, named as the
// screen names them. Main loop.
class LoginTarget {
public:
    virtual ~LoginTarget() = default;

    virtual void loginChinaNetWifi() = 0;
    virtual void loginCMCCWithPackage() = 0;
    virtual void loginCMCCWifiWithCountBeanStep(const std::shared_ptr<QNCountBean>& account, int step) = 0;
    virtual void loginQuorelWiFi() = 0;
    virtual void CMCCStopR2Protocol(bool isUserStop) = 0;
    virtual void ChinaNetStopR2Protocol(bool isUserStop) = 0;
    virtual void logoutCMCCWifiStopSuccess(bool logoutSuccess, bool stopSuccess) = 0;
    virtual void logoutChinaNetWifiStopSuccess(bool logoutSuccess, bool stopSuccess) = 0;
    virtual void logoutQuorelWiFi() = 0;
    // Nothing to do: the overlay goes and the button can be pressed again.
    virtual void endWithoutAction() = 0;
    virtual void goLoginViewController() = 0;
    // The timer at the end of a lent session.
    virtual void armSessionEnd() = 0;
};

// How a logout begins: with the stop report to the maker's server, whose
// reply leads to the portal logout, or at the portal at once.
enum class LogoutStart { StopReport, Portal };

struct Carrier {
    int kind;           // QN_NET_KIND_*
    const char* name;   // "CMCC", "ChinaNet", "QuorelWiFi": the session's type and the analytics word
    const char* word;   // the word of its package cards; nothing on the own hotspot
    const char* expiryKey;       // the raw key of its package's expiry; nothing on the own hotspot
    const char* connectedImage;  // the icon of a session on it
    // The network type of its probe operation (0 China Mobile, 1 China
    // Telecom); -1 where the own hotspot's probe serves.
    int probe;
    // The lent account saved for its next login, and whether the session
    // on it runs on one; nothing on the own hotspot.
    std::shared_ptr<QNCountBean> (*lentAccount)();
    bool (*onLentAccount)();
    // The status after the probe before a login failed with result ("1" to
    // "3"); packageLogin: the login of a purchased package.
    int32_t (*probeErrorStatus)(const std::string& result, bool packageLogin);
    // Starts its login on the screen, or says why there is none.
    void (*login)(LoginTarget& target);
    // How its logout begins: asked for by the user, or on its own (a lent
    // session's end, an expired package, the background handler).
    LogoutStart (*logoutStart)(bool userAsked);
    void (*stopReport)(LoginTarget& target, bool userStop);
    void (*portalLogout)(LoginTarget& target);
    // The same two without the screen; nothing where the background has no
    // logout for it.
    void (*backgroundStopReport)();
    void (*backgroundPortalLogout)();
};

// The record of a network kind; nothing off the known hotspots.
const Carrier* carrierFor(int kind);
// The record of the network the device is on.
const Carrier* currentCarrier();

// Starts the logout of the session on carrier; userAsked: the user pressed
// the button (a package's expiry is then forgotten with it).
void startLogout(const Carrier& carrier, LoginTarget& target, bool userAsked);

// The status after a China Mobile probe error: 7 on a China Mobile SSID,
// else 1; "3" (no login address) gives 7 on any SSID in the lent-account
// login.
int32_t cmccProbeErrorStatus(const std::string& result, bool packageLogin);

// A portal login's outcome: the engine's number and, where the next grant
// request is to send it, the engine's result record.
struct PortalLogin {
    int r = -1;
    std::optional<platform::Json> record;
};

// The record of an engine's result the next grant request sends.
platform::Json engineResultRecord(const std::optional<std::string>& code, const std::optional<std::string>& msg,
                                  const std::optional<std::string>& wlanHost,
                                  const std::optional<std::string>& packageInfo);

// The China Mobile portal login, off the main loop: the engine chosen by
// the login address's host, one more try after 1 s unless the portal's
// code rules it out. failLine and retryLine are the flow's log lines. The
// engine's own copy of the result is emptied.
PortalLogin cmccPortalLogin(const std::string& loginUrl, const std::string& username, const std::string& password,
                            const char* failLine, const char* retryLine);
// The China Telecom portal login, off the main loop, one attempt; through
// the frame page for the provinces whose portals want it. A lent account's
// result is kept for the next grant request.
PortalLogin chinaNetPortalLogin(const std::string& loginUrl, const std::string& username, const std::string& password,
                                bool withR2, bool framePortal);
// Whether the portal's code allows one more try.
bool portalAllowsRetry(const std::optional<std::string>& code);

// How a session that has just logged in is kept.
enum class SessionKind {
    Lent,     // a lent account: its own record, which a login within its grant keeps
    Package,  // a purchased package: any lent session recorded is over
    Own,      // the maker's own hotspot
};

// The bookkeeping after a portal login: the logged-in mark, the session and
// its clock, then whatever the flow does next (its start report), then the
// log goes and, on a carrier, the rating weight rises.
void onLoggedIn(const Carrier& carrier, SessionKind session, LoginTarget& target,
                const std::function<void()>& next = {});

// A lent account's grant, less a margin, is how long it is saved here;
// logLine, with the seconds, says so.
void saveLentTimeOut(const char* logLine);

}  // namespace connection
