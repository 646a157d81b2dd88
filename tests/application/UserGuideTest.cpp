/*
 * Checks the user guide's two ways of ending. Opened through the router with isEnterBySelect set,
 * it is walked through with the driver, and the button on its last page takes it off the
 * navigation controller. Built directly with init() and presented without that flag, it stays
 * presented after finish().
 */
#include "application/QNUserGuideViewController.h"
#include "application/SettingsScreens.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;

class UserGuideTest : public ScreenTest {};

TEST_F(UserGuideTest, FivePagesAndTheStartButtonDismissesWhenOpenedFromSettings) {
    registerInstallation();
    composeSettingsScreens();
    // Counted before the guide opens, since the setup steps above may already have sent such
    // requests; the checks below compare against these numbers.
    const size_t configBefore = seen("/ics/configSync");
    const size_t installsBefore = seen("/ics/iosinstall");

    ASSERT_TRUE(QNScreenRouter::shared().open(QNScreen::UserGuide, platform::Json{{"isEnterBySelect", true}}, nav));
    auto guide = std::dynamic_pointer_cast<QNUserGuideViewController>(nav->presentedViewController());
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->isEnterBySelect());
    EXPECT_TRUE(guide->lastPresentationAnimated() || nav->lastPresentationAnimated());

    auto intro = guide->introView();
    ASSERT_TRUE(intro);
    std::vector<std::string> titles;
    for (const auto& p : intro->pages()) titles.push_back(p.title + "|" + p.desc + "|" + p.desc2 + "|" + p.imageName);
    EXPECT_EQ(titles, (std::vector<std::string>{"QuorelWiFi|免费WiFi连接工具，装机必备||guide1", "Quorel豆|有豆Quorel连，无豆送券||guide2",
                                                "Quorel豆券|免费体验券，每天送哦^_^||guide3",
                                                "Quorel享包|专属资源，快速稳定连网|iPad也支持哦!|guide4",
                                                "上网流程|轻松上网，只需三步||guide5"}));

    // Making the guide runs the registration steps again: with a client id,
    // a key and a location stored, only the configuration request goes out.
    ASSERT_TRUE(pump([&] { return seen("/ics/configSync") > configBefore; }));
    // Read only after the configuration request has arrived, so the registration steps have had
    // their chance to send an install request too.
    EXPECT_EQ(seen("/ics/iosinstall"), installsBefore);

    // Four swipes lead from the first of five pages to the fifth, where the start button is
    // tapped.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver.swipe(intro, -1, 0));
    ASSERT_TRUE(driver.tap("立即体验"));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController(), nav->topViewController());
}

TEST_F(UserGuideTest, NotOpenedFromSettingsItStaysWhenFinished) {
    auto guide = QNUserGuideViewController::init();
    nav->presentViewController(guide, true);
    guide->introView()->finish();
    EXPECT_EQ(nav->presentedViewController(), guide);
}
