/*
 * Drives the activity handler against a simulated information host and checks when it fetches,
 * when it answers from stored records, and how those records become front-page banners and the
 * connected-page card. Replies arrive asynchronously, so a test starts a request with recordInto,
 * pumps until its Outcome has counted the call, and then reads the list and the cache. The banner
 * and card tests skip the network and write the records straight into the store.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/QNCoreDataService.h"
#include "core/QNSettingData.h"
#include "screens/QNActivityDataHandler.h"
#include "tests/wallet/ServiceTestEnv.h"

using platform::Json;

namespace {

constexpr const char* kPath = "/activ/activityList";
constexpr const char* kEvent = "QN_GET_ACTIVITY_LIST_EVENT";

// An activity as the information host lists it; null members are left out.
Json activity(const std::string& title, int weight, const Json& displayPosition, const Json& couponCode = nullptr) {
    // The addresses are built from the title so that a test can name the expected links: title "a"
    // gives a-icon.png as the icon and a.png as the promotion picture.
    Json a{{"title", title},
           {"summary", title + " summary"},
           {"iconImgUrl", "http://pics.example/" + title + "-icon.png"},
           {"promoteImgUrl", "http://pics.example/" + title + ".png"},
           {"targetUrl", "http://pages.example/" + title},
           {"startTime", 1700000000000LL},
           {"endTime", 1800000000000LL},
           {"weight", weight}};
    // A missing key and an empty string are different inputs here. An activity without a position
    // may appear on the front page, one with "" may not.
    if (!displayPosition.is_null()) a["displayPosition"] = displayPosition;
    if (!couponCode.is_null()) a["couponCode"] = couponCode;
    return a;
}

std::vector<std::string> titles(const std::vector<QNActivityListEntity>& records) {
    std::vector<std::string> out;
    // A record without a title still takes a place in the result, as "nil", so the length and
    // order stay comparable.
    for (const auto& r : records) out.push_back(r.title.value_or("nil"));
    return out;
}

// The count tells no answer from a repeated one, which the list alone could not show.
struct Outcome {
    int calls = 0;
    std::optional<QNActivityList> last;
};

QNActivityDataHandler::Completion recordInto(Outcome& o) {
    // The completion holds a reference to o, so the Outcome must live as long as a reply can still
    // call it. The list is copied into last and stays readable afterwards.
    return [&o](const QNActivityList& list) {
        ++o.calls;
        o.last = list;
    };
}

}  // namespace

class ActivityData : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The lambda captures this and reads served when a request comes in, so a test changes the
        // next reply just by assigning the field.
        world.maker().on(kPath, [this](const sim::MakerRequest&) { return sim::MakerReply::json(served); });
    }

    // Fills the cache as a good reply would.
    static void cache(const std::vector<Json>& activities) {
        QNCoreDataService store;
        // Old records go first, so each case sees exactly its own list, even an empty one. The
        // lists passed in are already in falling order of weight, the order in which the handler
        // returns records.
        store.deleteDataWithEntityType(2);
        for (const Json& a : activities) store.addDataWithEntityTypeWithData(2, a);
    }

    Json served = Json::array();
    std::shared_ptr<QNActivityDataHandler> handler = QNActivityDataHandler::create();
};

TEST_F(ActivityData, GoodReplyReplacesTheCacheAndFailuresAnswerFromIt) {
    // The order 1, 9, 5 tells the two views apart: replyObjects keeps it as sent, while the stored
    // records come back by falling weight as high, mid, low.
    served = Json::array({activity("low", 1, nullptr), activity("high", 9, "dis_conn"), activity("mid", 5, "succ_conn")});
    Outcome got;
    handler->requestActivityListWithBlock(recordInto(got));
    ASSERT_TRUE(pump([&] { return got.calls == 1; }));
    EXPECT_TRUE(got.last->fromReply);
    EXPECT_EQ(got.last->replyObjects, served);  // the reply's objects, in reply order
    EXPECT_EQ(titles(handler->queryEntityList()), (std::vector<std::string>{"high", "mid", "low"}));
    EXPECT_FALSE(QNSettingData::shouldGetInfoByEventName(kEvent));
    // The fetch time is stored under the event's name. It is kept here for comparison: a failure
    // must leave it equal, the good reply at the end must change it.
    const std::string fetched = platform::UserDefaults::standard().stringForKey(kEvent);

    struct Case {
        const char* what;
        sim::Fault fault;
    };
    // Three kinds of failure have to end alike: no connection, a body that does not parse, and a
    // valid 200 reply whose JSON is an object instead of an array.
    const Case failures[] = {{"host down", sim::Fault::drop()},
                             {"not JSON", sim::Fault::notJson()},
                             {"an object", sim::Fault::statusReply(200, R"({"code":101})", "application/json")}};
    for (const Case& c : failures) {
        // The fault of the previous case is removed first, so just the current one acts on the
        // path.
        world.maker().clearFaults();
        world.maker().fault(kPath, c.fault);
        // The clock moves on so that a fetch time written by mistake would differ from the kept
        // one. Without this step both could read the same and the check below would prove nothing.
        clock_->add(10);
        Outcome failed;
        handler->requestActivityListWithBlock(recordInto(failed));
        ASSERT_TRUE(pump([&] { return failed.calls == 1; })) << c.what;
        EXPECT_FALSE(failed.last->fromReply) << c.what;
        EXPECT_EQ(titles(failed.last->cachedRecords), (std::vector<std::string>{"high", "mid", "low"})) << c.what;
        EXPECT_EQ(handler->queryEntityList().size(), 3u) << c.what;
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kEvent), fetched) << c.what << ": no fetch time";
    }

    // An empty array is a list like any other: it empties the cache.
    world.maker().clearFaults();
    served = Json::array();
    clock_->add(10);
    Outcome emptied;
    handler->requestActivityListWithBlock(recordInto(emptied));
    ASSERT_TRUE(pump([&] { return emptied.calls == 1; }));
    EXPECT_TRUE(emptied.last->empty());
    EXPECT_TRUE(handler->queryEntityList().empty());
    EXPECT_NE(platform::UserDefaults::standard().stringForKey(kEvent), fetched);
}

TEST_F(ActivityData, OnlyTheLastWaitingCallerHearsBackAndAStopSilencesIt) {
    served = Json::array({activity("a", 1, nullptr)});
    Outcome first, second;
    handler->requestActivityListWithBlock(recordInto(first));
    // The second call takes the first one's place as the waiting caller, although both requests
    // reach the host. So first stays at 0 calls and second gets exactly 1, not one for each reply.
    handler->requestActivityListWithBlock(recordInto(second));
    ASSERT_TRUE(pump([&] { return second.calls == 1; }));
    // The condition is never true, so this pump runs its full time and gives an unwanted second
    // call the chance to show up.
    pump([] { return false; }, 0.3);  // the other reply arrives too
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(seen(kPath), 2u);

    // A screen that goes away stops the handler: a late reply calls nobody
    // and still leaves the cache alone.
    world.maker().fault(kPath, sim::Fault::delay(0.3));
    served = Json::array();
    Outcome late;
    handler->requestActivityListWithBlock(recordInto(late));
    handler->stopActivityDataHandlerRequest();
    EXPECT_FALSE(handler->hasCompletionHandler());
    // Pumping for 0.8 outlasts the 0.3 by which the reply is held back, so the zero below is not
    // merely a reply still on its way.
    pump([] { return false; }, 0.8);
    EXPECT_EQ(late.calls, 0);
    // The one record left is "a" from the first part. Had the late empty array been stored, the
    // size would be 0.
    EXPECT_EQ(handler->queryEntityList().size(), 1u);
}

TEST_F(ActivityData, QueryAsksTheServerOnlyForAnEmptyOrStaleCache) {
    served = Json::array({activity("a", 1, nullptr)});
    Outcome filled;
    // With nothing cached the call returns an empty list at once, and the fetched records come
    // later through the completion.
    EXPECT_TRUE(handler->queryActivityList(recordInto(filled)).empty());
    ASSERT_TRUE(pump([&] { return filled.calls == 1; }));

    Outcome fresh;
    // The records and their fetch time are now in place, so the cached list is the whole answer
    // and the completion is not kept.
    EXPECT_EQ(titles(handler->queryActivityList(recordInto(fresh))), std::vector<std::string>{"a"});
    EXPECT_FALSE(handler->hasCompletionHandler());
    EXPECT_EQ(seen(kPath), 1u);

    // From here the cache counts as stale. The old records are still returned at once, and a
    // second request goes out to refresh them.
    clock_->add(3601);
    Outcome stale;
    EXPECT_EQ(titles(handler->queryActivityList(recordInto(stale))), std::vector<std::string>{"a"});
    ASSERT_TRUE(pump([&] { return stale.calls == 1; }));
    EXPECT_EQ(seen(kPath), 2u);
    // Still 0 after the second reply has arrived, so the completion passed with the fresh query
    // was dropped and not left waiting.
    EXPECT_EQ(fresh.calls, 0);
}

TEST_F(ActivityData, FrontPageTakesAtMostThreeBannersMeantForIt) {
    Json noPicture = activity("nopic", 3, "dis_conn");
    noPicture.erase("promoteImgUrl");
    Json noLink = activity("nolink", 2, nullptr);
    noLink.erase("targetUrl");
    struct Case {
        const char* what;
        std::vector<Json> cached;
        Json banners;
    };
    // A banner is filled in the order imageUrl, clickUrl, displayPosition and stops at the first
    // value missing. So noPicture gives an empty object although it has a link, and still takes up
    // a place, while noLink keeps only its picture. The marker may stand among others, as in
    // "succ_conn,dis_conn".
    const Case cases[] = {
        {"five without a position: the first three in cache order",
         {activity("a", 5, nullptr), activity("b", 4, nullptr), activity("c", 3, nullptr), activity("d", 2, nullptr),
          activity("e", 1, nullptr)},
         Json::array({{{"imageUrl", "http://pics.example/a.png"}, {"clickUrl", "http://pages.example/a"}},
                      {{"imageUrl", "http://pics.example/b.png"}, {"clickUrl", "http://pages.example/b"}},
                      {{"imageUrl", "http://pics.example/c.png"}, {"clickUrl", "http://pages.example/c"}}})},
        {"the marker matches in its own letter case only; an empty position never",
         {activity("empty", 9, ""), activity("upper", 8, "DIS_CONN"), activity("among", 7, "succ_conn,dis_conn")},
         Json::array({{{"imageUrl", "http://pics.example/among.png"},
                       {"clickUrl", "http://pages.example/among"},
                       {"displayPosition", "succ_conn,dis_conn"}}})},
        {"a banner ends at the first value missing", {noPicture, noLink},
         Json::array({Json::object(), {{"imageUrl", "http://pics.example/nolink.png"}}})},
        {"nothing cached", {}, Json::array()},
    };
    for (const Case& c : cases) {
        cache(c.cached);
        EXPECT_EQ(handler->queryActivityListInFrontPage(), c.banners) << c.what;
    }
}

TEST_F(ActivityData, ConnectedPageCardPrefersTheActivityOfTheCouponThatPaid) {
    auto card = [](const std::string& t) {
        return Json{{"iconImgUrl", "http://pics.example/" + t + "-icon.png"},
                    {"title", t},
                    {"summary", t + " summary"},
                    {"clickUrl", "http://pages.example/" + t}};
    };
    // B's marker is in capitals with other letters around it, and B can still be chosen for this
    // page, unlike the front page where letter case counts.
    const std::vector<Json> couponed = {activity("front", 9, "dis_conn"), activity("A", 5, "succ_conn", "X"),
                                        activity("B", 4, "xSUCC_CONNx", "Y")};
    struct Case {
        const char* what;
        std::vector<Json> cached;
        bool withCoupon;
        std::string savedCode;
        // Nothing cached gives nullopt, while records of which none is meant for this page give an
        // empty object.
        std::optional<Json> expected;
    };
    // The saved code matters only when the coupon flag is set and an activity carries that code: Y
    // with the flag gives B. Z, or Y without the flag, falls back to A, the first activity for
    // this page. "front" has the greatest weight but is never taken.
    const Case cases[] = {
        {"paid with coupon Y", couponed, true, "Y", card("B")},
        {"paid with an unknown coupon", couponed, true, "Z", card("A")},
        {"paid with beans", couponed, false, "Y", card("A")},
        {"no activity for the page", {activity("front", 9, "dis_conn"), activity("none", 1, "")}, false, "",
         Json::object()},
        {"nothing cached", {}, false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        cache(c.cached);
        // Both settings are written for each case, so nothing left by the case before can decide
        // this one.
        QNSettingData::saveGetR2WithCoupon(c.withCoupon);
        QNSettingData::saveR2CouponCode(c.savedCode);
        EXPECT_EQ(handler->queryActivityInfoInConnectedPage(), c.expected) << c.what;
    }
}
