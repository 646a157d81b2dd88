#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Carrier.h"
#include "core/LastResult.h"
#include "core/QNCarrierSession.h"
#include "platform/store/UserDefaults.h"

namespace connection {

using core::Carrier;

// What the status view shows of the session, as the owner publishes it:
// the online clock's start, the lent account's carrier, code and durations
// (seconds as saved, "" for none), whether its grant was paid with a coupon,
// and whether the session on the carrier of the hotspot runs on a lent
// account.
struct ShownSession {
    int64_t clockStart = 0;
    std::string grantType;
    int32_t grantCode = -1;
    std::string grantedSeconds;
    std::string totalSeconds;
    bool withCoupon = false;
    bool lent = false;
};

// The owner of the carrier session: what the connection screen, the
// carriers' flows, the background fetch and handlers, the timers and a
// restart ask of the lent carrier session's record (QNCarrierSession)
// before they act, so that each report goes out once per transition: no
// start report for a login its portal did not accept or whose start went
// out already, a stop report for every start, and the record kept until the
// portal has let the device go.
//
// One per process: the application builds it and hands it to those that
// use it. What runs in this process only (a start chain or a logout under
// way) is kept in it, so that a new process starts with none.
//
// Main loop, but for what the background fetch's heartbeat and the status
// detections ask from their threads (reportSessionId, moveDurations,
// loggedIn, session): the machine underneath takes one transition at a time.
class CarrierSessionOwner : public std::enable_shared_from_this<CarrierSessionOwner> {
public:
    CarrierSessionOwner() = default;
    CarrierSessionOwner(const CarrierSessionOwner&) = delete;
    CarrierSessionOwner& operator=(const CarrierSessionOwner&) = delete;

    // The session's machine, with what runs for it in this process.
    QNCarrierSession& session() { return session_; }
    const QNCarrierSession& session() const { return session_; }

    // Whether this application holds a session on the hotspot the device is
    // on: what the screen shows as logged in.
    bool loggedIn() const;
    // The lent account saved for the next login on carrier (a grant's, or
    // the session's own); nothing when none is, or carrier lends none.
    std::shared_ptr<QNCountBean> lentAccount(const Carrier& carrier) const;

    // The recorded session when it is the given carrier's; nothing otherwise.
    std::optional<QNCarrierSession::Record> sessionOn(const Carrier& carrier) const;

    // The session as the status view shows it on the hotspot of carrier
    // (nothing: not a carrier's). Worked out again only once the store has
    // changed: the online clock asks every second.
    ShownSession shownSession(const Carrier* carrier) const;

    // The session id the session's reports go under: the record's, which
    // outlives a newer grant and is the attempt's from its post on. Without
    // a record (a package session's stop, the heartbeat beside no session)
    // they go under the saved grant's, as the maker has always had them.
    std::string reportSessionId() const;

    // The portal accepted a package card's login: a lent session the record
    // held until now was let go by the portal (its stop goes out if owed), and
    // the package's clock starts now. The portal's logout, and the lent
    // account's save time-out (minutes, lentAccountTimeOut), are kept with it.
    void packageLoginAccepted(const Carrier& carrier,
                              const std::optional<QNCarrierSession::PortalLogout>& logout,
                              std::optional<int64_t> saveTimeOut = std::nullopt);

    // Whether the carrier's session runs on a lent account: its record says so;
    // without one, the carrier's mark of its last login.
    bool onLentSession(const Carrier& carrier) const;

    // The account of the grant is about to be posted to the portal at
    // loginUrl, from network. A session the record held until now (another
    // grant's) was let go by the portal, which asks for a login: its stop
    // report goes out if owed, and the record becomes this attempt's.
    // False, and nothing posted, when no lent account is saved any more (it
    // was spent with a session that ended meanwhile): a login that took it
    // before then does not open a session with it.
    bool postingLentAccount(const Carrier& carrier, const std::string& network, const std::string& loginUrl);

    // A package card's account is about to be posted to the portal at
    // loginUrl, from network. Its record has no session id: killed before the
    // portal's answer, the relaunch posts the card again (a portal that holds
    // the device answers with its success page and logout address). A lent
    // session the record held until now was let go by the portal, as above.
    void postingPackage(const Carrier& carrier, const std::string& network, const std::string& loginUrl);

    // The portal accepted the lent account's login: the session starts, or
    // goes on when it is a login again within it. The attempt is the one
    // posted, with the session id and durations gathered when it was; a login
    // with no post on record (a portal found holding the device) takes the
    // saved grant's. The portal's logout (its answer's form or address) and
    // the lent account's save time-out (minutes, lentAccountTimeOut) are
    // kept in the same write-out.
    void lentLoginAccepted(const Carrier& carrier,
                           const std::optional<QNCarrierSession::PortalLogout>& logout,
                           std::optional<int64_t> saveTimeOut = std::nullopt);

