// What the world keeps in its file between runs: what the maker's routes
// learnt from the clients, and the lent sessions (the installations are
// MakerServer's own). Each part
// reads its whole state before it replaces anything, so a file that does not
// hold together changes nothing.

#include <exception>
#include <type_traits>

#include <stdexcept>
#include "sim/MakerRoutesCore.h"
#include "sim/MakerRoutesR2.h"

namespace sim {

namespace {

using platform::Json;

// A member that is missing or of another type throws, with the member
// named; the readers below let it, and restore() turns it into the reason.
template <class T>
T field(const Json& object, const char* name) {
    // Tested first because find() on an array or a number gives end(), and the message would then
    // blame a missing member instead of the wrong kind of record.
    if (!object.is_object()) throw std::runtime_error(std::string("a record is ") + platform::jsonTypeName(object));
    auto it = object.find(name);
    if (it == object.end()) throw std::runtime_error("\"" + std::string(name) + "\" is missing");
    // The integer case is the default; the two branches below replace both the test and its
    // wording for text and Booleans. An integer field takes 3 or -3 but refuses 3.0, which JSON
    // reads as a floating-point number.
    const char* wanted = "an integer";
    bool fits = it->is_number_integer();
    if constexpr (std::is_same_v<T, std::string>) {
        wanted = "text";
        fits = it->is_string();
    } else if constexpr (std::is_same_v<T, bool>) {
        wanted = "a Boolean";
        fits = it->is_boolean();
    }
    if (!fits) {
        throw std::runtime_error("\"" + std::string(name) + "\" is " + platform::jsonTypeName(*it) + ", not " + wanted);
    }
    return it->get<T>();
}

// The optional members are written only when they hold a value. Their absence is what tells
// packageFrom() to leave them unset, so the two functions must change together.
Json packageState(const PurchasedPackage& p) {
    Json out{{"tradeId", p.tradeId},         {"pid", p.pid},
             {"productName", p.productName}, {"ssid", p.ssid},
             {"expireTime", p.expireTime},   {"duration", p.duration},
             {"tradeTime", p.tradeTime},     {"availableTime", p.availableTime},
             {"description", p.description}, {"account", {{"username", p.account.username}, {"password", p.account.password}}}};
    if (p.location) out["location"] = *p.location;
    if (p.isValid) out["isValid"] = *p.isValid;
    return out;
}

// The first member that does not fit throws. The exception climbs through userFrom() to reading(),
// so one bad package refuses the whole maker state.
PurchasedPackage packageFrom(const Json& j) {
    PurchasedPackage p;
    p.tradeId = field<int64_t>(j, "tradeId");
    p.pid = field<int32_t>(j, "pid");
    p.productName = field<std::string>(j, "productName");
    p.ssid = field<std::string>(j, "ssid");
    if (j.contains("location")) p.location = j.at("location");
    p.expireTime = field<int64_t>(j, "expireTime");
    p.duration = field<int32_t>(j, "duration");
    p.tradeTime = field<int32_t>(j, "tradeTime");
    p.availableTime = field<int32_t>(j, "availableTime");
    if (j.contains("isValid")) p.isValid = field<bool>(j, "isValid");
    // Unlike the members around it, a missing description is no error: it becomes JSON null. The
    // calls to field() above have already made sure that j is an object, which value() needs.
    p.description = j.value("description", Json());
    p.account.username = field<std::string>(j.at("account"), "username");
    p.account.password = field<std::string>(j.at("account"), "password");
    return p;
}

Json userState(const MakerUser& u) {
    Json packages = Json::array();
    for (const PurchasedPackage& p : u.packages) packages.push_back(packageState(p));
    return Json{{"uid", u.uid},
                {"mobile", u.mobile},
                {"password", u.password},
                {"token", u.token},
                {"beans", u.beans},
                {"packages", packages},
                {"coupons", u.coupons},
                {"disabled", u.disabled},
                {"timingRecords", u.timingRecords},
                {"couponUses", u.couponUses}};
}

// Reads back what userState() writes. A member added to one must be added to the other, and a
// member required here makes files written without it be refused.
MakerUser userFrom(const Json& j) {
    MakerUser u;
    u.uid = field<int32_t>(j, "uid");
    u.mobile = field<std::string>(j, "mobile");
    u.password = field<std::string>(j, "password");
    u.token = field<std::string>(j, "token");
    u.beans = field<int64_t>(j, "beans");
    for (const Json& p : j.at("packages")) u.packages.push_back(packageFrom(p));
    u.coupons = j.at("coupons");
    u.disabled = field<bool>(j, "disabled");
    u.timingRecords = j.at("timingRecords");
    u.couponUses = j.at("couponUses");
    // These three lists stay raw JSON in the user record, so no typed read checks them. Only the
    // outer shape is tested here; what their elements hold is not looked at.
    if (!u.coupons.is_array() || !u.timingRecords.is_array() || !u.couponUses.is_array()) {
        throw std::runtime_error("the lists of user " + std::to_string(u.uid) + " are not arrays");
    }
    return u;
}

Json sessionState(const R2Session& s) {
    Json out{{"sessionId", s.sessionId}, {"rid", s.rid},
             {"cid", s.cid},             {"carrier", s.carrier},
             {"duration", s.duration},   {"totalDuration", s.totalDuration},
             {"starts", s.starts},       {"stops", s.stops},
             {"addDurations", s.addDurations}, {"running", s.running}};
    if (s.lastStopByUser) out["lastStopByUser"] = *s.lastStopByUser;
    return out;
}

// The counterpart of sessionState(): every member is required except lastStopByUser, which stays
// unset when the record does not have it.
R2Session sessionFrom(const Json& j) {
    R2Session s;
    s.sessionId = field<std::string>(j, "sessionId");
    s.rid = field<int64_t>(j, "rid");
    s.cid = field<int64_t>(j, "cid");
    s.carrier = field<std::string>(j, "carrier");
    s.duration = field<int64_t>(j, "duration");
    s.totalDuration = field<int64_t>(j, "totalDuration");
    s.starts = field<int>(j, "starts");
    s.stops = field<int>(j, "stops");
    s.addDurations = field<int>(j, "addDurations");
    s.running = field<bool>(j, "running");
    if (j.contains("lastStopByUser")) s.lastStopByUser = field<std::string>(j, "lastStopByUser");
    return s;
}

// Runs read and gives nullopt when it finishes, or the reason when it throws, with part in front:
// a user without beans gives maker: "beans" is missing. It also catches what the JSON library and
// std::stoll throw, as these derive from std::exception too. Undoing half-done work is left to the
// caller, so read should fill only locals.
template <class Read>
std::optional<std::string> reading(const char* part, Read read) {
    try {
        read();
    } catch (const std::exception& e) {
        return std::string(part) + ": " + e.what();
    }
    return std::nullopt;
}

}  // namespace

// The lock is held until the whole document is built, so the users, the codes and the counters all
// belong to the same moment.
Json MakerCoreData::state() const {
    std::lock_guard<std::mutex> lock(mu_);
    Json users = Json::array();
    for (const auto& [uid, user] : users_) users.push_back(userState(user));
    // JSON object keys are text, so each number is written as a string, 42 as "42", and restore()
    // turns it back with std::stoll.
    Json tokens = Json::object();
    for (const auto& [cid, token] : pushTokens_) tokens[std::to_string(cid)] = token;
    Json granted = Json::array();
    // Only the keys that are on are saved, as a plain list. One that was mapped to false is
    // therefore absent after a restore, not false.
    for (const auto& [key, on] : granted_) {
        if (on) granted.push_back(key);
    }
    return Json{{"registrations", registrations_},
                {"users", users},
                {"nextUid", nextUid_},
                {"smsCodes", smsCodes_},
                {"nextSmsCode", nextSmsCode_},
                {"pushTokens", tokens},
                {"nextTradeId", nextTradeId_},
                {"shareGrants", shareGrants_},
                {"granted", granted},
                {"nextCouponCode", nextCouponCode_}};
}

// Works in two phases: everything is parsed into locals without the lock, then moved into the
// members under it. A refusal returns between the two, so the members keep their old values, and
// other threads wait only for the moves and the trimming, not for the parsing.
std::optional<std::string> MakerCoreData::restore(const Json& state) {
    std::vector<int64_t> registrations;
    std::map<int32_t, MakerUser> users;
    std::map<std::string, std::string> smsCodes;
    std::map<int64_t, std::string> pushTokens;
    std::vector<std::string> shareGrants;
    std::map<std::string, bool> granted;
    int32_t nextUid = 0;
    int nextSmsCode = 0, nextCouponCode = 0;
    int64_t nextTradeId = 0;
    auto refused = reading("maker", [&] {
        registrations = state.at("registrations").get<std::vector<int64_t>>();
        for (const Json& j : state.at("users")) {
            MakerUser u = userFrom(j);
            // The map key comes from the record itself; if two records share a uid, the later one
            // replaces the earlier.
            users[u.uid] = std::move(u);
        }
        nextUid = field<int32_t>(state, "nextUid");
        smsCodes = state.at("smsCodes").get<std::map<std::string, std::string>>();
        nextSmsCode = field<int>(state, "nextSmsCode");
        // A key that does not start with a number makes std::stoll throw, which refuses the file
        // like any other bad member.
        for (const auto& [cid, token] : state.at("pushTokens").items()) pushTokens[std::stoll(cid)] = token.get<std::string>();
        nextTradeId = field<int64_t>(state, "nextTradeId");
        shareGrants = state.at("shareGrants").get<std::vector<std::string>>();
        for (const Json& key : state.at("granted")) granted[key.get<std::string>()] = true;
        nextCouponCode = field<int>(state, "nextCouponCode");
    });
    if (refused) return refused;
    std::lock_guard<std::mutex> lock(mu_);
    registrations_ = std::move(registrations);
    // Nothing above limits how long a list the file may bring, so the window is applied again
    // here, and to shareGrants_ below.
    keepLast(registrations_, kRegistrationWindow);
    users_ = std::move(users);
    nextUid_ = nextUid;
    smsCodes_ = std::move(smsCodes);
    nextSmsCode_ = nextSmsCode;
    pushTokens_ = std::move(pushTokens);
    nextTradeId_ = nextTradeId;
    shareGrants_ = std::move(shareGrants);
    keepLast(shareGrants_, kShareGrantWindow);
    granted_ = std::move(granted);
    nextCouponCode_ = nextCouponCode;
    return std::nullopt;
}

Json MakerR2Data::state() const {
    std::lock_guard<std::mutex> lock(mu_);
    Json sessions = Json::array();
    for (const R2Session& s : sessions_) sessions.push_back(sessionState(s));
    return Json{{"sessions", sessions}, {"nextRid", nextRid_}};
}

// Follows the same two phases as MakerCoreData::restore(): the sessions and nextRid must both be
// readable before either is replaced, so the list and its counter always come from the same file.
std::optional<std::string> MakerR2Data::restore(const Json& state) {
    std::vector<R2Session> sessions;
    int64_t nextRid = 0;
    auto refused = reading("lent sessions", [&] {
        for (const Json& j : state.at("sessions")) sessions.push_back(sessionFrom(j));
        nextRid = field<int64_t>(state, "nextRid");
    });
    if (refused) return refused;
    std::lock_guard<std::mutex> lock(mu_);
    sessions_ = std::move(sessions);
    // As with the maker's lists, the file may hold more sessions than the window allows.
    keepLast(sessions_, kSessionWindow);
    nextRid_ = nextRid;
    return std::nullopt;
}

}  // namespace sim
