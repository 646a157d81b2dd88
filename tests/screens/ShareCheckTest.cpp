/*
 * Exercises QNCheckShareInfoHandler against the simulated server, in its two roles. A check
 * fetches "config/client", rewrites and decodes the configuration text inside the reply, stores it
 * with its pictures and posts a notification with the event id. A report sends the stored event id
 * to "coupon/executeEvent" and passes the server's decision to a delegate. Replies and saves
 * arrive asynchronously, so the tests pump the main loop until a condition holds, and they must
 * wait for the store separately from the notification.
 */
#include <memory>
#include <optional>
#include <string>

#include "core/QNSettingData.h"
#include "platform/notify/NotificationCenter.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "tests/core/ServerTestEnv.h"

using platform::Json;

namespace {

// Collects the delegate's answers in order; a growing list is also how the report test notices
// that a reply has come.
struct Outcomes : QNShareSuccessDelegate {
    std::vector<bool> answers;
    void sendShareSuccessInfoDone(bool granted) override { answers.push_back(granted); }
};

// What "config/client" answers: the configuration written with single
// quotes under configList[0].value.
std::string configReply(const std::string& value, int code = 100) {
    // The value is JSON-like text inside a JSON string. Dumping escapes its tabs and newlines, so
    // the client meets them as raw characters only after decoding the outer reply.
    return platform::dumpJson(Json{{"code", code}, {"configList", Json::array({Json{{"value", value}}})}});
}

class ShareCheckTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        observer = platform::NotificationCenter::defaultCenter().observe(
            kQNNotificationCheckShareInfoInBack, [this](const platform::Notification& n) {
                // The cast is unchecked, so the notification's object must be a string or null.
                // Null is recorded as an empty optional, which keeps "announced without an event"
                // apart from "not announced", where the list stays empty.
                auto id = std::static_pointer_cast<std::string>(n.object);
                posted.push_back(id ? std::optional<std::string>(*id) : std::nullopt);
            });
    }

    // Runs one check and waits for its reply to be handled (or for the
    // check to fail).
    void check() {
        // Counted beforehand because a test may run several checks; waiting for a mere non-zero
        // count would be satisfied by an earlier request.
        size_t before = seen("/config/client");
        auto handler = QNCheckShareInfoHandler::create();
        handler->checkShareInfoInBackground();
        ASSERT_TRUE(pump([&] { return seen("/config/client") > before; }));
        // The request reaching the server is not enough: its reply must also have been processed
        // here before the results are read.
        ASSERT_TRUE(pump([&] { return handler->socialShareProtocol()->request()->finished(); }));
    }
    void scriptConfig(const std::string& body) {
        // The status stays 200 even for bodies that can't be used, so the cases differ only in
        // what the client reads from the body.
        world.maker().fault("config/client", sim::Fault::statusReply(200, body, "application/json;charset=UTF-8"));
    }

    platform::ObserverToken observer;
    std::vector<std::optional<std::string>> posted;
};

TEST_F(ShareCheckTest, ConfigurationTextIsRewrittenBeforeDecoding) {
    struct Case {
        const char* value;
        std::optional<std::string> title;  // nothing: the configuration does not decode
    };
    // Raw tabs and newlines are illegal inside JSON strings, so they become a space and <br>.
    // Single quotes delimit the strings, so the apostrophe in "it's" ends the title early and the
    // text no longer decodes.
    const Case cases[] = {
        {"{'shareTitle':'a\tb','shareEventId':'9'}", "a b"},
        {"{'shareTitle':'line1\nline2','shareEventId':'9'}", "line1<br>line2"},
        {"{'shareTitle':'it's','shareEventId':'9'}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A known old title lets the wait below detect the store's change in both outcomes,
        // whether the title is replaced or removed.
        QNSettingData::saveShareInfo(Json{{"shareTitle", "old"}});
        scriptConfig(configReply(c.value));
        posted.clear();
        check();
        ASSERT_EQ(posted.size(), 1u);
        // The notification has been counted by now, but the save may still be under way, so the
        // stored title is awaited on its own.
        ASSERT_TRUE(pump([&] { return QNSettingData::getShareInfo().value("shareTitle", "") != "old"; }));
        if (c.title) {
            EXPECT_EQ(QNSettingData::getShareInfo().value("shareTitle", ""), *c.title);
            EXPECT_EQ(posted[0], "9");
        } else {
            // Removed: the defaults whose values are the key names.
            EXPECT_EQ(QNSettingData::getShareInfo().value("shareTitle", ""), "shareTitle");
            EXPECT_EQ(posted[0], std::nullopt);
        }
    }
}

TEST_F(ShareCheckTest, ASuccessfulCheckStoresTheConfigurationWithItsPicturesAndAnnouncesTheEvent) {
    ASSERT_TRUE(QNSettingData::shouldGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME));
    check();
    ASSERT_EQ(posted, std::vector<std::optional<std::string>>{"7"});
    EXPECT_FALSE(QNSettingData::shouldGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME));
    // Pictures are fetched after the configuration is announced, so the test waits for the
    // activity picture before reading the stored paths and request counts.
    ASSERT_TRUE(pump([] { return QNSettingData::getShareActivityImg().has_value(); }));
    EXPECT_EQ(QNSettingData::getShareImg(), platform::AppPaths::documents() + "/shareImg.png");
    EXPECT_EQ(QNSettingData::getShareInfo().value("shareEventId", ""), "7");
    EXPECT_EQ(seen("/pictures/share.png"), 1u);
    EXPECT_EQ(seen("/pictures/activity.png"), 1u);
}

