#include <algorithm>

#include "connection/QNNewMainViewController.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "tests/e2e/ConnectionScreenFixture.h"

using namespace platform::ui;
using platform::localized;

namespace {

// The application launched on no network, registered with the world and,
// when asked, signed in; the connection screen is tab 0.
class ConnectionRoad : public ConnectionScreenFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        clock->add(86400);
        launch();
        waitForLaunch();
        // The start-up run has reported: coming back to the front later
        // does not register the installation again.
        ASSERT_TRUE(pump([] { return QNManager::sharedInstance()->nDealTaskCount() >= 2; }));
        // Signed out on the first start of the day: the free-time notice.
        ASSERT_EQ(alertMessages(), std::vector<std::string>{platform::Localizer::shared().format("QNFreeAlert", 30)});
        ASSERT_TRUE(driver.pressAlertButton(0));
        auto tabs = tabs_();
        ASSERT_TRUE(tabs);
        screen = std::dynamic_pointer_cast<QNNewMainViewController>(tabs->viewControllers().at(0));
        ASSERT_TRUE(screen) << "tab 0 is not the connection screen";
        settle();
    }

    std::shared_ptr<QNMainContentView> statusView() const { return screen->mainContentView(); }
    std::vector<int32_t> drawnSince(size_t from) const {
        const auto& all = statusView()->drawnStatuses();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& r : Application::shared().alerts().history()) out.push_back(r.message);
        return out;
    }
    bool sawEvent(const std::string& name) const {
        for (const auto& e : platform::Analytics::shared().events()) {
            if (e.name == name) return true;
        }
        return false;
    }

};

}  // namespace

TEST_F(ConnectionRoad, OwnHotspotFromJoinToOnlineAndBack) {
    signIn();
    bool noticed = false;
    auto observer = platform::NotificationCenter::defaultCenter().observe(
        kQuorelWiFiHasLoginSuccessNotification, [&](const platform::Notification&) { noticed = true; });
    Hud::clearHistory();
    const size_t before = statusView()->drawnStatuses().size();

    joinFromSettings("QuorelWiFi");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();

    // Checking, a portal that wants a login, then the automatic login under
    // its overlay.
    std::vector<int32_t> drawn = drawnSince(before);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn.front(), STATUS_CHECKING);
    EXPECT_EQ(drawn[1], STATUS_CAN_LOGIN);
    EXPECT_EQ(drawn.back(), STATUS_NETWORK_OK);
    EXPECT_EQ(QNMainContentView::getMsgTagWithType(STATUS_CHECKING).detail, std::string("正在检查网络…"));
    std::vector<std::string> shown;
    for (const auto& e : Hud::history()) {
        if (e.action == "show") shown.push_back(e.text);
    }
    EXPECT_EQ(shown, std::vector<std::string>{localized("QNGetOnline")});

    // The portal got the installation and the user, and the user's token.
    auto posts = world.requests().forPath("/portal/auth");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(sim::findValue(posts[0].form, "username"), QNSettingData::getCID() + "-" + std::to_string(user.uid));
    EXPECT_EQ(sim::findValue(posts[0].form, "password"), user.token);
    EXPECT_TRUE(world.isLetThrough("QuorelWiFi"));

    EXPECT_TRUE(driver.showsText("QuorelWiFi"));
    EXPECT_TRUE(driver.showsText("每5M消耗1Quorel豆"));
    EXPECT_TRUE(driver.showsText("00:00:00"));
    auto button = driver.findAs<Button>("functionButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title(), "下线");
    EXPECT_TRUE(driver.canTap(button));
    EXPECT_TRUE(sawEvent("ios_monitor_online_success"));
    EXPECT_TRUE(noticed);

    loop->advance(3);
    EXPECT_TRUE(driver.showsText("00:00:03"));
    EXPECT_TRUE(driver.showsText("QuorelWiFi"));

    // The user logs out.
    ASSERT_TRUE(driver.tap("下线"));
    EXPECT_EQ(Hud::state().text, localized("QNShutdownning"));
    EXPECT_TRUE(Hud::isVisible());
    loop->advance(0.1);
    settle();
    EXPECT_FALSE(world.isLetThrough("QuorelWiFi"));
    EXPECT_TRUE(world.quorel().sessions().empty());
    EXPECT_EQ(alertMessages().back(), localized("QNShutdownSuccess"));
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(button->title(), "上线");
    EXPECT_TRUE(driver.canTap(button));
}

