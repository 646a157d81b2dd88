#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "connection/CarrierSteps.h"
#include "connection/PortalLogouts.h"
#include "connection/StatusDetection.h"
#include "core/Carrier.h"
#include "core/QNCarrierSession.h"
#include "platform/text/Json.h"

class QNCountBean;
class QNPfsyncBean;
class QNPfsyncList;
class UserInfoModel;

// The login and logout steps of the hotspots the connection screen logs in
// to, one row per carrier record (core/Carrier.h), and the steps the
// carriers' logins share. The screen asks the row of the network it is on
// instead of branching on the kind.
namespace connection {

class CarrierSessionOwner;
class CarrierSessionReports;

// A portal login's outcome: the engine's number, where the next grant
// request is to send it the engine's result record, and the logout the
// portal's answer left (the session keeps it with the outcome).
struct PortalLogin {
    int r = -1;
    std::optional<platform::Json> record;
    std::optional<QNCarrierSession::PortalLogout> logout;
    // A refusal's logout of the session the portal still holds for the
    // device, should the refusal be of a repeat login: read from the page
    // the portal served (the login form posted back, a refusal page's own
    // logout form, a refusal's logout address). Nothing where it offers none.
    std::optional<QNCarrierSession::PortalLogout> heldLogout;
};

// What a portal's answer to a login leaves of a session of this login.
enum class PortalAnswer {
    Accepted,  // the portal accepted the post
    // The post repeated one whose outcome was unknown (the probe found the
    // device let through already), and the portal refused it as a repeat:
    // it still holds the session the first post opened. Held: its answer
    // offers that session's logout (PortalLogin::heldLogout), and the
    // session is kept as an accepted one; Unclosable: it offers none, and
    // nothing here could close that session.
    Held,
    Unclosable,
    Refused,  // no session of this login
};
// The logout the session of an accepted or held answer keeps.
const std::optional<QNCarrierSession::PortalLogout>& sessionLogoutOf(const PortalLogin& login, PortalAnswer answer);
// The answer a login's flow goes on with: Accepted, Held (logged under
// tag) or Refused. accepted: the engine's verdict; refused: the portal
// answered the post and did not accept it (not a post that never reached
// it, nor one refused here for the province or host); repeated: the post
// repeats one whose outcome was unknown. An Unclosable one ends the login here, and nothing is
// returned: that session is not taken for this application's, the post's
// record goes (no start went out for it), and the screen says the internet
// is reachable, with nothing to log in to.
std::optional<PortalAnswer> sessionAnswer(LoginTarget& target, const PortalLogin& login, bool accepted, bool refused,
                                          bool repeated, const char* tag);

class LoginTarget;

// The record of a carrier: the same one every layer reads.
using core::Carrier;
using core::carrierFor;
using core::currentCarrier;

// The operations a carrier's steps start for a login or a logout on the
// connection screen; its logins (SessionLogins) carry them out. Main loop.
class CarrierTarget {
public:
    virtual ~CarrierTarget() = default;

    // A step of a login with a probe's result, on the main loop.
    using ProbeStep = std::function<void(LoginTarget&, const std::string& result)>;
    // A login: carrier's probe operation on the probe queue, then next.
    virtual void loginAfterProbe(const Carrier& carrier, ProbeStep next) = 0;
    // A login: check (a portal's own probe) on the shared pool, then next.
    virtual void loginAfterCheck(std::function<std::string()> check, ProbeStep next) = 0;
    // The session's reports: the start and stop reports go through them.
    virtual CarrierSessionReports& reports() = 0;
    // The owner of the session the login or logout is for.
    virtual CarrierSessionOwner& sessionOwner() = 0;
    // carrier's portal logout, with no stop report to wait for; stopSent:
    // the stop went out before.
    virtual void logoutAtPortal(const Carrier& carrier, bool stopSent) = 0;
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
    // Where a portal logout shows its outcome.
    virtual LogoutTarget logoutTarget() = 0;
    // The own hotspot's logout.
    virtual void logoutQuorelWiFi() = 0;
};

// Starts the logout of the session on carrier; userAsked: the user pressed
// the button (a package's expiry is then forgotten with it).
void startLogout(const Carrier& carrier, CarrierTarget& target, bool userAsked);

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
// logout: what the portal's answer left for the session's logout, and
// lentTimeOut: how long (minutes) the lent account stays saved
// (CarrierSessionOwner::lentAccountTimeOut), both kept with the acceptance.
void onLoggedIn(const Carrier& carrier, SessionKind session, LoginTarget& target,
                const std::optional<QNCarrierSession::PortalLogout>& logout, std::optional<int64_t> lentTimeOut,
                const std::function<void()>& next = {});


// ---- The logins after their probe ----

// A portal login (login) as the next step of a login: then, on the main
// loop, the engine's result record, where there is one, is saved for the
// next grant request and done gets the outcome.
void loginAtPortal(LoginTarget& target, std::function<PortalLogin()> login,
                   std::function<void(LoginTarget&, const PortalLogin&)> done);

// The probe before a carrier login, when it leaves nothing to log in to:
// "0" (online: the status follows from there) or "1" to "3" (the
// carrier's failed probe, of a package login when packageLogin; the
// overlay goes, the alert). True when the login ends here. lines: the
// online line, then one per failure.
bool loginEndsAtProbe(LoginTarget& target, const std::string& result, const char* const (&lines)[4],
                      const Carrier& carrier, bool packageLogin);
// ---- What the carriers' logins share ----

// The overlay of a login under way.
void showLoggingIn();
// A package card's trade id, as the start report sends it; nothing without one.
std::string tradeIdOf(const std::shared_ptr<QNPfsyncBean>& card);
// The account of a package card goes to the login holder.
void takeCardAccount(UserInfoModel& info, const QNPfsyncBean& card);

enum class CardChoice {
    Kept,   // the card selected before, still usable
    Taken,  // the only usable one
    Sheet,  // several: the user chooses on the sheet, which logs in again
    None,
};
// The package card a login on carrier uses. A card taken has its expiry
// watched and its id in packageId; lines: several cards, one card.
CardChoice chooseCard(LoginTarget& target, const Carrier& carrier, bool verbose, const char* const (&lines)[2],
                      std::string& packageId);
// Whether the device left the network the attempt started on, which leaves
// its outcome unknown (the login then gives up); tag opens the log line.
bool attemptOutcomeUnknown(LoginTarget& target, const char* tag);
// The attributes of a package login's events: the location's and the package.
std::map<std::string, std::string> withPackageId(std::map<std::string, std::string> attributes,
                                                 const std::string& packageId);

// The maker's own hotspot, after its probe.
void ownLoginAfterProbe(LoginTarget& target, const std::string& probe);

}  // namespace connection
