#include "application/QNMainTabViewControllerImpl.h"
#include "core/QNSettingData.h"
#include "platform/ui/Hud.h"
#include "tests/e2e/AppFixture.h"

using namespace platform::ui;

namespace {

struct Titled : ViewController {
    explicit Titled(std::string t) { setTitle(std::move(t)); }
};

class TabBarTest : public AppFixture {
protected:
    // A launched application whose start-up work is over, with stand-ins
    // for the screens the bar buttons open, so that a test sees which one
    // was asked for.
    void SetUp() override {
        AppFixture::SetUp();
        launch();
        waitForLaunch();
        for (auto [screen, title] : {std::pair{QNScreen::SignIn, "sign-in"}, std::pair{QNScreen::Settings, "settings"},
                                     std::pair{QNScreen::Coupon, "coupon"}}) {
            std::string t = title;
            QNScreenRouter::shared().install(screen, [t](const platform::Json&, const std::shared_ptr<NavigationController>&) {
                return std::make_shared<Titled>(t);
            });
        }
        tabs = std::dynamic_pointer_cast<QNMainTabViewControllerImpl>(tabs_());
        ASSERT_NE(tabs, nullptr);
        nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
    }

    void shareResult(std::optional<std::string> eventId) {
        std::shared_ptr<void> object;
        if (eventId) object = std::make_shared<std::string>(*eventId);
        platform::NotificationCenter::defaultCenter().post(kQNNotificationCheckShareInfoInBack, object);
        loop->runUntilIdle();
    }
    Driver::Result tapBar(bool right) {
        auto item = right ? tabs->navigationItem().rightBarButtonItem : tabs->navigationItem().leftBarButtonItem;
        return driver.tap(item->customView());
    }
    std::string top() const { return nav->topViewController()->title(); }

