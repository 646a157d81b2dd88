// The application's own Wi-Fi (no world's control address: the network the
// user names with join): each network is an access point of its own, with
// an address of its own, the same at every launch. What the application
// keeps per access point (a session's logged-in marks) stays with its
// network: a lent session on ChinaNet outlives a visit to CMCC, a relaunch,
// and a stop that fell due away from its hotspot resumes there.

#include <set>
#include <string>

#include "WifiWorlds.h"
#include "tests/e2e/CmccLentFixture.h"

namespace {

TEST(OwnWifiState, EachNetworkIsAnAccessPointOfItsOwnTheSameAtEveryLaunch) {
    std::set<std::string> bssids, addresses;
    for (const char* ssid : {"HomeWiFi", "CMCC", "CMCC-WEB", "ChinaNet", "QuorelWiFi", "cmcc", "Café 5G"}) {
        const platform::WifiState s = ownWifiState(ssid);
        EXPECT_EQ(s.ssid, ssid);
        EXPECT_TRUE(s.reachable && s.viaWifi);
        EXPECT_EQ(s.bssid.size(), 17u) << s.bssid;
        EXPECT_EQ(s.bssid.rfind("02:", 0), 0u) << s.bssid;
        EXPECT_EQ(s.ipv4.rfind("10.", 0), 0u) << s.ipv4;
        bssids.insert(s.bssid);
        addresses.insert(s.ipv4);
        const platform::WifiState again = ownWifiState(ssid);
        EXPECT_EQ(again.bssid, s.bssid);
        EXPECT_EQ(again.ipv4, s.ipv4);
    }
    EXPECT_EQ(bssids.size(), 7u);
    EXPECT_EQ(addresses.size(), 7u);
}

// The simulated world plays the portals and the maker; the device's Wi-Fi
// is the application's own, as on the road without a world in the process.
class OwnWifi : public CmccLent {
protected:
    void SetUp() override {
        CmccLent::SetUp();
        world.setWifiReachesDevice(false);
        wifi = ownWifi();
        ASSERT_NO_FATAL_FAILURE(joinOwn("HomeWiFi"));
    }
    // As on the phone: out to the settings, join there, back. The world's
    // portals see the device on that hotspot; the application sees its own
    // Wi-Fi's state of it.
    void joinOwn(const std::string& ssid) {
        auto& app = platform::ui::Application::shared();
        app.enterBackground();
        ASSERT_TRUE(world.joinNetwork(ssid));
        bool joined = false;
        wifi.join(ssid, [&](FrontEnd::World::Answer a) { joined = !a.error; });
        ASSERT_TRUE(joined);
        app.enterForeground();
        loop->advance(0.2);
        settle();
    }
    // A China Telecom account lent through its card, off the hotspot.
    void lendChinaNet(int64_t seconds) {
        world.r2().setPlan(cmccGrantOf(seconds, seconds));
        signIn();
        ASSERT_NO_FATAL_FAILURE(lendChinaNetAccount());
    }
    // Online on ChinaNet, the lent account logged in by itself.
    void onlineOnChinaNet() {
        world.letThrough("ChinaNet", false);
        ASSERT_NO_FATAL_FAILURE(joinOwn("ChinaNet"));
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return screen->curStatus() == STATUS_NETWORK_OK && world.chinaNet().sessions().size() == 1;
        })) << "status " << screen->curStatus() << " " << lastAlert();
        ASSERT_TRUE(pump([&] { return seenAt("/ics/r2start").size() == 1; }));
        settle();
    }
    // On ChinaNet the session shows as this application's: online, its
    // clock running, 下线 to end it.
    void showsTheSessionOnline() {
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return screen->curStatus() == STATUS_NETWORK_OK;
        })) << "status " << screen->curStatus() << " " << lastAlert();
        settle();
        EXPECT_TRUE(QNSettingData::isLogined());
        EXPECT_EQ(screen->mainContentView()->functionButton()->title(), "下线");
        EXPECT_TRUE(screen->mainContentView()->isClockRunning());
        ASSERT_TRUE(delegate->sessionOwner()->session().current());
    }
    // 下线 closes the session at the portal and at the maker.
    void logoutCloses() {
        ASSERT_TRUE(driver.tap("下线"));
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return world.chinaNet().sessions().empty() && screen->curStatus() == STATUS_CAN_LOGIN;
        })) << "status " << screen->curStatus() << " " << lastAlert();
        settle();
        EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);
        EXPECT_FALSE(delegate->sessionOwner()->session().current());
    }

    FrontEnd::World wifi;
};

TEST_F(OwnWifi, ALentSessionOnChinaNetOutlivesAVisitToCmccAndARelaunch) {
    ASSERT_NO_FATAL_FAILURE(lendChinaNet(7200));
    ASSERT_NO_FATAL_FAILURE(onlineOnChinaNet());
    const std::string chinaNetAp = platform::NetworkEnvironment::shared().state().bssid;

    // CMCC, whose portal holds the device, asks for a login there.
    world.letThrough("CMCC", false);
    ASSERT_NO_FATAL_FAILURE(joinOwn("CMCC"));
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; })) << "status " << screen->curStatus();
    EXPECT_NE(platform::NetworkEnvironment::shared().state().bssid, chinaNetAp);
    dismissAlerts();

    // Back on ChinaNet, the session is there as it was.
    ASSERT_NO_FATAL_FAILURE(joinOwn("ChinaNet"));
    ASSERT_NO_FATAL_FAILURE(showsTheSessionOnline());
    EXPECT_EQ(world.chinaNet().sessions().size(), 1u);

    // A fresh launch, the device joined to ChinaNet again, brings it back.
    relaunchToScreen([] { platform::NetworkEnvironment::shared().setState({}); });
    ASSERT_NO_FATAL_FAILURE(joinOwn("ChinaNet"));
    ASSERT_NO_FATAL_FAILURE(showsTheSessionOnline());
    ASSERT_NO_FATAL_FAILURE(logoutCloses());
    EXPECT_EQ(seenAt("/ics/r2start").size(), 1u);
}

TEST_F(OwnWifi, AStopDueAwayFromChinaNetResumesBackOnIt) {
    ASSERT_NO_FATAL_FAILURE(lendChinaNet(600));
    ASSERT_NO_FATAL_FAILURE(onlineOnChinaNet());

    // The lent time runs out while the device is on CMCC: the session's
    // logout can only run on its own hotspot.
    world.letThrough("CMCC", false);
    ASSERT_NO_FATAL_FAILURE(joinOwn("CMCC"));
    clock->add(700);
    loop->advance(1.0);
    settle();
    pump([] { return false; }, 0.3);
    settle();
    EXPECT_EQ(world.chinaNet().sessions().size(), 1u);
    dismissAlerts();

    // Back on ChinaNet, the logout resumes and closes the session.
    ASSERT_NO_FATAL_FAILURE(joinOwn("ChinaNet"));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return world.chinaNet().sessions().empty() && screen->curStatus() == STATUS_CAN_LOGIN;
    })) << "status " << screen->curStatus() << " " << lastAlert() << "\n" << logTail();
    settle();
    EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);
    EXPECT_FALSE(delegate->sessionOwner()->session().current());
}

}  // namespace
