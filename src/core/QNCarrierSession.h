#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/Json.h"

// One carrier session, from the post of its portal login to the portal
// letting the device go, as one machine over a durable record:
//
//   (none)   -posted->         Posting -accepted-> Accepted -start sent-> Starting -start answered-> Online
//   Posting  -refused->        (none), or Stopping when the session's start went out
//   any      -stop asked, due-> Stopping when a stop is owed, else Stopped; one being ended stays
//   Stopping -stop sent->      StopSending -stop answered-> LoggingOut -logout ended-> Stopped
//   Stopped  -stop sent->      LoggingOut (the portal's logout again, no report)
//   StopSending -logout ended-> Stopping (the stop is owed again)
//   any      -portal let go, or lost the device-> (none), its stop sent first when owed
//   any      -posted or accepted for another grant-> a record of its own; the one replaced gets its stop if owed
//   being ended -accepted->    itself, with the logout of the portal session the post opened
//   any      -start or stop answered of no chain of its own-> itself, the chain's outcome written
//   any      -durations moved-> itself, with the durations the server gave
//   any      -package accepted-> (none), its stop sent first when owed
//   being ended -found asking for a login-> (none): the portal let it go; its lent account is spent
//   any      -stop delivered->  itself, that stop no longer owed
//   any      -logged out-> (none) when the carrier's, its stop sent first when owed
//   any      -grant saved, grant cleared-> itself, the lent account beside it written
//   any      -grant lapsed->    itself, the lent account gone from beside it once past its time-out
//   any      -found logged out-> itself, the online clock started over beside it
//   any      -start result known, own login accepted, own logged out, marks cleared->
//                               itself, the keys beside it written
//
// Beside the record each transition writes the session's other keys: the
// device's logged-in marks (accepted, package accepted; logged out removes
// them), the carrier's mark of a lent session (with the post or the
// acceptance, as the carrier keeps it), the online clock's start (with the
// acceptance that starts it), the lent account with its account id and its
// save time-out (with the grant, the durations moved or the acceptance of a
// login that keeps it; a read that finds it past its time-out has it go),
// and the logout address or form: the one a portal's answer left, with
// the event that settles the attempt (the engines write none), and the one
// the logout spends.
//
// A stop report outlives the session it ends: the maker hears it at least
// once. A session that goes (or is replaced) before the maker answered its
// stop (owed, in flight, or failed on both hosts) leaves it among the stops
// owed (kStopsOwed), in the same write-out; a stop answered later, by
// whatever sent it, takes it off (StopDelivered). What is owed is sent again
// at the next chance and never holds up a portal's logout.
//
// step() reads one table: (the event, what it finds) to its handler, where
// what it finds is no session, a session it does not concern (another
// grant's or carrier's), or the phase of the one it concerns. A pair the
// table does not name is refused; a fact of a session the record does not
// hold (a portal letting go of another carrier's, a logout ending with none
// under way) changes nothing.
// Starting, StopSending and LoggingOut are a report chain or a logout that
// runs in this process: on file they are Accepted, Stopping and Stopped, so
// that after a relaunch a start or a stop cut short is sent again, while in
// this process a re-check does not start a second one.
//
// The lent account itself goes once its local save time-out has passed,
// long before the grant is used up, and a relaunch or a new
// detection restarts the screen's clock. The record therefore keeps what
// the session needs until it is over: which carrier, the grant's session id
// (the reports go under it, whatever grant came since), when it began and
// how long it was granted, the network and the portal address of its login,
// and which reports went out. Every transition is one write-out of what it
// changes, in the settings file before it returns, so a kill at any step
// leaves a state a restart can finish.
//
// One object per process: what runs in this process (a start chain, a
// logout) is kept in it, not in the file, and a new process starts with a
// new object that knows of none. The session's owner
// (connection/CarrierSessionOwner) holds it.
//
// Any thread: the store underneath is thread-safe, and transitions are made
// one at a time.
class QNCarrierSession {
public:
    QNCarrierSession() = default;
    QNCarrierSession(const QNCarrierSession&) = delete;
    QNCarrierSession& operator=(const QNCarrierSession&) = delete;