TEST_F(ConnectionRoad, DetectionsWhenTheNetworkChanges) {
    struct Case {
        std::string ssid;  // "" leaves the Wi-Fi
        bool open;
        int32_t status;
        bool offHotspotView;
    };
    // In this order: each step changes the network.
    const std::vector<Case> cases = {
        {"HomeWiFi", true, STATUS_INTERNET_DIRECT, true},
        {"CMCC", false, STATUS_CAN_LOGIN, false},
        {"", false, STATUS_NO_WIFI, true},
        {"CMCC", true, STATUS_INTERNET_DIRECT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid.empty() ? "no Wi-Fi" : c.ssid);
        Hud::clearHistory();
        if (c.ssid.empty()) {
            world.leaveNetwork();
        } else {
            world.letThrough(c.ssid, c.open);
            ASSERT_TRUE(world.joinNetwork(c.ssid));
        }
        ASSERT_TRUE(pump([&] { return screen->curStatus() == c.status && !screen->isGettingStattus(); }));
        settle();
        EXPECT_EQ(statusView()->status(), c.status);
        EXPECT_EQ(screen->mainTableView()->isHidden(), !c.offHotspotView);
        EXPECT_EQ(statusView()->isHidden(), c.offHotspotView);
        EXPECT_TRUE(world.requests().forPath("/portal/auth").empty());
        EXPECT_FALSE(Hud::isVisible());
        if (c.status == STATUS_NO_WIFI) {
            // The retry button (drawn behind the off-hotspot view) asks for
            // a Wi-Fi network and starts nothing.
            auto button = statusView()->functionButton();
            EXPECT_EQ(button->title(), "重试");
            button->sendActions(ControlEvent::TouchUpInside);
            loop->advance(0.2);
            EXPECT_EQ(alertMessages().back(), localized("QNNetMustConnectWiFi"));
            for (const auto& e : Hud::history()) EXPECT_NE(e.action, "show");
            ASSERT_TRUE(driver.pressAlertButton(0));
        }
    }
}

// A detection answers for the network it started on. The device moves
// while the China Mobile probe waits for its portal's answer: the network it
// moved to is detected, and the late answer about the one it left changes
// nothing there.
TEST_F(ConnectionRoad, ADetectionThatEndsOnAnotherNetwork) {
    struct Case {
        std::string ssid;
        bool open;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"ChinaNet", false, STATUS_CAN_LOGIN},
        {"HomeWiFi", true, STATUS_INTERNET_DIRECT},
    };
    world.letThrough("CMCC", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        auto answer = std::make_shared<sim::StopSignal>();
        world.probe().portalReply("CMCC", sim::Fault::heldUntil(answer));
        const size_t probes = seen(sim::ProbeSite::kIconPath);
        ASSERT_TRUE(world.joinNetwork("CMCC"));
        ASSERT_TRUE(pump([&] { return seen(sim::ProbeSite::kIconPath) > probes; }));
        world.letThrough(c.ssid, c.open);
        ASSERT_TRUE(world.joinNetwork(c.ssid));
        loop->runUntilIdle();
        const size_t moved = statusView()->drawnStatuses().size();
        answer->raise();
        settle();
        world.probe().clearPortalReplies();

        EXPECT_EQ(screen->curStatus(), c.status);
        EXPECT_EQ(statusView()->status(), c.status);
        const std::vector<int32_t> drawn = drawnSince(moved);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), STATUS_UNSUPPORTED), 0);
        if (c.status == STATUS_CAN_LOGIN) {
            EXPECT_EQ(statusView()->functionButton()->title(), "上线");
            EXPECT_TRUE(driver.canTap(statusView()->functionButton()));
        }
    }
}

TEST_F(ConnectionRoad, ChecksOfAnOnlineSessionKeepOneProbeAndOneClock) {
    signIn();
    joinFromSettings("QuorelWiFi");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    // The activity list the connection asked for is in, and the banner it
    // fills keeps its own timer: the timers counted below are the clock's.
    ASSERT_TRUE(pump([] { return !QNSettingData::shouldGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT); }));
    loop->runUntilIdle();
    const size_t timers = loop->pendingTimers();
    ASSERT_TRUE(statusView()->isClockRunning());

    // Coming back to the application re-checks the session: status 0, a
    // probe half a second later on its own thread, status 2 again, all
    // within one second; a reachability change during that probe starts
    // no second one.
    world.probe().fault("/favicon.ico", sim::Fault::delay(0.4));
    world.requests().clear();
    auto& app = Application::shared();
    app.enterBackground();
    app.enterForeground();
    EXPECT_EQ(screen->curStatus(), STATUS_CHECKING);
    loop->advance(0.5);
    ASSERT_TRUE(pump([&] { return screen->isGettingStattus(); }));
    platform::NetworkEnvironment::shared().notifyChanged();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK && !screen->isGettingStattus(); }));
    settle();
    EXPECT_EQ(world.requests().forPath("/favicon.ico").size(), 1u);
    EXPECT_EQ(statusView()->status(), STATUS_NETWORK_OK);

    EXPECT_TRUE(statusView()->isClockRunning());
    EXPECT_EQ(loop->pendingTimers(), timers);
    const std::string shown = statusView()->timeLabel()->text();
    loop->advance(2);
    EXPECT_EQ(loop->pendingTimers(), timers);
    EXPECT_NE(statusView()->timeLabel()->text(), shown);
}