TEST_F(ShareCheckTest, RepliesWithoutAUsableConfiguration) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // nothing: no answer at all
        bool recorded;                     // the fetch time is recorded
    };
    // The first two replies count as successful checks: the time is recorded, the stored
    // configuration is replaced and a notification goes out without an id, an empty event id being
    // treated as none. The last two change nothing and announce nothing.
    const Case cases[] = {
        {"empty event id", configReply("{'shareTitle':'t','shareEventId':''}"), true},
        {"no configList", R"({"code":100})", true},
        {"code 101", configReply("{'shareEventId':'9'}", 101), false},
        {"not JSON", "<html></html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded fetch time; otherwise the record left by the first two cases would
        // make the later ones look recorded too.
        platform::UserDefaults::standard().remove("QN_GET_SHARE_INFO_EVENT_NAME");
        QNSettingData::saveShareInfo(Json{{"shareTitle", "kept"}});
        scriptConfig(*c.body);
        posted.clear();
        check();
        EXPECT_EQ(!QNSettingData::shouldGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(posted, std::vector<std::optional<std::string>>{std::nullopt});
            // The store runs off the main thread: a save still on its way
            // would land in the next case, over the configuration it keeps.
            ASSERT_TRUE(pump([] { return QNSettingData::getShareInfo().value("shareTitle", "") != "kept"; }));
        } else {
            EXPECT_TRUE(posted.empty());
            EXPECT_EQ(QNSettingData::getShareInfo().value("shareTitle", ""), "kept");
        }
    }
}

TEST_F(ShareCheckTest, TheShareReportTellsWhetherTheServerGrantedTheCoupon) {
    registerInstallation();
    auto outcomes = std::make_shared<Outcomes>();
    auto report = [&] {
        auto handler = QNCheckShareInfoHandler::create();
        handler->setShareDelegate(outcomes);
        size_t before = outcomes->answers.size();
        handler->sendShareSuccessInfo();
        // Returns false if no answer comes in time, so callers can assert on it. Comparing with
        // the earlier count makes each call wait for its own answer.
        return pump([&] { return outcomes->answers.size() > before; });
    };

    // No configuration saved: the report goes without an event and earns nothing.
    ASSERT_TRUE(report());
    EXPECT_FALSE(world.requests().forPath("/coupon/executeEvent").back().param("event").has_value());
    EXPECT_EQ(outcomes->answers.back(), false);

    // With event "7" saved: granted once, then no more for this installation.
    QNSettingData::saveShareInfo(Json{{"shareEventId", "7"}});
    ASSERT_TRUE(report());
    EXPECT_EQ(world.requests().forPath("/coupon/executeEvent").back().param("event"), "7");
    EXPECT_EQ(outcomes->answers.back(), true);
    ASSERT_TRUE(report());
    EXPECT_EQ(outcomes->answers.back(), false);
    // The second report was answered with a refusal, and the server's own list confirms that a
    // single grant was made.
    EXPECT_EQ(world.makerData().shareGrants().size(), 1u);

    // A report that gets no answer tells the delegate nothing.
    world.maker().fault("coupon/executeEvent", sim::Fault::drop());
    // Sent by hand instead of through report(), which would wait for an answer that isn't coming.
    auto handler = QNCheckShareInfoHandler::create();
    handler->setShareDelegate(outcomes);
    size_t answers = outcomes->answers.size();
    handler->sendShareSuccessInfo();
    // Three reports went before this one, so the fourth request shows that it did reach the
    // server.
    ASSERT_TRUE(pump([&] { return seen("/coupon/executeEvent") == 4; }));
    // The condition never holds, so this just runs the loop for 0.3 s and gives a stray answer
    // time to show up.
    pump([] { return false; }, 0.3);
    EXPECT_EQ(outcomes->answers.size(), answers);
}

}  // namespace