    // Every settings key a carrier session's later logout needs: the
    // record's own, and those the logins keep beside it (the clock's start,
    // the grant's session id, the China Mobile logout form, the China
    // Telecom logout address), with the stops the maker is still owed. The
    // write-out of a transition that changes any of them reaches the file
    // before the transition returns.
    static constexpr const char* kKeys[] = {
        "QN_CARRIER_SESSION_TYPE",     "QN_CARRIER_SESSION_ID",     "QN_CARRIER_SESSION_START",
        "QN_CARRIER_SESSION_DURATION", "QN_CARRIER_SESSION_TOTAL",  "QN_CARRIER_SESSION_CODE",
        "QN_NET_WORK_START_TIME",      "QN_CMCC_R2_SESSIONID",      "CMCC_LOGIN_PARAM_DIC",
        "QN_LOGOUT_URL",               "QN_CARRIER_SESSION_STATE",  "QN_CARRIER_SESSION_NETWORK",
        "QN_CARRIER_SESSION_LOGIN_URL", "QN_CARRIER_SESSION_REPORTS", "QN_CARRIER_SESSION_STOPS_OWED",
    };

    // The keys of the session's outcome the maker's next grant request
    // reads: the start report's result ("Y" or "N") and when a logout whose
    // stop the server did not take ended (seconds since 1970, "" for none).
    // Only the machine writes them.
    static constexpr const char* kStartResult = "get_r2_start_result";
    static constexpr const char* kLastLogoutFailTime = "QN_CMCC_R2_LAST_LOGOUT_FAILTIME";

    // The session's keys beside the record, each written by the machine
    // alone: the lent account a grant saved (enciphered account, when it was
    // saved, its carrier and code, its session id and durations in seconds)
    // and the time-out of its local save.
    static constexpr const char* kGrantData = "QN_CMCC_R2COUNTDATA";
    static constexpr const char* kGrantType = "QN_CMCC_R2COUNTDATA_TYPE";
    static constexpr const char* kGrantTime = "QN_CMCC_R2COUNTDATA_TIME";
    static constexpr const char* kGrantCode = "QN_CMCC_R2COUNTDATA_CODE";
    static constexpr const char* kGrantSessionId = "QN_CMCC_R2_SESSIONID";
    static constexpr const char* kGrantDuration = "QN_CMCC_R2_Duration";
    static constexpr const char* kGrantTotalDuration = "QN_CMCC_R2_TotalDuration";
    static constexpr const char* kGrantSaveTimeOut = "get_r2_save_time_out";
    // The grant's account id at the maker, saved with a usable grant.
    static constexpr const char* kGrantRid = "QN_CMCC_R2_RID";
    // The China Telecom and own-brand logout address.
    static constexpr const char* kLogoutUrl = "QN_LOGOUT_URL";
    // The China Mobile logout form (an object: "action" and the fields to post).
    static constexpr const char* kLogoutForm = "CMCC_LOGIN_PARAM_DIC";
    // The stop reports owed to the maker for sessions no record holds (any
    // more): a JSON array of {"type", "sessionId", "user"}.
    static constexpr const char* kStopsOwed = "QN_CARRIER_SESSION_STOPS_OWED";

    // A stop report the maker has not answered yet, of a session that is
    // over at its portal: sent again until it is answered.
    struct Record;
    struct OwedStop {
        std::string type;
        std::string sessionId;
        bool userStop = false;
        bool operator==(const OwedStop&) const = default;
        // The stop report of a session's record.
        static OwedStop of(const Record& r);
    };
    // The stops owed, as the file has them (one that cannot be read is none).
    static std::vector<OwedStop> stopsOwed();

    // What the portal's answer to a login left for the session's logout: a
    // form to post back (kept under kLogoutForm) or an address (under
    // kLogoutUrl). The engine reads it into the attempt's context; the
    // session keeps it with the event that settles the attempt, in the same
    // write-out, so that a kill before that event leaves the post on record
    // (and the relaunch posts again) rather than a logout of a session the
    // record never held. Without a value the one kept goes.
    //
    // It is made only by its readers, which every logout a portal gives goes
    // through (a page, a refusal, a WISPr reply) and every one read back from
    // the file: an address, or a form's action, is read as a browser reads
    // one on the page or reply it came in (readAddress), and only an http or
    // https address is a logout. Anything else is none, so that no session
    // is kept with a logout that cannot close it, and nothing else is
    // fetched.
    class PortalLogout {
    public:
        enum class Kind { Form, Address };

        // The form a portal's page gave ("action" and the fields to post),
        // the page's address being pageAddress. A form without an action
        // is none: callers that read an empty action as the page's own, as
        // a browser does, say so themselves.
        static PortalLogout form(const platform::Json& form, const std::string& pageAddress);
        // The address a portal's page or reply gave, from pageAddress.
        static PortalLogout address(const std::optional<std::string>& text, const std::string& pageAddress);
        // No logout: the one kept goes.
        static PortalLogout none(Kind kind) { return PortalLogout(kind, std::nullopt); }
        // The one of that kind the file keeps, as this build or an earlier
        // one wrote it (earlier builds kept relative addresses and other
        // schemes as the page wrote them), read again: base stands for the
        // page it came from, which the file does not keep.
        static PortalLogout onFile(Kind kind, const std::string& base);
        // The one reading of an address a portal gives (platform
        // readPageAddress): the absolute http or https address, or nothing.
        static std::optional<std::string> readAddress(const std::string& text, const std::string& pageAddress);

