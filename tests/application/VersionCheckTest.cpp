/*
 * Drives the version check against a simulated server and compares what the user sees with what a
 * background check posts. A foreground check answers with an alert or a text in the overlay, a
 * background one with a notification whose text the fixture collects. The first test runs both for
 * each server behaviour; the second follows the alert's buttons to the address that is opened, or
 * to none.
 */
#include "application/QNCheckVersionUpdateHandler.h"
#include "platform/l10n/Localizer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;
using platform::Json;

class VersionCheckTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        registerInstallation();
        observer = platform::NotificationCenter::defaultCenter().observe(QNCheckVersionUpdateHandler::kNotification,
                                                                         [this](const platform::Notification& n) {
                                                                             // A notification without an object is still
                                                                             // recorded, as "(none)", so a wait for an answer
                                                                             // ends and the comparison shows what came.
                                                                             auto text = std::static_pointer_cast<std::string>(n.object);
                                                                             posted.push_back(text ? *text : "(none)");
                                                                         });
    }

    // Runs a foreground check to its end: the alert or the overlay's answer.
    void checkInForeground() {
        // The wait below takes any form but Progress as the overlay's answer, so the overlay has
        // to be up before the check starts.
        Hud::show();
        size_t alertsBefore = alerts().history().size();
        handler->checkVersionUpdate();
        ASSERT_TRUE(pump([&] { return alerts().history().size() > alertsBefore || Hud::state().form != HudForm::Progress; }));
    }

    // The outcomes of one server behaviour, in the foreground and behind.
    struct Outcome {
        std::string shown;   // the alert title, or the overlay's text
        std::string posted;  // the background notification
        bool operator==(const Outcome&) const = default;
    };
    // Foreground first, then background, against the same server state. The alert is closed and
    // the overlay dismissed in between, so neither is taken for the next case's answer.
    Outcome outcome() {
        Outcome o;
        checkInForeground();
        o.shown = alerts().top() ? alerts().top()->title() : Hud::state().text;
        if (alerts().top()) driver.pressAlertButton("取消");
        Hud::dismiss();
        // Drops whatever the foreground check may have posted; the first entry after this is the
        // background's.
        posted.clear();
        handler->checkVersionUpdateInBackground();
        // A fatal assertion can't be used in a function that returns a value, so a timeout goes on
        // to the next line, which must allow for an empty list.
        EXPECT_TRUE(pump([&] { return !posted.empty(); }));
        o.posted = posted.empty() ? "" : posted.front();
        return o;
    }

    std::vector<std::string> posted;
    platform::ObserverToken observer;
    // What asks keeps the handler until the reply.
    std::shared_ptr<QNCheckVersionUpdateHandler> handler = std::make_shared<QNCheckVersionUpdateHandler>();
};

TEST_F(VersionCheckTest, OnlyAnObjectWithAnAddressIsAnOffer) {
    const std::string failed = platform::Localizer::shared().text("QNCheckVersionUpdateFailed");
    const Json offer{{"versionName", "2.0"}, {"url", "https://apps.apple.example/cn/app/id1"}, {"description", "更快更稳"}};
    struct Case {
        const char* name;
        std::function<void(sim::World&)> script;
        Outcome expected;
    };
    // "no server" has to stay last: it stops the world, and nothing here starts it again. The 500
    // reply carries a url and still counts as a failure, while "newest" and "no address" both post
    // "False" and differ only in the text shown.
    const Case cases[] = {
        {"offer", [&](sim::World& w) { w.screens().setVersionOffer(offer); }, {"有新版本:2.0", "True"}},
        {"newest", [](sim::World& w) { w.screens().setVersionOffer(std::nullopt); }, {"您使用的已是最新版！", "False"}},
        {"no address", [](sim::World& w) { w.screens().setVersionOffer(Json{{"versionName", "2.0"}}); }, {failed, "False"}},
        {"server error", [](sim::World& w) { w.maker().fault("msg/iosUpdate", sim::Fault::statusReply(500, "{\"url\":\"x\"}")); },
         {failed, "False"}},
        {"not json", [](sim::World& w) { w.maker().fault("msg/iosUpdate", sim::Fault::notJson()); }, {failed, "False"}},
        {"no server", [](sim::World& w) { w.stop(); }, {failed, "False"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script(world);
        EXPECT_EQ(outcome(), c.expected);
        if (world.running()) world.maker().clearFaults();
    }
}

TEST_F(VersionCheckTest, UpgradeOpensOnlyAWebAddress) {
    struct Case {
        std::string url;
        int button;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"https://apps.apple.example/cn/app/id1", 1, {"https://apps.apple.example/cn/app/id1"}},
        {"https://apps.apple.example/cn/app/id1", 0, {}},
        {"itms-services://?action=download-manifest", 1, {}},
    };
    for (const auto& c : cases) {
        // Each case needs a new application object: the second expects no opened address right
        // after the first opened one.
        platform::ui::Application::resetShared();
        world.screens().setVersionOffer(Json{{"versionName", "2.0"}, {"url", c.url}, {"description", "更快更稳"}});
        checkInForeground();
        // A failed assertion in checkInForeground leaves only that helper, and an overlay answer
        // also ends its wait, so the alert is tested before use.
        auto alert = alerts().top();
        ASSERT_TRUE(alert) << c.url;
        EXPECT_EQ(alert->message(), "更快更稳");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "升级");
        EXPECT_FALSE(Hud::isVisible());
        ASSERT_TRUE(driver.pressAlertButton(c.button));
        EXPECT_EQ(openedURLs(), c.opened) << c.url;
    }
}
