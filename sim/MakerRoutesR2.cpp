/*
 * Simulates the lending of carrier accounts. A grant request adds a session according to the
 * current plan, start and stop reports switch that session's running flag, and the heartbeat and
 * add-duration routes look it up again by its id. The shared state sits in MakerR2Data behind one
 * mutex, and its getters hand out copies, so handlers build their replies without holding the
 * lock. Unless a heartbeat reply is scripted, a session must be reported as started before its
 * heartbeat is accepted.
 */
#include "sim/MakerRoutesR2.h"

#include "platform/text/Json.h"

namespace sim {

namespace {

using platform::Json;

constexpr int kCodeUnknownSession = 101;
constexpr int64_t kAddedSeconds = 3600;

bool isGrant(int code) { return code == 100 || code == 102 || code == 200; }

// Needs r.installation to be set, since its cid and public key go into the grant. The plan is
// copied once at the top, so a setPlan arriving meanwhile cannot mix two plans in one reply.
MakerReply grantReply(const MakerRequest& r, MakerR2Data& data) {
    const R2GrantPlan plan = data.plan();
    const std::string carrier = r.value("ssid");
    const bool chinaNet = carrier == "ChinaNet";
    // Checked before anything is stored, so an unknown carrier leaves no session behind.
    if (carrier != "CMCC" && !chinaNet) return MakerReply::code(MakerServer::kCodeBadParameter, "unknown ssid");

    Json reply{{"code", plan.code}};
    if (plan.codeDesc) reply["codeDesc"] = *plan.codeDesc;
    if (isGrant(plan.code)) {
        // The session is recorded even when the plan leaves its id out of the reply; the rid is
        // sent either way.
        R2Session s = data.addSession(carrier, r.installation->cid, plan);
        if (plan.withSessionId) reply["sessionId"] = s.sessionId;
        reply["rid"] = s.rid;
        reply["ssid"] = carrier;
        reply["duration"] = s.duration;
        if (plan.withTotalDuration) reply["totalDuration"] = s.totalDuration;
        if (plan.allowLocation) reply["allowLocation"] = *plan.allowLocation;
        if (plan.allowHost) reply["allowHost"] = *plan.allowHost;
    }
    // Independent of the grant above: a refusing code still carries data if the plan says so.
    if (plan.withData) {
        // An override goes out exactly as given and skips the enciphering. Otherwise the account
        // is chosen by carrier: chinaNet for "ChinaNet", cmcc for "CMCC".
        std::optional<std::string> enciphered = plan.dataOverride;
        if (!enciphered) {
            enciphered = lentAccountData(chinaNet ? plan.chinaNet : plan.cmcc, r.installation->cidText(),
                                         r.value("versionCode"), r.installation->publicKeyPem);
        }
        if (!enciphered) return MakerReply::code(MakerServer::kCodeServerError, "cannot encipher the account");
        reply["data"] = *enciphered;
    }
    return MakerReply::json(reply);
}

}  // namespace

R2GrantPlan MakerR2Data::plan() const {
    std::lock_guard<std::mutex> lock(mu_);
    return plan_;
}

void MakerR2Data::setPlan(R2GrantPlan plan) {
    std::lock_guard<std::mutex> lock(mu_);
    plan_ = std::move(plan);
}

void MakerR2Data::setHeartbeatReply(std::optional<std::string> body) {
    std::lock_guard<std::mutex> lock(mu_);
    heartbeatReply_ = std::move(body);
}

std::optional<std::string> MakerR2Data::heartbeatReply() const {
    std::lock_guard<std::mutex> lock(mu_);
    return heartbeatReply_;
}

std::vector<R2Session> MakerR2Data::sessions() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sessions_;
}

// The result is a snapshot; later reports change the stored session, not this copy.
std::optional<R2Session> MakerR2Data::session(const std::string& sessionId) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const R2Session& s : sessions_) {
        if (s.sessionId == sessionId) return s;
    }
    return std::nullopt;
}

std::vector<R2Report> MakerR2Data::reports() const {
    std::lock_guard<std::mutex> lock(mu_);
    return {reports_.begin(), reports_.end()};
}

