/*
 * Answers the simulated maker's coupon and activity requests. Routes that concern a user's coupons
 * or records run through onUser, which finds the user, lets a lambda change it inside updateUser
 * and turns the outcome into a refusal or a wrapped payload. The user comes from the request or,
 * where the request carries just a coupon id, from couponOwner. A coupon in state BIND has to pass
 * coupon/active before coupon/use takes it, and it ends as USED.
 */
#include <optional>
#include <string>

#include "sim/MakerRouteHelpers.h"
#include "sim/MakerRoutesCore.h"

namespace sim {

namespace {

using platform::Json;

using routes::kCodeRefused;
using routes::nowMs;
using routes::uidOf;
using routes::wrapped;

constexpr int64_t kDayMs = 86400000;

// The pointer leads into u.coupons, so it holds only while that list is not reshaped; callers use
// it within the same update. With duplicate codes the first entry wins.
Json* couponWithCode(MakerUser& u, const std::string& code) {
    for (Json& c : u.coupons) {
        if (c.is_object() && c.value("code", "") == code) return &c;
    }
    return nullptr;
}

// Runs change on the user; a refusal when there is none or when change
// refuses (returns a reason).
template <class Change>
MakerReply onUser(const std::shared_ptr<MakerCoreData>& data, std::optional<int32_t> uid, Change change) {
    // Starts as the missing-user refusal, so that reason stands both when uid is empty and when
    // updateUser does not run the lambda. A change clears it by returning nullopt.
    std::optional<std::string> refusal = std::string("用户不存在");
    Json payload;
    if (uid) {
        // change has to check before it writes: onUser itself undoes nothing when a reason comes
        // back.
        data->updateUser(*uid, [&](MakerUser& u) { refusal = change(u, payload); });
    }
    if (refusal) return MakerReply::code(kCodeRefused, *refusal);
    return wrapped(payload);
}

}  // namespace

Json defaultActivities() {
    // A month, as the maker's promotions run: the period shows its dates
    // without a year, so one of years would read as ending before it starts.
    const int64_t start = 1700000000000LL;
    // 30 × 86,400,000 is 2,592,000,000 ms, more than a 32-bit int holds, so the day constant has
    // to be 64-bit. The period ends at 1702592000000.
    const int64_t end = start + 30 * kDayMs;
    auto activity = [&](int id, const std::string& title, const std::string& summary, int weight,
                        const std::string& position, const std::string& couponCode) {
        // The world points pictures and pages at its web site when it starts.
        const std::string page = "http://www.quorelwifi.example/activity/" + std::to_string(id);
        // For id 1, targetUrl ends in /activity/1 and partakeUrl in /activity/1/partake. The
        // summary doubles as the content.
        return Json{{"id", id},
                    {"title", title},
                    {"summary", summary},
                    {"content", summary},
                    {"targetUrl", page},
                    {"partakeUrl", page + "/partake"},
                    {"iconImgUrl", ""},
                    {"promoteImgUrl", ""},
                    {"promoteBigImgUrl", ""},
                    {"startTime", start},
                    {"endTime", end},
                    {"weight", weight},
                    {"couponCode", couponCode},
                    {"displayPosition", position}};
    };
    return Json::array({
        activity(1, "新用户送豆", "注册即送 10 Quorel豆", 30, "dis_conn", ""),
        activity(2, "连网赢好礼", "每日连网抽奖", 20, "dis_conn", ""),
        activity(3, "Quorel享包半价", "首次兑换半价", 10, "dis_conn", ""),
        activity(4, "连上了！", "分享给好友再得 2 Quorel豆", 5, "succ_conn", ""),
    });
}

void installCouponLifeCycleRoutes(MakerServer& server, const std::shared_ptr<MakerCoreData>& data) {
    // Consumes an active coupon and marks the period online it paid for.
    server.on("coupon/use", [data](const MakerRequest& r) {
        const std::string code = r.value("code");
        const std::string session = r.value("sessionId");
        return onUser(data, uidOf(r), [&](MakerUser& u, Json& payload) -> std::optional<std::string> {
            Json* coupon = couponWithCode(u, code);
            // A second use of the same code finds USED and is refused, so one coupon cannot pay
            // twice.
            if (!coupon || coupon->value("state", "") != "ACTIVE") return std::string("该Quorel豆券不可用");
            (*coupon)["state"] = "USED";
            (*coupon)["stateDate"] = nowMs();
            // There is no break, so every record of the session is marked. Without a sessionId no
            // record is marked, though the coupon is still spent and its use logged.
            for (Json& record : u.timingRecords) {
                if (!record.is_object() || session.empty() || record.value("sessionId", "") != session) continue;
                record["couponed"] = true;
                record["couldCouponed"] = false;
                record["couponId"] = code;
                // Kept as text: a beanNum of 10 becomes "10", a missing one "0".
                record["couponBeanNum"] = std::to_string(coupon->value("beanNum", 0));
            }
            u.couponUses.push_back(Json{{"code", code}, {"sessionId", session}, {"time", nowMs()}});
            payload = Json{{"code", MakerServer::kCodeOk}, {"description", "已使用Quorel豆券抵扣"}};
            return std::nullopt;
        });
    });
    server.on("coupon/active", [data](const MakerRequest& r) {
        const std::string id = r.value("couponId");
        // Sent without the user: the coupon's code names its holder.
        return onUser(data, data->couponOwner(id), [&](MakerUser& u, Json& payload) -> std::optional<std::string> {
            // couponOwner ran before the update began, so the coupon is looked up afresh and its
            // state checked on the very entry that gets written.
            Json* coupon = couponWithCode(u, id);
            // A coupon already ACTIVE or USED is refused, so a repeated request does not reset
            // stateDate.
            if (!coupon || coupon->value("state", "") != "BIND") return std::string("该Quorel豆券无法激活");
            (*coupon)["state"] = "ACTIVE";
            (*coupon)["stateDate"] = nowMs();
            payload = Json{{"code", MakerServer::kCodeOk}, {"description", "激活成功"}};
            return std::nullopt;
        });
    });
    // The request names no user; the server only confirms the kind.
    server.on("coupon/get", [](const MakerRequest& r) {
        const std::string kind = r.value("couponDefId");
        // Any non-empty kind is confirmed and echoed back; no coupon is added to a user.
        if (kind.empty()) return MakerReply::code(kCodeRefused, "没有这种Quorel豆券");
        return wrapped(Json{{"code", MakerServer::kCodeOk}, {"description", "领取成功"}, {"couponDefId", kind}});
    });
    server.on("coupon/query", [data](const MakerRequest& r) {
        const std::string id = r.value("couponId");
        // An id without an owner is refused by onUser with its missing-user reason, before this
        // lambda can run.
        return onUser(data, data->couponOwner(id), [&](MakerUser& u, Json& payload) -> std::optional<std::string> {
            Json* coupon = couponWithCode(u, id);
            if (!coupon) return std::string("券不存在");
            // Copied, because payload is read after the update has ended.
            payload = *coupon;
            return std::nullopt;
        });
    });
    server.on(
        "coupon/queryUserTimingRecord",
        [data](const MakerRequest& r) {
            return onUser(data, uidOf(r), [&](MakerUser& u, Json& payload) -> std::optional<std::string> {
                payload = Json{{"timingRecordList", u.timingRecords}};
                return std::nullopt;
            });
        },
        RouteOptions{.acceptsLowerCasePlatform = true});
    server.on("activ/activityList", [data](const MakerRequest&) { return MakerReply::json(data->activities()); });
}

}  // namespace sim