    // The portal address to post the saved lent account to again when the
    // login's probe finds the device already let through: the last post's
    // outcome on this network is unknown (the process ended, or the reply never
    // came), and a portal that holds the device answers the post with its
    // success page and logout form. Nothing when there is no such post.
    std::optional<std::string> unansweredPostOn(const Carrier& carrier, const std::string& network) const;

    // Whether the session's start report is to go out now: Send once, for
    // the first accepted login of the session; Sent for a login again within
    // a session whose start went out or is going out; Stopping for a login
    // accepted while the session is being ended, whose logout under way
    // closes it (the maker hears of it no more than its stop).
    enum class StartReport { Send, Sent, Stopping };
    StartReport claimStartReport(const Carrier& carrier);
    // The start report's chain ended (a reply, or the failure of its repeat):
    // the record says the start went out. A chain cut short by a quit or a kill
    // never says so, and the relaunch sends the start again. The start's
    // result, when known, is written with it.
    void startReportEnded(const char* type, const std::optional<std::string>& result = std::nullopt);

    // The portal refused the lent account's post. A session whose start went
    // out is over: its stop report goes out and the record goes. What the
    // refusal left for a logout is kept with it.
    void lentLoginRefused(const std::optional<QNCarrierSession::PortalLogout>& logout);

    // The session's logout begins (user: the user asked). The stop report is to
    // be sent now, saying whether the user ended the session (a logout resumed
    // after a restart says what the first asked); nothing when it went out
    // already, the maker never heard of the session's start, or another
    // carrier's login took the lent session's record (and reported its stop),
    // and the portal's logout follows at once.
    std::optional<bool> beginStop(const Carrier& carrier, bool user);

    // How the session on carrier is being ended: the one answer every road
    // asks before it starts a logout or draws the session.
    //   Running: its logout (the stop report, then the portal's logout) runs
    //     in this process; no second one starts beside it.
    //   Pending: it is being ended, and no logout of this process has ended
    //     for it yet (one an earlier process left unfinished): the next step
    //     on its hotspot resumes it at once. Only a session that step can
    //     resume is pending (the device still held for it, its stop owed or
    //     its portal's logout kept).
    //   None: it is not being ended, or a logout of this process ended
    //     without closing it (its portal refused): it shows as it is, with
    //     下线 to try again, and the next check tries again.
    // Running and Pending are drawn alike: as being logged out.
    enum class Ending { None, Pending, Running };
    Ending endingOf(const Carrier& carrier) const;
    // The same for the hotspot the device is on; None off the carriers'.
    Ending endingHere() const;

    // Whether the session on the hotspot the device is on is to be ended now,
    // the one answer the session's timer, the screen's checks and the
    // background fetch ask:
    //   Due: its time is up; its logout starts (scheduleEnd).
    //   Resume: it is being ended and the next step on its hotspot resumes
    //     its logout at once (a logout left unfinished by an earlier
    //     process, or one its portal refused).
    //   Running: its logout runs, or is about to, in this process.
    //   None: nothing to end here (off its hotspot, or the portal has let
    //     the device go: the check that finds it so ends the session).
    enum class EndNow { None, Due, Resume, Running };
    EndNow endNowHere() const;
    // The logout of a session endNowHere found Due starts in a moment (its
    // overlay first): meanwhile it answers Running. False when one runs or
    // is about to already.
    bool scheduleEnd();
    // The logout scheduled has begun, or found nothing to begin on.
    void scheduledEndStarted();
    // A logout of this process ended (its outcome drawn already); a
    // session it did not close is no longer pending.
    void logoutEnded();

    // The stop report's exchange is over (heard: answered; else it failed on
    // both hosts and is owed until the maker answers it): the portal's
    // logout follows, and a restart does not report the stop again from the
    // record. Killed before this, a restart sends it again. logoutFailTime:
    // the next grant request tells the server when the logout ended.
    void stopExchangeEnded(const char* type, bool heard, std::optional<int64_t> logoutFailTime = std::nullopt);

    // A new grant is about to be asked for. An open session the maker is owed
    // a stop for gets it first, so that the maker never holds two open
    // sessions for one device; then runs once that stop's exchange has ended
    // (at once when none is owed). The session's record stays, stopping, until
    // its portal lets the device go.
    void beforeNewGrant(std::function<void()> then);

