#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One carrier session on a lent account, from its portal login to its end.
//
// The lent account itself reads as absent once its local save time-out has
// passed, long before the grant is used up, and a relaunch or a new
// detection restarts the screen's clock. The session therefore keeps its
// own record: which carrier, the grant's session id, when it began and how
// long it was granted. The record outlives the account's time-out and a
// relaunch; it goes only when the session is logged out. Every re-check,
// timer and background fetch asks it whether the session has ended.
//
// Any thread: the store underneath is thread-safe.
class QNCarrierSession {
public:
    // Every settings key a carrier session's later logout needs: the
    // record's own, and those the logins keep beside it (the clock's start,
    // the grant's session id, the China Mobile logout form, the China
    // Telecom logout address). All of them are written through the settings
    // store's setters.
    static constexpr const char* kKeys[] = {
        "QN_CARRIER_SESSION_TYPE",     "QN_CARRIER_SESSION_ID",    "QN_CARRIER_SESSION_START",
        "QN_CARRIER_SESSION_DURATION", "QN_CARRIER_SESSION_TOTAL", "QN_CARRIER_SESSION_CODE",
        "QN_NET_WORK_START_TIME",      "QN_CMCC_R2_SESSIONID",     "CMCC_LOGIN_PARAM_DIC",
        "QN_LOGOUT_URL",
    };

    struct Record {
        std::string type;       // "CMCC" or "ChinaNet"
        std::string sessionId;  // the grant's; a login within it keeps its start
        int64_t start = 0;      // seconds since 1970
        int64_t grantedSeconds = 0;
        int64_t totalSeconds = 0;
        int32_t code = -1;      // the grant's code; 200 is a free grant
    };

    // The session in progress; nothing when none is.
    static std::optional<Record> current();

    // A portal login with a lent account succeeded. A login within the
    // session already recorded (same carrier, same session id) keeps its
    // start; any other starts a new session, whose start counts the part of
    // the total already used before this grant (total − granted). The
    // session's start also becomes the online clock's. Returns the start.
    static int64_t begin(const std::string& type, const std::string& sessionId, int64_t grantedSeconds,
                         int64_t totalSeconds, int32_t code);

    // The server moved the session's durations (add-duration and heartbeat
    // replies). A value that is missing, not above 0 or beyond the longest
    // grant (core/LentGrant.h) leaves the one kept.
    static void moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds);

    // When the session ends: its start plus the total duration, or plus the
    // granted duration when no total is kept; nothing without a session or
    // without any duration.
    static std::optional<int64_t> endTime();
    // How long a lent session lasts from its start: the total duration,
    // or the granted one when no total is kept.
    static int64_t lengthOf(int64_t grantedSeconds, int64_t totalSeconds);
    static bool hasEnded();

    // The session is over (logged out); the record goes. With a type, only
    // a session of that carrier.
    static void finish(const std::string& type = "");
};
