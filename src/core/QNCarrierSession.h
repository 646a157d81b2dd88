#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One carrier session on a lent account, from the post of its portal login
// to its stop report, as a durable record with named states:
//
//   (none) --posting--> Posting --online--> Online --stopping--> Stopping --closed--> (none)
//                          |  ^                |                     |
//                          |  +---posting------+ (a login again       +--> stays while the portal
//                          |                      within the session)      keeps the device
//                          +--refused--> (none), or Stopping when its start was reported
//
// The lent account itself reads as absent once its local save time-out has
// passed, long before the grant is used up, and a relaunch or a new
// detection restarts the screen's clock. The record therefore keeps what
// the session needs until it is over: which carrier, the grant's session id
// (the reports go under it, whatever grant came since), when it began and
// how long it was granted, the network and the portal address of its login,
// and which reports went out. Every transition is in the settings file
// before it returns, so a kill at any step leaves a state a restart can
// finish: a post whose outcome is unknown is posted again, a start report
// never sent is sent, a stop under way is completed. The record goes only
// once the portal has let the device go and, where the maker heard of the
// session's start, its stop report has gone out.
//
// Any thread: the store underneath is thread-safe.
class QNCarrierSession {
public:
    // Every settings key a carrier session's later logout needs: the
    // record's own, and those the logins keep beside it (the clock's start,
    // the grant's session id, the China Mobile logout form, the China
    // Telecom logout address). All of them are written through the settings
    // store's setters and reach the file before the setter returns.
    static constexpr const char* kKeys[] = {
        "QN_CARRIER_SESSION_TYPE",     "QN_CARRIER_SESSION_ID",     "QN_CARRIER_SESSION_START",
        "QN_CARRIER_SESSION_DURATION", "QN_CARRIER_SESSION_TOTAL",  "QN_CARRIER_SESSION_CODE",
        "QN_NET_WORK_START_TIME",      "QN_CMCC_R2_SESSIONID",      "CMCC_LOGIN_PARAM_DIC",
        "QN_LOGOUT_URL",               "QN_CARRIER_SESSION_STATE",  "QN_CARRIER_SESSION_NETWORK",
        "QN_CARRIER_SESSION_LOGIN_URL", "QN_CARRIER_SESSION_REPORTS",
    };

    enum class State {
        Posting,   // the account is being posted to the portal; its answer is not known yet
        Online,    // the portal accepted
        Stopping,  // the session is being ended: stop report, then the portal's logout
    };

    struct Record {
        std::string type;       // "CMCC" or "ChinaNet"
        std::string sessionId;  // the grant's; a login within it keeps its start
        int64_t start = 0;      // seconds since 1970; 0 until the portal first accepted
        int64_t grantedSeconds = 0;
        int64_t totalSeconds = 0;
        int32_t code = -1;      // the grant's code; 200 is a free grant
        State state = State::Posting;
        std::string network;    // the SSID the last login started on
        std::string loginUrl;   // the portal address the last login posted to
        bool startSent = false;  // the maker was sent the session's start report
        bool stopSent = false;   // ... and its stop report
        bool userStop = false;   // the stop was asked for by the user
    };

    // The session in progress; nothing when none is.
    static std::optional<Record> current();

    // The account of a grant is about to be posted to the portal at
    // loginUrl from network. A login within the session already recorded
    // (same carrier and session id) keeps its start, durations and
    // reports; any other starts a record of its own. The record replaced,
    // if any, is returned: the portal is asking for a login, so it let that
    // session go, and the caller owes it its stop report.
    static std::optional<Record> posting(const std::string& type, const std::string& sessionId,
                                         int64_t grantedSeconds, int64_t totalSeconds, int32_t code,
                                         const std::string& network, const std::string& loginUrl);

    // The portal accepted a lent account's login. A login within the
    // session already recorded (same carrier, same session id) keeps its
    // start; any other starts a new session (see startOf). The session's
    // start also becomes the online clock's. Returns the start.
    static int64_t begin(const std::string& type, const std::string& sessionId, int64_t grantedSeconds,
                         int64_t totalSeconds, int32_t code);

    // The portal refused the post, or the login ended without reaching it.
    // A session the maker never heard of goes; one whose start it heard is
    // over at the portal and moves to Stopping for its stop report. Returns
    // the record as it is now.
    static std::optional<Record> refused();

    // The session's reports as they go out.
    static void startSent();
    static void stopSent();
    // The session is to end (the user's stop, or its time is up).
    static void stopping(bool userStop);

    // When a session that starts now began, given a grant: its start counts
    // the part of the total already used before this grant (total −
    // granted) when both are known.
    static int64_t startOf(int64_t now, int64_t grantedSeconds, int64_t totalSeconds);

    // The server moved the session's durations (add-duration and heartbeat
    // replies). A value that is missing, not above 0 or beyond the longest
    // grant (core/LentGrant.h) leaves the one kept.
    static void moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds);

    // When the session ends: its start plus the total duration, or plus the
    // granted duration when no total is kept; nothing without a session,
    // before the portal first accepted, or without any duration.
    static std::optional<int64_t> endTime();
    // How long a lent session lasts from its start: the total duration,
    // or the granted one when no total is kept.
    static int64_t lengthOf(int64_t grantedSeconds, int64_t totalSeconds);
    static bool hasEnded();

    // The session is over: the portal let the device go and its stop
    // report, if it was owed one, went out. The record goes. With a type,
    // only a session of that carrier.
    static void finish(const std::string& type = "");

    static const char* nameOf(State state);

private:
    static std::optional<Record> readCurrent();
};
