#include <dirent.h>

#include <filesystem>

#include "core/QNSettingData.h"
#include "platform/services/ImageCodec.h"
#include "platform/store/FileUtil.h"
#include "tests/e2e/AppFixture.h"

using namespace platform::ui;

namespace {

class LaunchTest : public AppFixture {};

TEST_F(LaunchTest, FreshLaunchRegistersHandsOverToTheTabBarAndLightsTheShareDot) {
    double before = clock->now();
    launch();
    // The first launch of a build waits one second, on the clock.
    EXPECT_GE(clock->now() - before, 1.0);
    EXPECT_NE(logText().find("app start"), std::string::npos);
    EXPECT_TRUE(platform::Analytics::shared().isStarted());

    // The splash screen handed the window over at once.
    auto d = QNAppDelegate::getMainAppDelegate();
    ASSERT_EQ(d, delegate);
    ASSERT_NE(d->getMainViewController(), nullptr);
    auto tabs = tabs_();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(d->getMainViewController()->viewControllers().front(), tabs);
    EXPECT_EQ(tabs->getCurSelectIndex(), 0);
    EXPECT_EQ(Application::shared().alerts().top(), nullptr);  // no client id yet is no failure
    EXPECT_TRUE(driver.showsText("WiFi 连接"));
    EXPECT_EQ(buttonImage(tabs->navigationItem().leftBarButtonItem), "Scan_QR_Icon");
    EXPECT_EQ(buttonImage(tabs->navigationItem().rightBarButtonItem), "Share_Icon");

    waitForLaunch();
    EXPECT_GE(seen("/ics/iosinstall"), 1u);
    EXPECT_GE(seen("/iplookup/iplookup.php"), 1u);
    EXPECT_TRUE(pump([&] { return seen("/ics/configSync") >= 1; }));
    // The purchase flag starts hidden on a new build; ics/iosIndex turns it on.
    EXPECT_TRUE(pump([] { return QNSettingData::getConfig() == "1"; }));
    EXPECT_EQ(seen("/ics/iosIndex"), 1u);

    // config/client offered share event "7": the red dot, the event
    // bookkeeping and the share picture.
    EXPECT_TRUE(pump([&] { return hasRedDot(tabs->navigationItem().rightBarButtonItem); }));
    EXPECT_TRUE(pump([] { return QNSettingData::shouldShowShareView(); }));
    std::string shareImg = platform::AppPaths::documents() + "/shareImg.png";
    EXPECT_EQ(QNSettingData::getShareImg(), shareImg);
    auto bytes = platform::readFile(shareImg);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(platform::ImageCodec::decode(*bytes).has_value());
}

TEST_F(LaunchTest, EachDeviceTokenIsSentOnce) {
    launch();
    waitForLaunch();
    auto& app = Application::shared();
    app.deliverDeviceToken(std::string("\x01\x23\x45\x67\x89\xab", 6));
    ASSERT_TRUE(pump([&] { return seen("/ics/pushToken") == 1; }));
    EXPECT_EQ(world.requests().forPath("/ics/pushToken")[0].param("pushToken"), "0123456789ab");

    // The same token again sends nothing: the next request carries the next token.
    ASSERT_TRUE(pump([] { return QNSettingData::getPushTokenFlag(); }));
    app.deliverDeviceToken(std::string("\x01\x23\x45\x67\x89\xab", 6));
    app.deliverDeviceToken(std::string("\xfe\xdc", 2));
    ASSERT_TRUE(pump([&] { return seen("/ics/pushToken") == 2; }));
    EXPECT_EQ(world.requests().forPath("/ics/pushToken")[1].param("pushToken"), "fedc");
}

TEST_F(LaunchTest, ResetsRunOncePerBuild) {
    launch();
    waitForLaunch();
    QNSettingData::saveEvaluateWeight(3);
    std::string store = platform::AppPaths::documents() + "/Tolvane.sqlite";
    ASSERT_TRUE(platform::writeFileAtomic(store, "kept"));
    ASSERT_TRUE(platform::writeFileAtomic(store + "-wal", "kept"));

    // The same build again: nothing is reset and nothing waits.
    double before = clock->now();
    relaunch();
    EXPECT_LT(clock->now() - before, 1.0);
    EXPECT_EQ(QNSettingData::getEvaluateWeight(), 3);
    EXPECT_TRUE(std::filesystem::exists(store));
    waitForLaunch();

    // A new build: the rating weight and the object store with its journal go
    // (the connection screen, built once the splash gives way, may open a
    // fresh, empty store at once).
    relaunch("321");
    EXPECT_EQ(QNSettingData::getEvaluateWeight(), 0);
    EXPECT_NE(platform::readFile(store).value_or(""), "kept");
    EXPECT_NE(platform::readFile(store + "-wal").value_or(""), "kept");
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("firstLaunch321"));
    waitForLaunch();
}

size_t threadCount() {
    size_t n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// The application and the world in one process, as in the default run:
// once launched and idle, few threads remain.
TEST_F(LaunchTest, IdleTheApplicationAndTheWorldRunFewThreads) {
    launch();
    waitForLaunch();
    size_t threads = 0;
    // The world's serving threads beyond its idle ones leave seconds after their work.
    pump([&] { return (threads = threadCount()) <= 24; }, 10);
    EXPECT_LE(threads, 24u);
}

TEST_F(LaunchTest, TheRouterRefusesScreensNotBuiltAndTheTabBarStaysPut) {
    launch();
    waitForLaunch();
    auto nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
    ASSERT_NE(nav, nullptr);

    // The user selects the Mine tab: its title and the "more" button.
    ASSERT_TRUE(driver.selectTab(1));
    EXPECT_TRUE(driver.showsText("我的"));
    EXPECT_EQ(buttonImage(tabs_()->navigationItem().rightBarButtonItem), "moreButton");
    EXPECT_EQ(tabs_()->navigationItem().leftBarButtonItem, nullptr);
    EXPECT_TRUE(pump([&] { return seen("/ics/iosIndex") == 2; }));

    // The Mine tab's "注册" opens the sign-up screen; a screen the router
    // does not have is refused, never faked.
    ASSERT_TRUE(driver.tap("注册"));
    EXPECT_EQ(nav->topViewController()->className(), "QNSignUpOneViewController");
    nav->popToRootViewController(false);
    QNScreenRouter::shared().uninstall(QNScreen::SignUp);
    ASSERT_TRUE(driver.tap("注册"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_NE(logText().find("screen not available: SignUp"), std::string::npos);
}

}  // namespace