R2Session MakerR2Data::addSession(const std::string& carrier, int64_t cid, const R2GrantPlan& plan) {
    std::lock_guard<std::mutex> lock(mu_);
    R2Session s;
    // The counter moves under the lock, so ids do not repeat between concurrent grants. From the
    // initial 70001 the first session is "R2S70001" and the next "R2S70002".
    s.rid = nextRid_++;
    s.sessionId = "R2S" + std::to_string(s.rid);
    s.cid = cid;
    s.carrier = carrier;
    s.duration = plan.duration;
    s.totalDuration = plan.totalDuration;
    sessions_.push_back(s);
    // Trims the oldest: the 101st grant pushes out the first, whose id is then unknown to the
    // other routes. The local s is a separate copy, so trimming does not touch what is returned.
    keepLast(sessions_, kSessionWindow);
    return s;
}

// Any kind other than "start" counts as a stop, and userStop matters for stops alone. The report
// is kept even when its session is unknown.
bool MakerR2Data::report(R2Report report, bool userStop) {
    std::lock_guard<std::mutex> lock(mu_);
    const bool start = report.kind == "start";
    // Taken before the move below empties report.
    const std::string id = report.sessionId;
    reports_.push_back(std::move(report));
    // One report is added per call, so removing one is enough to stay within the window.
    if (reports_.size() > kReportWindow) reports_.pop_front();
    for (R2Session& s : sessions_) {
        if (s.sessionId != id) continue;
        if (start) {
            ++s.starts;
            s.running = true;
        } else {
            ++s.stops;
            s.running = false;
            s.lastStopByUser = userStop ? "Y" : "N";
        }
        return true;
    }
    return false;
}

// Raises both times together: with 3600 added, a session granted 7200 of each stands at 10800. It
// need not be running.
std::optional<R2Session> MakerR2Data::addDuration(const std::string& sessionId, int64_t seconds) {
    std::lock_guard<std::mutex> lock(mu_);
    for (R2Session& s : sessions_) {
        if (s.sessionId != sessionId) continue;
        s.duration += seconds;
        s.totalDuration += seconds;
        ++s.addDurations;
        return s;
    }
    return std::nullopt;
}

void installR2Routes(MakerServer& server, std::shared_ptr<MakerR2Data> data) {
    server.on("ics/r2", [data](const MakerRequest& r) { return grantReply(r, *data); });

    server.on("ics/r2start", [data](const MakerRequest& r) {
        const std::string id = r.value("sessionId");
        // The false is a filler, as report ignores userStop for a start.
        bool known = data->report(R2Report{"start", r.host, id, r.query}, false);
        // A package session starts without a lent session id.
        if (!known && !id.empty()) return MakerReply::code(kCodeUnknownSession, "会话不存在");
        return MakerReply::code(MakerServer::kCodeOk, "ok");
    });

    server.on("ics/r2stop", [data](const MakerRequest& r) {
        const std::string id = r.value("sessionId");
        // There is no exception for an empty id here, unlike at the start route: a stop has to
        // match a session.
        if (!data->report(R2Report{"stop", r.host, id, r.query}, r.value("isUserStop") == "Y")) {
            return MakerReply::code(kCodeUnknownSession, "会话不存在");
        }
        return MakerReply::code(MakerServer::kCodeOk, "ok");
    });

    server.on("ics/heartbeat", [data](const MakerRequest& r) {
        // Tests whether a reply is set, not what it says, so a scripted empty text is still sent.
        // It also bypasses the session check.
        if (std::optional<std::string> scripted = data->heartbeatReply()) {
            return MakerReply::text(*scripted, "application/json;charset=UTF-8");
        }
        std::optional<R2Session> s = data->session(r.value("sessionId"));
        // A session not yet started, or already stopped, gets the same answer as an unknown one.
        if (!s || !s->running) return MakerReply::code(kCodeUnknownSession, "会话不存在");
        return MakerReply::json(Json{{"code", MakerServer::kCodeOk},
                                     {"heartbeatTimeInterval", "60"},
                                     {"duration", s->duration},
                                     {"totalDuration", s->totalDuration}});
    });

    server.on("ics/addduration", [data](const MakerRequest& r) {
        std::optional<R2Session> s = data->addDuration(r.value("sessionId"), kAddedSeconds);
        if (!s) return MakerReply::code(kCodeUnknownSession, "会话不存在");
        // The reply is built from the copy addDuration returned, so it shows the times after the
        // addition; reminderDuration carries the session's duration.
        return MakerReply::json(Json{{"code", MakerServer::kCodeOk},
                                     {"codeDesc", "加时成功"},
                                     {"totalDuration", s->totalDuration},
                                     {"reminderDuration", s->duration}});
    });
}

}  // namespace sim