    std::shared_ptr<QNMainTabViewControllerImpl> tabs;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(TabBarTest, ShareResultsKeepTheEventBookkeepingInOrder) {
    struct Step {
        bool flagBefore;
        std::optional<std::string> event;
        std::optional<std::string> lastAfter;
    };
    QNSettingData::saveShowShareViewWithEventId(std::nullopt);
    // With the flag NO (after a launch, a sign-in or a tap on share) a new id
    // only sets the flag; the next result with it stores it; the same id
    // again stores nothing more; no event stores the missing-object text.
    const Step steps[] = {
        {false, "8", std::nullopt},
        {true, "8", "8"},
        {true, "8", "8"},
        {true, std::nullopt, "(null)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.event.value_or("none"));
        QNSettingData::saveShouldShowShareView(s.flagBefore);
        shareResult(s.event);
        EXPECT_EQ(QNSettingData::getLastShareEventId(), s.lastAfter);
        EXPECT_EQ(QNSettingData::shouldShowShareView(), s.event.has_value() || s.flagBefore);
        EXPECT_EQ(hasRedDot(tabs->navigationItem().rightBarButtonItem), s.event.has_value());
        EXPECT_EQ(tabs->isTrue(), s.event ? "YES" : "NO");
    }
}

TEST_F(TabBarTest, ButtonsFollowTheTabTheUserSelectsAndActionsFollowTheSelectedIndex) {
    // A result while the Mine tab is shown changes no button; the dot shows
    // when the user comes back.
    ASSERT_TRUE(driver.selectTab(1));
    shareResult("9");
    EXPECT_EQ(buttonImage(tabs->navigationItem().rightBarButtonItem), "moreButton");
    ASSERT_TRUE(driver.selectTab(0));
    EXPECT_TRUE(hasRedDot(tabs->navigationItem().rightBarButtonItem));

    // Selected in code (as a sign-in does), the Mine tab wears its own bar:
    // "我的" and the button that opens the settings screen, no scan button.
    tabs->selectAtIndex(1);
    EXPECT_EQ(tabs->getCurSelectIndex(), 1);
    EXPECT_EQ(buttonImage(tabs->navigationItem().rightBarButtonItem), "moreButton");
    EXPECT_EQ(tabs->navigationItem().leftBarButtonItem, nullptr);
    EXPECT_TRUE(driver.showsText("我的"));
    ASSERT_TRUE(tapBar(true));
    EXPECT_EQ(top(), "settings");
    nav->popViewController(false);

    // Back on tab 0 in code, the connection tab's buttons come back, the
    // red dot with them.
    tabs->selectAtIndex(0);
    EXPECT_TRUE(hasRedDot(tabs->navigationItem().rightBarButtonItem));
    // Signed out, the scan button opens the sign-in screen.
    ASSERT_TRUE(tapBar(false));
    EXPECT_EQ(top(), "sign-in");
    nav->popViewController(false);

    // On tab 0 the share button clears the share flag and asks for the
    // sheet, with the Weibo text prepared first.
    QNSettingData::saveShouldShowShareView(true);
    ASSERT_TRUE(tapBar(true));
    EXPECT_FALSE(QNSettingData::shouldShowShareView());
    EXPECT_EQ(tabs->sinaShareContent(), "QuorelWiFi\n免费连接热点\nhttp://www.quorelwifi.example/share");
    EXPECT_EQ(tabs->sinaShareImage(), platform::AppPaths::documents() + "/shareImg.png");
    EXPECT_EQ(nav->viewControllers().size(), 1u);  // no sheet until it is built
}

TEST_F(TabBarTest, HandOverToTheMineTabShowsTheMineTabsBar) {
    // As after a sign-up: the new stack opens on the Mine tab, under its
    // own title and its "more" button.
    QNAppDelegate::getMainAppDelegate()->goMainViewController(true);
    tabs = std::dynamic_pointer_cast<QNMainTabViewControllerImpl>(tabs_());
    nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
    EXPECT_EQ(tabs->getCurSelectIndex(), 1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(driver.showsText("我的"));
    EXPECT_FALSE(driver.showsText("WiFi 连接"));
    EXPECT_EQ(tabs->navigationItem().leftBarButtonItem, nullptr);
    EXPECT_EQ(buttonImage(tabs->navigationItem().rightBarButtonItem), "moreButton");
    ASSERT_TRUE(tapBar(true));
    EXPECT_EQ(top(), "settings");
}

TEST_F(TabBarTest, AReportedShareTellsTheUserWhatItEarned) {
    // Another share code than 200 reports nothing.
    tabs->shareFinished(-1);
    EXPECT_EQ(seen("/coupon/executeEvent"), 0u);

    // Granted while signed out: the alert offers to sign in.
    tabs->shareFinished(200);
    ASSERT_TRUE(pump([] { return Application::shared().alerts().top() != nullptr; }));
    auto alert = Application::shared().alerts().top();
    EXPECT_EQ(alert->title(), "加券成功");
    EXPECT_EQ(alert->message(), "请登陆后查看！");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "登录");
    ASSERT_TRUE(driver.pressAlertButton("登录"));
    EXPECT_EQ(top(), "sign-in");
    EXPECT_EQ(world.makerData().shareGrants().size(), 1u);

    // Not granted again: thanks on the overlay, closing after 3 s.
    tabs->shareFinished(200);
    ASSERT_TRUE(pump([] { return Hud::isVisible(); }));
    EXPECT_EQ(Hud::state().text, "谢谢分享！");
    loop->advance(3.0);
    EXPECT_FALSE(Hud::isVisible());
}

class SplashTest : public AppFixture {};

TEST_F(SplashTest, ANegativeClientIdLeftByFailedRegistrationsWarnsTheUser) {
    struct Case {
        const char* failures;
        const char* message;
    };
    const Case cases[] = {{"3", "初始化多次失败，请卸载后重新安装"}, {"2", "初始化失败，请检查网络后重试"}};
    world.makerData().setRefuseRegistration(true);
    auto registrations = [&] {
        size_t n = 0;
        for (const auto& r : world.requests().all()) n += r.path.find("ics/iosinstall") != std::string::npos;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        auto defaults = platform::UserDefaults::standard();
        defaults.set("QN_USER_CID_" + QNCommon::getAppBuild(), platform::Json("-1"));
        defaults.set("QN_INIT_FAIL_TIMES", platform::Json(c.failures));
        const size_t asked = registrations();
        relaunch();
        auto alert = Application::shared().alerts().top();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), c.message);
        // The next launch ends this one: a registration still in flight then
        // would fail and count once more, over the next case's count. So the
        // request is awaited, and then its reply.
        EXPECT_TRUE(pump([&] { return registrations() > asked; }));
        pump([] { return false; }, 0.2);
    }
}

}  // namespace
