#include "connection/QNCMCCTableCell.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNSettingData.h"
#include "platform/loop/ThreadPool.h"
#include "tests/e2e/ConnectionScreenFixture.h"

using platform::Json;
using namespace platform::ui;

// The program's world keeps what its server learnt in a file beside the
// home: a run, a quit, and a second run on the same home carries on where
// the first stopped, with a world that starts from that file alone.
class SecondRun : public ConnectionScreenFixture {
protected:
    std::string worldFile() const { return home_ + ".world.json"; }

    void TearDown() override {
        ConnectionScreenFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove(worldFile(), ec);
    }
};

TEST_F(SecondRun, KeepsTheSignInTheBalanceAndTheCouponsAndLendsACarrierAccount) {
    int32_t uid = 0;
    {
        // The first run, on a world of its own.
        sim::World first;
        ASSERT_EQ(first.keepStateIn(worldFile()), std::nullopt);
        std::string error;
        ASSERT_TRUE(first.start(&error) && first.install(&error)) << error;
        first.addDemoAccount();
        launch();
        ASSERT_TRUE(pump([] { return !QNSettingData::getCID().empty(); }));
        ASSERT_TRUE(driver.tap(tabs_()->navigationItem().leftBarButtonItem->customView()));
        ASSERT_TRUE(driver.type("usernameField", "13800138000"));
        ASSERT_TRUE(driver.type("passwordField", "123456"));
        ASSERT_TRUE(driver.tap("signInButton"));
        ASSERT_TRUE(pump([] { return !QNSettingData::getUserID().empty(); }));
        uid = first.makerData().userByMobile("13800138000")->uid;
        first.makerData().setBeans(uid, 93);
        first.makerData().setCoupons(uid, Json::array({Json{{"code", "K1"},
                                                            {"couponDefCode", "def-K1"},
                                                            {"state", "ACTIVE"},
                                                            {"name", "留存券K1"},
                                                            {"manual", "抵 2 Quorel豆"},
                                                            {"icon", ""},
                                                            {"beanNum", 2},
                                                            {"stateExpireDate", 1700000000000LL + 5 * 86400000LL}}}));
        // The launch's replies land, and the share checks' pictures (the
        // launch's and the sign-in's) are fetched: the quit below leaves the
        // background work running in this process, where a fetch cut off
        // by the world's stop would take the picture from the second run.
        ASSERT_TRUE(pump([] {
            return QNSettingData::getShareActivityImg().has_value() && platform::ThreadPool::shared().pendingTasks() == 0;
        })) << "share picture " << QNSettingData::getShareActivityImg().has_value() << ", background tasks "
            << platform::ThreadPool::shared().pendingTasks();
        pump([] { return false; }, 0.3);
        // The user quits; the program's world goes with it. The fixture's
        // world has learnt nothing so far: all it knows in the second run
        // comes from the file.
        relaunch("", [&] {
            first.stop();
            world.stop();
            ASSERT_EQ(world.keepStateIn(worldFile()), std::nullopt);
            std::string error;
            ASSERT_TRUE(world.start(&error) && world.install(&error)) << error;
        });
    }
    waitForLaunch();
    ASSERT_TRUE(pump([] { return QNManager::sharedInstance()->nDealTaskCount() >= 2; }));
    screen = std::dynamic_pointer_cast<QNNewMainViewController>(tabs_()->viewControllers().at(0));
    ASSERT_TRUE(screen);

    // Still signed in, with the balance and the coupon.
    EXPECT_EQ(QNSettingData::getUserID(), std::to_string(uid));
    ASSERT_TRUE(driver.selectTab(1));
    EXPECT_TRUE(pump([&] { return driver.showsText("93"); }));
    EXPECT_TRUE(driver.showsText("用户ID:" + std::to_string(uid)));
    auto tapped = driver.tap("Quorel豆券");
    ASSERT_TRUE(tapped) << tapped.error;
    driver.pressAlertButton("关闭");
    EXPECT_TRUE(pump([&] { return driver.showsText("留存券K1"); }));
    ASSERT_TRUE(driver.goBack());
    ASSERT_TRUE(driver.selectTab(0));

    // The installation is known: the carrier card lends an account, and
    // the device goes online on "CMCC" with it.
    world.letThrough("HomeWiFi", true);
    joinFromSettings("HomeWiFi");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_INTERNET_DIRECT && !screen->isGettingStattus(); }));
    settle();
    lendCmccAccount();
    world.letThrough("CMCC", false);
    joinFromSettings("CMCC");
    loop->advance(0.1);  // the automatic login
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    EXPECT_TRUE(world.isLetThrough("CMCC"));
    EXPECT_TRUE(world.r2().sessions().back().running);
    settle();
}
