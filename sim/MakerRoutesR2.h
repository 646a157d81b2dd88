#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/MakerServer.h"
#include "sim/PackageVectors.h"

namespace sim {

// How the server answers the next lent-account requests ("ics/r2").
struct R2GrantPlan {
    int code = 100;  // 100, 102 and 200 grant; anything else refuses
    std::optional<std::string> codeDesc = "成功";  // nothing leaves it out
    CarrierAccount cmcc{"13800138000", "cm#Pass%1"};
    CarrierAccount chinaNet{"0571ct8800", "ct&Pass+2"};
    int64_t duration = 7200;  // seconds
    int64_t totalDuration = 7200;
    bool withTotalDuration = true;  // false leaves "totalDuration" out of the reply
    std::optional<std::string> allowLocation;  // nothing leaves the member out
    std::optional<std::string> allowHost;
    // Whether the reply carries the account data (a refusal usually does not).
    bool withData = true;
    // Data sent instead of the enciphered account (a damaged grant).
    std::optional<std::string> dataOverride;
    // Whether a grant names its session (false: a damaged grant).
    bool withSessionId = true;
};

// One grant the server made and what the client reported of it.
struct R2Session {
    std::string sessionId;
    int64_t rid = 0;
    int64_t cid = 0;
    std::string carrier;  // the grant request's "ssid": "CMCC" or "ChinaNet"
    int64_t duration = 0;
    int64_t totalDuration = 0;
    int starts = 0;
    int stops = 0;
    int addDurations = 0;  // add-duration requests granted
    bool running = false;
    std::optional<std::string> lastStopByUser;  // "Y" or "N"
};

// A start or stop report as it arrived.
struct R2Report {
    std::string kind;  // "start" or "stop"
    std::string host;  // the host that received it ("apiTls", "backupTls", ...)
    std::string sessionId;
    Pairs query;
};

// What the maker's server keeps of lent accounts. Thread-safe.
class MakerR2Data {
public:
    R2GrantPlan plan() const;
    void setPlan(R2GrantPlan plan);

    // The last kSessionWindow grants, oldest first; an older session is no
    // longer known (its reports and heartbeats are refused).
    std::vector<R2Session> sessions() const;
    static constexpr size_t kSessionWindow = 100;
    std::optional<R2Session> session(const std::string& sessionId) const;
    // The last kReportWindow reports, oldest first.
    std::vector<R2Report> reports() const;
    static constexpr size_t kReportWindow = 200;

    // The text the heartbeat answers instead of the session's state (any
    // text: a JSON object, or something that is not JSON); nothing returns
    // to the session's own answer.
    void setHeartbeatReply(std::optional<std::string> body);
    std::optional<std::string> heartbeatReply() const;

    // Route helpers.
    R2Session addSession(const std::string& carrier, int64_t cid, const R2GrantPlan& plan);
    // The report applied to its session; false when the session is unknown.
    bool report(R2Report report, bool userStop);
    // Adds seconds to a session's time; nothing when it is unknown.
    std::optional<R2Session> addDuration(const std::string& sessionId, int64_t seconds);

    // The lent sessions, as the world file keeps them (not the plan a test
    // scripts, nor the reports as they arrived).
    platform::Json state() const;
    // Replaces them with a kept state; the reason when it cannot be read
    // (nothing changes then).
    std::optional<std::string> restore(const platform::Json& state);

private:
    mutable std::mutex mu_;
    R2GrantPlan plan_;
    std::vector<R2Session> sessions_;
    std::deque<R2Report> reports_;
    std::optional<std::string> heartbeatReply_;
    int64_t nextRid_ = 70001;
};

// The lent-account routes: "ics/r2", "ics/r2start", "ics/r2stop", and the
// session's "ics/heartbeat" and "ics/addduration".
void installR2Routes(MakerServer& server, std::shared_ptr<MakerR2Data> data);

}  // namespace sim
