/*
 * Checks the dispatcher that turns a numeric tag into a coupon request and passes the reply to its
 * delegate. Each test sends tags to a simulated server, waits until the dispatcher has handled the
 * answer, then compares the request sent, what the delegate heard and how the overlay closed.
 * Since some tags tell the delegate nothing, the wait counts handled replies in a subclass of the
 * dispatcher instead of watching the delegate. Coupon state lives on the simulated server and
 * changes as tags are sent, so the order of requests matters.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/l10n/Localizer.h"
#include "platform/ui/Hud.h"
#include "tests/wallet/ServiceTestEnv.h"
#include "wallet/QNCouponProtocolHandler.h"

using platform::Json;
using platform::ui::Hud;
using platform::ui::HudEvent;

namespace {

// An accepted reply carries text and a refused one an empty optional, both with the tag; a lost
// request lands in failures with the tag alone.
struct Told : QNCouponProtocolDelegate {
    std::vector<std::pair<std::optional<std::string>, int>> replies;
    std::vector<int> failures;
    void couponInfoWithStringWithTag(const std::optional<std::string>& text, int tag) override {
        replies.emplace_back(text, tag);
    }
    void couponInfoFailedWithTag(int tag) override { failures.push_back(tag); }
    size_t heard() const { return replies.size() + failures.size(); }
};

// Read from the localizer, so the expectations follow the app's text table instead of repeating
// its wording.
std::string disconnect() { return platform::Localizer::shared().text("QNNetworkDisconnectToast"); }

// The overlay's last closing form: action, text and delay.
std::optional<HudEvent> lastMark() {
    // Walks from the newest event back and skips other actions, so a show event recorded after the
    // last mark does not hide it.
    for (auto it = Hud::history().rbegin(); it != Hud::history().rend(); ++it) {
        if (it->action == "success" || it->action == "error") return *it;
    }
    return std::nullopt;
}

}  // namespace

class CouponDispatcher : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // C1 is ready to be used with record s1, and C2 is still bound so that tag 2 has something
        // to activate. Later checks reach them by this position.
        world.makerData().setCoupons(user.uid, Json::array({{{"code", "C1"},
                                                              {"state", "ACTIVE"},
                                                              {"couponDefCode", "def"},
                                                              {"beanNum", 2},
                                                              {"stateExpireDate", 1700086400000LL}},
                                                             {{"code", "C2"}, {"state", "BIND"}}}));
        world.makerData().setTimingRecords(user.uid, Json::array({{{"sessionId", "s1"}, {"couldCouponed", true}}}));
        dispatcher->setDelegate(told);
    }

    // The dispatcher its owner keeps, counting the replies it handled.
    struct Counted : QNCouponProtocolHandler {
        int replies = 0;
        // The base class runs before the count goes up, so once a wait on the counter ends, the
        // delegate has already been told.
        void requestFinished(const std::shared_ptr<QNHTTPRequest>& r) override {
            QNCouponProtocolHandler::requestFinished(r);
            ++replies;
        }
        void requestFailed(const std::shared_ptr<QNHTTPRequest>& r) override {
            QNCouponProtocolHandler::requestFailed(r);
            ++replies;
        }
    };

    // Sends the tag and waits until the dispatcher has handled its reply.
    void send(int tag, const Json& info = nullptr) {
        // Taken before sending, so a reply handled during the call itself would count too. A
        // failed wait leaves only this helper; the calling test carries on.
        const int before = dispatcher->replies;
        dispatcher->couponProtocolRequestWithTagWithInfo(tag, info);
        ASSERT_TRUE(pump([&] { return dispatcher->replies > before; })) << "tag " << tag;
    }

    std::shared_ptr<Counted> dispatcher = std::make_shared<Counted>();
    std::shared_ptr<Told> told = std::make_shared<Told>();
};

TEST_F(CouponDispatcher, TagsSendTheirRequestsAndHandOnTheRawPayload) {
    // The told field is false for tags whose reply is handled but not handed to the delegate.
    struct Case {
        int tag;
        Json info;
        const char* path;
        const char* type;
        std::vector<std::pair<const char*, const char*>> params;
        bool told;
    };
    // The same coupon id goes out as "code" when a coupon is used, but stays "couponId" when one
    // is activated or queried. The platform value is lower case for the timing records and upper
    // case for getting a coupon. Using C1 and activating C2 here sets up the state checked after
    // the loop.
    const Case cases[] = {
        {0, nullptr, "/coupon/queryUserTimingRecord", "USED_TIME", {{"platform", "ios"}}, true},
        {1, {{"couponId", "C1"}, {"sessionId", "s1"}}, "/coupon/use", "USE_COUPON", {{"code", "C1"}, {"sessionId", "s1"}},
         true},
        {2, {{"couponId", "C2"}}, "/coupon/active", "ACTIVE_COUPON", {{"couponId", "C2"}}, false},
        {3, nullptr, "/coupon/queryUserCoupon", "USER_COUPON_QUERY", {}, true},
        {4, {{"couponId", "C1"}}, "/coupon/query", "QUERY_COUPON", {{"couponId", "C1"}}, false},
        {5, {{"couponDefId", "def"}}, "/coupon/get", "GET_COUPON", {{"couponDefId", "def"}, {"platform", "IOS"}}, false},
    };
    for (const Case& c : cases) {
        told->replies.clear();
        // A difference is compared instead of a total, so requests to the same path from before
        // this case do not matter.
        const size_t before = seen(c.path);
        send(c.tag, c.info);
        ASSERT_EQ(seen(c.path), before + 1) << c.path;
        const auto sent = world.requests().forPath(c.path).back();
        for (const auto& [name, value] : c.params) EXPECT_EQ(sent.param(name), value) << c.path << " " << name;
        EXPECT_EQ(QNCouponProtocolHandler::requestTypeOfTag(c.tag), c.type);
        ASSERT_EQ(told->replies.size(), c.told ? 1u : 0u) << c.path;
        if (!c.told) continue;
        EXPECT_EQ(told->replies[0].second, c.tag);
        ASSERT_TRUE(told->replies[0].first) << c.path << ": the server accepted it";
    }
    // The server's side of the life cycle: C1 was used, C2 activated.
    auto held = world.makerData().user(user.uid);
    // The positions are those of SetUp: coupon 0 is C1, coupon 1 is C2. Using C1 with session s1
    // also marks that timing record as paid by coupon.
    EXPECT_EQ(held->coupons[0].value("state", ""), "USED");
    EXPECT_EQ(held->coupons[1].value("state", ""), "ACTIVE");
    EXPECT_TRUE(held->timingRecords[0].value("couponed", false));

    // The coupon query's payload comes as the inner text, undecoded.
    told->replies.clear();
    send(3);
    ASSERT_EQ(told->replies.size(), 1u);
    // The payload is still JSON text and has to be parsed here. Both coupons are in it, the used
    // one too, so the dispatcher filters nothing.
    auto inner = platform::parseJson(*told->replies[0].first);
    ASSERT_TRUE(inner && inner->is_object());
    EXPECT_EQ(inner->at("couponResponseList").size(), 2u);
    EXPECT_EQ(inner->at("couponResponseList")[0].value("state", ""), "USED");  // C1 was used above

    // Any other tag sends nothing and tells nobody. Counted at the coupon
    // service: the start-up's own requests may still be arriving elsewhere.
    const size_t total = world.requests().forPeer("coupon").size();
    dispatcher->couponProtocolRequestWithTagWithInfo(7, nullptr);
    pump([] { return false; }, 0.2);
    EXPECT_EQ(world.requests().forPeer("coupon").size(), total);
    // The one reply is from the query just above; tag 7 added neither a reply nor a failure.
    EXPECT_EQ(told->heard(), 1u);
}

TEST_F(CouponDispatcher, RefusalsAndFailuresEndTheOverlayAndReachTheDelegateAsGiven) {
    // Reply, failure and mark are expected independently, since a case can produce one of them,
    // two, or none.
    struct Case {
        const char* what;
        int tag;
        const char* path;
        std::optional<sim::Fault> fault;
        std::optional<std::pair<bool, int>> reply;  // (text present, tag)
        std::optional<int> failure;
        std::optional<std::pair<std::string, std::string>> mark;  // action, text
        double delay;
    };
    // Both bodies come with HTTP status 200, and the code inside decides: 101 is a refusal, 100 an
    // acceptance. The second has no codeDesc, which leaves the success mark without text.
    const auto refusal = sim::Fault::statusReply(200, R"({"code":101,"codeDesc":"该Quorel豆券不可用"})", "application/json;charset=UTF-8");
    const auto bare = sim::Fault::statusReply(200, R"({"code":100,"response":"{}"})", "application/json;charset=UTF-8");
    // Lost queries reach the failure callback with their tag, but a lost activation shows only the
    // error mark. Using a coupon is stricter: an answer that is not JSON is reported like a
    // refusal, as an empty optional with tag 1, so the caller still learns the outcome. Timing
    // records that are not JSON tell the delegate nothing.
    const Case cases[] = {
        {"query refused", 3, "/coupon/queryUserCoupon", refusal, std::pair{false, 3}, {}, {}, 0},
        {"records not JSON", 0, "/coupon/queryUserTimingRecord", sim::Fault::notJson(), {}, {}, {}, 0},
        {"query lost", 3, "/coupon/queryUserCoupon", sim::Fault::drop(), {}, 3,
         std::pair{std::string("error"), disconnect()}, 1.0},
        {"records lost", 0, "/coupon/queryUserTimingRecord", sim::Fault::drop(), {}, 0,
         std::pair{std::string("error"), disconnect()}, 1.0},
        {"activation lost", 2, "/coupon/active", sim::Fault::drop(), {}, {},
         std::pair{std::string("error"), disconnect()}, 1.0},
        {"use accepted", 1, "/coupon/use", std::nullopt, std::pair{true, 1}, {},
         std::pair{std::string("success"), std::string("已使用Quorel豆券抵扣")}, 2.0},
        {"use accepted without a description", 1, "/coupon/use", bare, std::pair{true, 1}, {},
         std::pair{std::string("success"), std::string()}, 2.0},
        {"use refused", 1, "/coupon/use", refusal, std::pair{false, 1}, {},
         std::pair{std::string("error"), std::string("该Quorel豆券不可用")}, 1.0},
        {"use answered with no JSON", 1, "/coupon/use", sim::Fault::notJson(), std::pair{false, 1}, {},
         std::pair{std::string("error"), disconnect()}, 1.0},
    };
    for (const Case& c : cases) {
        world.maker().clearFaults();
        if (c.fault) world.maker().fault(c.path, *c.fault);
        // Put back for each case, because an accepted use changes C1 to USED on the server.
        world.makerData().setCoupons(user.uid, Json::array({{{"code", "C1"}, {"state", "ACTIVE"}}}));
        told->replies.clear();
        told->failures.clear();
        // Without this, lastMark() could return the closing mark of an earlier case.
        Hud::clearHistory();
        // The caller's overlay, blocking the screen behind.
        Hud::show("抵扣中...", platform::ui::HudMask::Black);
        // Every tag gets the same ids, including the two queries that need none.
        send(c.tag, {{"couponId", "C1"}, {"sessionId", "s1"}});
        if (c.reply) {
            ASSERT_EQ(told->replies.size(), 1u) << c.what;
            EXPECT_EQ(told->replies[0].first.has_value(), c.reply->first) << c.what;
            EXPECT_EQ(told->replies[0].second, c.reply->second) << c.what;
        } else {
            EXPECT_TRUE(told->replies.empty()) << c.what;
        }
        EXPECT_EQ(told->failures, c.failure ? std::vector<int>{*c.failure} : std::vector<int>{}) << c.what;
        auto mark = lastMark();
        ASSERT_EQ(mark.has_value(), c.mark.has_value()) << c.what;
        // The first two cases expect no closing mark, so there is no text or delay to compare.
        if (!mark) continue;
        EXPECT_EQ(mark->action, c.mark->first) << c.what;
        EXPECT_EQ(mark->text, c.mark->second) << c.what;
        EXPECT_EQ(mark->delay, c.delay) << c.what;
        // Moves the clock by exactly the mark's delay, 1.0 for an error and 2.0 for a success,
        // after which the overlay must have gone.
        platform::MainLoop::main().advance(c.delay);
        EXPECT_FALSE(Hud::isVisible()) << c.what << ": the interface is free again";
    }
}

TEST_F(CouponDispatcher, DelegateIsHeldWeaklyAndEveryQueryStillReachesALivingOne) {
    // An owner that is also the delegate does not keep itself through the dispatcher.
    std::weak_ptr<Told> gone = told;
    // The exchange empties the fixture's pointer and passes the object as a temporary. After the
    // call only the dispatcher could still own it, so expiry proves that it does not.
    dispatcher->setDelegate(std::exchange(told, nullptr));
    EXPECT_TRUE(gone.expired());
    // With no delegate left to observe, only the reply count shows that the answer was handled.
    send(3);  // a reply with nobody to tell is dropped quietly

    auto second = std::make_shared<Told>();
    dispatcher->setDelegate(second);
    dispatcher->couponProtocolRequestWithTagWithInfo(3);
    auto first = dispatcher->userCouponQueryRequest();
    dispatcher->couponProtocolRequestWithTagWithInfo(3);
    EXPECT_NE(dispatcher->userCouponQueryRequest(), first);
    // The second query replaced the first as the current request, yet both replies must arrive:
    // replacing a request does not cancel it.
    ASSERT_TRUE(pump([&] { return second->replies.size() == 2; }));
}
