#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connection/StatusDetection.h"
#include "platform/text/Json.h"

class QNCountBean;
class QNPfsyncBean;
class QNPfsyncList;

// What differs between the hotspots the connection screen logs in to, one
// record per network kind, and the steps the carriers' logins share. The
// screen asks the record of the network it is on instead of branching on
// the kind.
namespace connection {

class CarrierSessionReports;

// A portal login's outcome: the engine's number and, where the next grant
// request is to send it, the engine's result record.
struct PortalLogin {
    int r = -1;
    std::optional<platform::Json> record;
};

// The operations a carrier's record starts for a login or a logout, named
// as the connection screen names them; its logins (SessionLogins) carry
// them out. Main loop.
class CarrierTarget {
public:
    virtual ~CarrierTarget() = default;

    virtual void loginChinaNetWifi() = 0;
    virtual void loginCMCCWithPackage() = 0;
    virtual void loginCMCCWifiWithCountBeanStep(const std::shared_ptr<QNCountBean>& account, int step) = 0;
    virtual void loginQuorelWiFi() = 0;
    // The session's reports: the start and stop reports go through them.
    virtual CarrierSessionReports& reports() = 0;
    virtual void logoutCMCCWifiStopSuccess(bool logoutSuccess, bool stopSuccess) = 0;
    virtual void logoutChinaNetWifiStopSuccess(bool logoutSuccess, bool stopSuccess) = 0;
    virtual void logoutQuorelWiFi() = 0;
    // Nothing to do: the overlay goes and the button can be pressed again.
    virtual void endWithoutAction() = 0;
    virtual void goLoginViewController() = 0;
};

// The screen's logins as the carriers' logins see them after their probe:
// the steps they start and what they show and keep. Main loop.
class LoginTarget : public CarrierTarget {
public:
    // The timer at the end of a lent session.
    virtual void armSessionEnd() = 0;
    virtual void startLoginCMCCWithPackage(const std::string& loginUrl) = 0;
    virtual void showSelectCartAndPass() = 0;
    virtual void doR2Logic() = 0;
    // The network the running login started on.
    virtual std::string loginNetwork() const = 0;

    // What came of the login, for the status to show.
    virtual void reportOutcome(const SessionOutcome& outcome) = 0;
    // The action button, at once.
    virtual void showButtonEnabled(bool enable) = 0;
    // Online after all: the status follows from the online check, and the
    // login stays busy until it is set.
    virtual void settleOnlineStatus(bool ofLogin) = 0;
    // Whether the device is still on the network the login started on.
    virtual bool onLoginNetwork() const = 0;
    // The login is over without a result: the status is checked afresh.
    virtual void giveUpLogin() = 0;
    // The package card chosen for the session; the login may set or drop it.
    virtual std::shared_ptr<QNPfsyncBean>& selectedCard() = 0;
    virtual void dropUnusableSelectedCard(const char* word) = 0;
    // The package list as it is now, kept for the card sheet.
    virtual std::shared_ptr<QNPfsyncList> keepCardList() = 0;
    // The next step of the login: work runs off the main loop (it touches
    // no view and writes no setting) and the step it returns then runs on
    // the main loop, while the logins exist. The login stays busy until
    // that step has ended.
    using Step = std::function<void(LoginTarget&)>;
    virtual void stepOffMain(std::function<Step()> work) = 0;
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
    void (*login)(CarrierTarget& target);
    // How its logout begins: asked for by the user, or on its own (a lent
    // session's end, an expired package, the background handler).
    LogoutStart (*logoutStart)(bool userAsked);
    void (*stopReport)(CarrierTarget& target, bool userStop);
    void (*portalLogout)(CarrierTarget& target);
    // The portal logout of a lent session whose stop report needs no
    // sending now (it went out before, or the session's start never did).
    void (*portalLogoutStopped)(CarrierTarget& target);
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
void startLogout(const Carrier& carrier, CarrierTarget& target, bool userAsked);

// The status after a China Mobile probe error: 7 on a China Mobile SSID,
// else 1; "3" (no login address) gives 7 on any SSID in the lent-account
// login.
int32_t cmccProbeErrorStatus(const std::string& result, bool packageLogin);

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
// logLine, with the number, says so.
void saveLentTimeOut(const char* logLine);

// ---- The logins after their probe ----

// A portal login (login) as the next step of a login: then, on the main
// loop, the engine's result record, where there is one, is saved for the
// next grant request and done gets the engine's code.
void loginAtPortal(LoginTarget& target, std::function<PortalLogin()> login, std::function<void(LoginTarget&, int)> done);

// The probe before a carrier login, when it leaves nothing to log in to:
// "0" (online: the status follows from there) or "1" to "3" (the
// carrier's failed probe, of a package login when packageLogin; the
// overlay goes, the alert). True when the login ends here. lines: the
// online line, then one per failure.
bool loginEndsAtProbe(LoginTarget& target, const std::string& result, const char* const (&lines)[4],
                      const Carrier& carrier, bool packageLogin);
// China Mobile with a lent account, the probe's result at hand.
void cmccLentLoginAfterProbe(LoginTarget& target, const std::string& result,
                             const std::shared_ptr<QNCountBean>& account);
// China Mobile with a package card: after the probe, and the login at the
// portal's address (the card chosen, or the sheet to choose one).
void cmccPackageLoginAfterProbe(LoginTarget& target, const std::string& result);
void cmccPackageLogin(LoginTarget& target, const std::string& loginUrl);
// China Telecom with a package card or a lent account, after the probe.
void chinaNetLoginAfterProbe(LoginTarget& target, const std::string& result);
// The maker's own hotspot, after its probe.
void ownLoginAfterProbe(LoginTarget& target, const std::string& probe);

}  // namespace connection