        Kind kind() const { return kind_; }
        // The form (an object whose action is read), or the address (text).
        const std::optional<platform::Json>& value() const { return value_; }
        const char* key() const { return kind_ == Kind::Form ? kLogoutForm : kLogoutUrl; }

    private:
        PortalLogout(Kind kind, std::optional<platform::Json> value) : kind_(kind), value_(std::move(value)) {}

        Kind kind_;
        std::optional<platform::Json> value_;
    };

    // The portal address the session on file of that carrier (its name)
    // posted its last login to; empty for none. The nearest the file keeps to
    // the page its logout came from.
    static std::string loginUrlOnFile(const char* type);

    // The state word on file.
    enum class State {
        Posting,   // the account is being posted to the portal; its answer is not known yet
        Online,    // the portal accepted
        Stopping,  // the session is being ended: stop report, then the portal's logout
    };

    enum class Phase {
        Posting,      // posted, the portal's answer unknown (startWent: a login again within a reported session)
        Accepted,     // the portal accepted; the start report is owed
        Starting,     // the start report's chain runs in this process
        Online,       // the start report went out
        Stopping,     // the session is to end and its stop report is owed (userStop)
        StopSending,  // the stop report's chain runs in this process, the portal's logout after it
        LoggingOut,   // no stop owed (any more); the portal's logout runs in this process
        Stopped,      // no stop owed (any more); waiting for the portal to let the device go
    };

    struct Record {
        std::string type;       // the carrier's name (core::Carrier)
        std::string sessionId;  // the grant's; a login within it keeps its start
        int64_t start = 0;      // seconds since 1970; 0 until the portal first accepted
        int64_t grantedSeconds = 0;
        int64_t totalSeconds = 0;
        int32_t code = -1;      // the grant's code; 200 is a free grant
        Phase phase = Phase::Posting;
        std::string network;    // the SSID the last login started on
        std::string loginUrl;   // the portal address the last login posted to
        // Data of Posting, LoggingOut and Stopped: the maker heard the
        // session's start (and, once stopping, its stop).
        bool startWent = false;
        // Data of the stopping phases: the user asked for the stop.
        bool userStop = false;

        State state() const;
        bool startSent() const;
        bool stopSent() const;
        // The maker heard, or is hearing, of the start and not of the stop.
        bool stopOwed() const;
        bool stopping() const;
        bool inProcess() const;  // a chain or a logout of this process
        // A lent account's session; a package card's has no session id.
        bool lent() const { return !sessionId.empty(); }
    };

    // What one login attempt brings to the session.
    struct Attempt {
        std::string type;
        std::string sessionId;  // none for a package card
        int64_t grantedSeconds = 0;
        int64_t totalSeconds = 0;
        int32_t code = -1;
        std::string network;
        std::string loginUrl;

        // A lent account's login; a package card's has no session id.
        bool lent() const { return !sessionId.empty(); }
    };

    // A grant's lent account as the grant reply hands it out: what is
    // missing is left as it is kept.
    struct Grant {
        std::optional<std::string> data;  // enciphered; saved with its type, code and time
        std::string type;
        int32_t code = -1;
        std::string savedAt;              // ms since 1970, when data is saved
        std::optional<std::string> sessionId;
        std::optional<std::string> grantedSeconds;  // decimal text, as the server gave them
        std::optional<std::string> totalSeconds;
        std::optional<std::string> rid;   // the account's id at the maker; "" keeps the one saved
        // A grant of a session of its own: no start of it was reported yet.
        bool newSession = false;
    };

    // The lent account as the file keeps it, for its local save time-out.
    struct SavedGrant {
        std::optional<std::string> data;
        std::optional<std::string> savedAt;  // ms since 1970, as text
        std::optional<std::string> timeOut;  // minutes, as text; 5 when none

        // The data while it is younger than the time-out (the age counted
        // either way, so a clock set back does not keep it for ever).
        bool readableAt(int64_t now) const;
        // Past its time-out, or none with a time-out other than the default:
        // the data goes and the time-out falls back to 5 minutes.
        bool lapsesAt(int64_t now) const;
        static SavedGrant onFile();
    };