    // The session being closed, if any: its id, for the lent account its close
    // may clear. Nothing without a record (a package session, or one whose
    // record another carrier's login took).
    std::optional<std::string> closingSessionId(const char* type) const;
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

    // The server moved the session's durations (a heartbeat's or an
    // add-duration reply); the texts, when given, are the lent account's
    // durations as the server gave them, and saveTimeOut how long (minutes)
    // the account stays saved from now on: all in one write-out.
    void moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds,
                       const std::optional<std::string>& grantedText = std::nullopt,
                       const std::optional<std::string>& totalText = std::nullopt,
                       std::optional<int64_t> saveTimeOut = std::nullopt);

    // How long (minutes) the lent account stays saved once the login on
    // carrier whose answer is in is accepted: its grant, less a margin
    // (lentTimeOutMinutes); nothing when that leaves none. A lent login's
    // grant is its attempt's, gathered at the post; a package session has
    // none, and the account saved beside it keeps to its own grant. The
    // acceptance writes it.
    std::optional<int64_t> lentAccountTimeOut(const Carrier& carrier) const;

    // A check found the device not logged in on a carrier's hotspot: the
    // online clock starts over.
    void foundLoggedOut();
    // A check found the device asking for a login on the hotspot it is on:
    // its logged-in marks go, and a session of that carrier being ended is
    // over (the portal let the device go): its stop goes out if owed, and its
    // lent account is spent, so that nothing logs in with it unasked.
    void marksCleared();

    // The stop reports owed to the maker for sessions over at their portal
    // (their stop failed on both hosts, or its exchange was cut short) go
    // out again, each one not already on its way; each is owed until the
    // maker answers it. Main loop: at a launch, a return to the front, a
    // press, a background fetch and before a new grant.
    void deliverOwedStops();

    // A grant's lent account is saved for the next login (a code that grants
    // nothing saves no account); the lent account goes with its session
    // (closing: the id of the session closed, whose account alone goes;
    // nothing: whatever is saved; spent: the session's stop went out and
    // the account is used up).
    void saveGrant(QNCarrierSession::Grant grant);
    void clearGrant(const std::optional<std::string>& closing, bool spent);
    // The start's result known outside its chain: a login again within a
    // session whose start went out ("Y"), or a repeat's failure handled
    // after the chain ended.
    void startResultKnown(const std::string& result);

    // The own hotspot's login and logout, which run no carrier session: the
    // device's marks and the logout address its portal's answer left.
    void ownLoginAccepted(const std::optional<QNCarrierSession::PortalLogout>& logout);
    void ownLoggedOut();
    // The portal let the device go on a logout (with a type, only a session
    // of that carrier).
    void finish(const std::string& type = "");

private:
    // Every transition goes through here: when it changes what endingHere
    // answers, kQNNotificationSessionEndingChanged tells the screen on the
    // main loop.
    std::optional<QNCarrierSession::Transition> apply(const QNCarrierSession::Event& e);
    std::optional<QNCarrierSession::Transition> fire(QNCarrierSession::EventKind kind);
    void endingMayHaveChanged(Ending before) const;
    void posting(const QNCarrierSession::Attempt& attempt);
    // A transition that owes the maker the stop of a session away from its
    // portal (let go, replaced or refused) has it sent.
    void sendOwedStop(const std::optional<QNCarrierSession::Transition>& t);
    // Sends one stop owed, with its repeat on the backup host; answered, it
    // is owed no more. whenOver, if any, runs with whether it was answered.
    void sendStop(const QNCarrierSession::OwedStop& stop, const char* logLine,
                  std::function<void(bool answered)> whenOver = {});
    static std::string keyOf(const QNCarrierSession::OwedStop& stop) { return stop.type + '\n' + stop.sessionId; }

    QNCarrierSession session_;
    // The session a logout of this process ended for without closing it:
    // its carrier, grant and start.
    struct Ended {
        std::string type;
        std::string sessionId;
        int64_t start = 0;
        bool operator==(const Ended&) const = default;
    };
    static Ended endedOf(const QNCarrierSession::Record& r) { return {r.type, r.sessionId, r.start}; }
    std::optional<Ended> endedHere_;
    // The session whose logout this process scheduled and has not begun yet.
    std::optional<Ended> endScheduled_;
    // The stop the screen's report chain sends (beginStop), until its
    // exchange ends; and every stop on its way in this process, so that
    // none is sent twice at once.
    std::optional<QNCarrierSession::OwedStop> chainStop_;
    std::set<std::string> stopsInFlight_;
    mutable core::LastResult<std::pair<platform::UserDefaults::Stamp, const Carrier*>, ShownSession> shown_;
};

}  // namespace connection
