#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Carrier.h"
#include "core/QNCarrierSession.h"

// What the connection screen, the carriers' flows and the background
// handlers ask of the lent carrier session's record (QNCarrierSession)
// before they act, so that each report goes out once per transition: no
// start report for a login its portal did not accept or whose start went
// out already, a stop report for every start, and the record kept until the
// portal has let the device go. Main loop.
namespace connection {

using core::Carrier;

// The recorded session when it is the given carrier's; nothing otherwise.
std::optional<QNCarrierSession::Record> sessionOn(const Carrier& carrier);

// The session id the session's reports go under: the record's, which
// outlives a newer grant, else the grant's.
std::string reportSessionId();

// The account of the grant is about to be posted to the portal at
// loginUrl, from network. A session the record held until now (another
// grant's) was let go by the portal, which asks for a login: its stop
// report goes out if owed, and the record becomes this attempt's.
void postingLentAccount(const Carrier& carrier, const std::string& network, const std::string& loginUrl);

// A package card's account is about to be posted to the portal at
// loginUrl, from network. Its record has no session id: killed before the
// portal's answer, the relaunch posts the card again (a portal that holds
// the device answers with its success page and logout address). A lent
// session the record held until now was let go by the portal, as above.
void postingPackage(const Carrier& carrier, const std::string& network, const std::string& loginUrl);

// The portal accepted a package card's login: a lent session the record
// held until now was let go by the portal (its stop goes out if owed), and
// the package's clock starts now.
void packageLoginAccepted(const Carrier& carrier);

// Whether the carrier's session runs on a lent account: its record says so;
// without one, the carrier's mark of its last login.
bool onLentSession(const Carrier& carrier);

// The portal accepted the lent account's login: the session starts, or
// goes on when it is a login again within it. The attempt is the one
// posted, with the session id and durations gathered when it was; a login
// with no post on record (a portal found holding the device) takes the
// saved grant's.
void lentLoginAccepted(const Carrier& carrier);

// The portal address to post the saved lent account to again when the
// login's probe finds the device already let through: the last post's
// outcome on this network is unknown (the process ended, or the reply never
// came), and a portal that holds the device answers the post with its
// success page and logout form. Nothing when there is no such post.
std::optional<std::string> unansweredPostOn(const Carrier& carrier, const std::string& network);

// The session's start report is to go out now: true once, for the first
// accepted login of the session; false for a login again within a session
// whose start went out or is going out.
bool claimStartReport(const Carrier& carrier);
// The start report's chain ended (a reply, or the failure of its repeat):
// the record says the start went out. A chain cut short by a quit or a kill
// never says so, and the relaunch sends the start again. The start's
// result, when known, is written with it.
void startReportEnded(const char* type, const std::optional<std::string>& result = std::nullopt);

// The portal refused the lent account's post. A session whose start went
// out is over: its stop report goes out and the record goes.
void lentLoginRefused();

// The session's logout begins (user: the user asked). The stop report is to
// be sent now, saying whether the user ended the session (a logout resumed
// after a restart says what the first asked); nothing when it went out
// already, the maker never heard of the session's start, or another
// carrier's login took the lent session's record (and reported its stop),
// and the portal's logout follows at once.
std::optional<bool> beginStop(const Carrier& carrier, bool user);

// A logout began in this process (its stop report, then the portal's
// logout) and has not ended: a re-check, a background fetch or becoming
// active does not take the session for one left unfinished by an earlier
// process, and starts no second logout. beginStop marks it; the portal
// logouts clear it when they end, whatever their outcome.
bool logoutUnderWay();
void logoutEnded();
// What runs in this process only (the start and the logout under way)
// ends with it.
void processEnded();

// The stop report's exchange is over (answered, or failed on both hosts,
// which the next grant request tells the server of): the portal's logout
// follows, and a restart does not report the stop again. Killed before
// this, a restart sends it again. logoutFailTime: the server did not take
// the stop, and the next grant request tells it when the logout ended.
void stopExchangeEnded(const char* type, std::optional<int64_t> logoutFailTime = std::nullopt);

// A new grant is about to be asked for. An open session the maker is owed
// a stop for gets it first, so that the maker never holds two open
// sessions for one device; then runs once that stop's exchange has ended
// (at once when none is owed). The session's record stays, stopping, until
// its portal lets the device go.
void beforeNewGrant(std::function<void()> then);

// The session being closed, if any: its id, for the lent account its close
// may clear. Nothing without a record (a package session, or one whose
// record another carrier's login took).
std::optional<std::string> closingSessionId(const char* type);

// The portal's logout let the device go: the session of that carrier is
// over, and the device's logged-in marks go with it, the logout's keys
// (its address or form) and, given grant, the lent account of the session
// closed (QNCarrierSession::GrantClear; never a newer grant's).
void sessionLoggedOut(const char* type, std::vector<std::string> logoutKeys,
                      std::optional<QNCarrierSession::GrantClear> grant = std::nullopt);

// The portal let the device go (its logout, or a re-check that finds it
// asking for a login again): a stop report still owed goes out, and the
// session is over.
void sessionLetGo(const Carrier& carrier);

}  // namespace connection