    // The lent account closed with a session: only the account of the
    // session closed goes (closing: its id; nothing: whatever is saved),
    // never a newer grant's (savedSessionId: the one saved now). spent: the
    // session's stop went out and the account is used up (its save time and
    // time-out go too).
    struct GrantClear {
        std::optional<std::string> closing;
        // Filled in by the machine from the file, under its lock, when not given.
        std::optional<std::string> savedSessionId;
        bool spent = false;
    };

    enum class EventKind {
        Posted,          // the attempt's account is about to be posted
        Accepted,        // the portal accepted the attempt's login
        Refused,         // the portal refused the post, or the login ended without reaching it
        StartSent,       // the start report's chain begins
        StartAnswered,   // the start report's chain ended (a reply, or the failure of its repeat)
        StopAsked,       // the user asked for the stop
        Due,             // the session's time is up
        StopSent,        // the logout begins here: the stop report if owed, then the portal's logout
        StopAnswered,    // the stop report's chain ended
        LogoutEnded,     // the portal's logout ended without letting the device go
        PortalLetGo,     // the portal let the device go
        PortalLostDevice,  // the portal holds the device no more (it asks for a login, or another took its place)
        DurationsMoved,  // the server moved the durations
        PackageAccepted,  // the portal accepted a package card's login: no lent session runs
        LoggedOut,       // the portal's logout let the device go
        GrantSaved,      // a grant's lent account is saved for the next login
        GrantCleared,    // the lent account goes with its session
        GrantLapsed,     // a read found the lent account past its time-out
        FoundLoggedOut,  // a check found the device not logged in: the online clock starts over
        StartResultKnown,  // the start's result known outside its chain
        OwnAccepted,     // the own hotspot's portal accepted: no carrier session runs
        OwnLoggedOut,    // the own hotspot's logout let the device go
        MarksCleared,    // a check found the device asking for a login: its logged-in marks go
        StopDelivered,   // the maker answered a stop that was owed
    };

    struct Event {
        Event(EventKind k) : kind(k) {}  // NOLINT: an event is named by its kind
        EventKind kind;
        Attempt attempt;                     // Posted, Accepted
        bool user = false;                   // StopAsked
        // Accepted: when the portal accepted; FoundLoggedOut, OwnAccepted:
        // now; GrantLapsed: now, taken with saved when the machine reads it.
        int64_t now = 0;
        // PortalLetGo, PortalLostDevice, LoggedOut, StartAnswered,
        // StopAnswered: only a session of that carrier (none: any).
        // MarksCleared: the carrier of the hotspot found asking for a login;
        // a session of it being ended is over (none: the marks alone).
        std::string type;
        std::optional<int64_t> grantedSeconds;  // DurationsMoved
        std::optional<int64_t> totalSeconds;
        // StartAnswered, StartResultKnown: "Y" or "N", when known; written
        // whatever the session.
        std::optional<std::string> startResult;
        // StopAnswered: the server did not take the stop, and the logout
        // ended then; written whatever the session.
        std::optional<int64_t> logoutFailTime;
        // StopAnswered: the maker answered the stop; else it failed on both
        // hosts and stays owed.
        bool stopHeard = true;
        // DurationsMoved: the lent account's durations as the server gave
        // them (kept unless beyond the longest grant).
        std::optional<std::string> grantedText;
        std::optional<std::string> totalText;
        // DurationsMoved, Accepted, PackageAccepted: how long the lent
        // account stays saved from now on, in minutes; written with the
        // transition.
        std::optional<int64_t> saveTimeOut;
        Grant grant;                           // GrantSaved
        // GrantSaved, GrantLapsed: the lent account the file holds, read by
        // the machine under its lock when not given.
        std::optional<SavedGrant> saved;
        std::optional<GrantClear> grantClear;  // GrantCleared, LoggedOut
        // LoggedOut: the logout address or form keys spent with the session.
        std::vector<std::string> logoutKeys;
        // The device's logged-in marks (its MAC and Wi-Fi address), which
        // Accepted, PackageAccepted and OwnAccepted set and LoggedOut,
        // OwnLoggedOut and MarksCleared remove; apply fills them in.
        std::vector<std::string> marks;
        // MarksCleared: whether the file holds any of them, read by the
        // machine under its lock when not given (a check that finds them
        // gone writes nothing).
        std::optional<bool> marksOnFile;
        // Accepted, PackageAccepted, OwnAccepted, Refused: what the portal's
        // answer left for the session's logout, written with the transition.
        std::optional<PortalLogout> logout;
        // StopDelivered: the stop the maker answered.
        std::optional<OwedStop> delivered;
        // Every event: the stops owed on file, read by the machine under its
        // lock when not given.
        std::optional<std::vector<OwedStop>> stopsOwed;
    };

