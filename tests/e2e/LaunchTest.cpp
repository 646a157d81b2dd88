#include "tests/e2e/AppFixture.h"

namespace {

class LaunchTest : public AppFixture {};

TEST_F(LaunchTest, LaunchInstallsTheDelegateAndTheRouterRefusesScreensNotBuilt) {
    launch();
    auto d = QNAppDelegate::getMainAppDelegate();
    ASSERT_EQ(d, delegate);
    EXPECT_NE(logText().find("app start"), std::string::npos);

    // A screen that no library has wired in is refused, never faked.
    QNScreenRouter::shared().uninstall(QNScreen::Forum);
    EXPECT_FALSE(QNScreenRouter::shared().open(QNScreen::Forum));
    EXPECT_NE(logText().find("screen not available: Forum"), std::string::npos);
}

}  // namespace