    enum class Report { None, Start, Stop };

    struct Transition {
        std::optional<Record> next;       // nothing: the record goes
        Report report = Report::None;
        std::optional<Record> reportFor;  // the session the report goes under
        bool clockStart = false;          // the online clock starts at the session's start
        std::optional<std::string> startResult;  // written with the transition
        std::optional<int64_t> logoutFailTime;
        // The keys beside the record it writes (nothing: removed), in order.
        std::vector<std::pair<std::string, std::optional<std::string>>> beside;
        bool marks = false;  // the device's logged-in marks are among them
        // The logout the portal's answer left, written last (a form is kept
        // as an object).
        std::optional<PortalLogout> logout;
        // The stops owed once it is taken, when it changes them.
        std::optional<std::vector<OwedStop>> stopsOwed;
        std::vector<std::string> log;
    };

    // The one transition function, by its table: what the event does to the
    // session, or nothing when the pair is refused (the session stays as it
    // is).
    static std::optional<Transition> step(const std::optional<Record>& now, const Event& event);

    // The keys a transition writes, with their values (nothing: removed),
    // from the record as it stands.
    using KeyValue = std::pair<std::string, std::optional<std::string>>;
    static std::vector<KeyValue> keysWritten(const std::optional<Record>& before, const Transition& t);

    // Takes the event through step: writes what the transition changes in
    // one write-out and logs it; logs a refused pair and writes nothing.
    std::optional<Transition> apply(const Event& event);

    // The session in progress, with what runs for it in this process;
    // nothing when none is.
    std::optional<Record> current() const;
    // The session as the file has it (a chain or a logout of any process
    // reads as the state it resumes from); nothing when none is.
    static std::optional<Record> fromFile();

    // A value that is missing, not above 0 or beyond the longest grant
    // (core/LentGrant.h) leaves the one kept. The texts, when given, are the
    // lent account's durations as the server gave them, written with the
    // session's in one write-out.
    // saveTimeOut: how long the lent account stays saved from now on, in
    // minutes, written in the same write-out.
    void moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds,
                       const std::optional<std::string>& grantedText = std::nullopt,
                       const std::optional<std::string>& totalText = std::nullopt,
                       std::optional<int64_t> saveTimeOut = std::nullopt);
    // The lent account's granted seconds as a DurationsMoved with that text
    // leaves them: the text when the account keeps it, else the one saved.
    static std::string grantedTextAfter(const std::optional<std::string>& grantedText);
    // A read found the lent account past its time-out (SavedGrant::lapsesAt):
    // it goes from the file and the time-out falls back to 5 minutes, in one
    // write-out, unless a grant saved since is what the file holds now.
    // Takes the transitions' lock: never call it holding the settings' own
    // (settings::readModifyWriteMutex), which a transition takes inside it.
    static void grantLapsed();
    // A check found the device not logged in on its hotspot: the online
    // clock starts over now (a login there starts it again as its own).
    static void foundLoggedOut();
    // The device's logged-in marks: its MAC, and its Wi-Fi address when it has one.
    static std::vector<std::string> deviceMarks();
    // The portal let the device go; with a type, only a session of that
    // carrier.
    void finish(const std::string& type = "");

    // When a session that starts now began, given a grant: its start counts
    // the part of the total already used before this grant (total −
    // granted) when both are known.
    static int64_t startOf(int64_t now, int64_t grantedSeconds, int64_t totalSeconds);
    // When the session ends: its start plus the total duration, or plus the
    // granted duration when no total is kept; nothing without a session,
    // before the portal first accepted, or without any duration.
    std::optional<int64_t> endTime() const;
    // How long a lent session lasts from its start: the total duration,
    // or the granted one when no total is kept.
    static int64_t lengthOf(int64_t grantedSeconds, int64_t totalSeconds);
    bool hasEnded() const;

    static const char* nameOf(State state);
    static const char* nameOf(Phase phase);
    static const char* nameOf(EventKind kind);

private:
    static std::optional<Record> readCurrent();
    // apply for an event that leaves the session's phase as it is (a lapse
    // a read found, the clock a check started over), for callers no owner
    // stands behind: the record as the file has it.
    static std::optional<Transition> applyOnFile(const Event& event);

    // What runs in this process: the phase of the session it runs for.
    struct InProcess {
        Phase phase;
        std::string type;
        std::string sessionId;
    };
    mutable std::mutex inProcessMutex_;
    std::optional<InProcess> inProcess_;
};
