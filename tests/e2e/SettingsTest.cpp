/*
 * Drives the running application through the settings screen, an update check and local
 * notifications, and compares what the user sees with what the simulated server received. The
 * tests start from a launched application in which a user is signed in by writing the session into
 * the settings. The purchase flag lives both on the server and in the saved configuration, and the
 * rows of the settings list follow it. Replies come in while the loop is pumped, so a test waits
 * for a condition before it checks the result.
 */
#include "application/QNCheckVersionUpdateHandler.h"
#include "application/QNLocalNotification.h"
#include "application/QNUserGuideViewController.h"
#include "core/QNSettingData.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Hud.h"
#include "screens/QNSettingViewController.h"
#include "tests/e2e/AppFixture.h"

namespace {

using namespace platform::ui;

class SettingsTest : public AppFixture {
protected:
    // The application runs, its installation is registered and a user with
    // a mobile number is signed in; the server shows purchases or not.
    void start(bool purchasesOpen) {
        // The server gets the flag before the launch, so that a start-up request already finds it
        // there.
        world.makerData().setPurchaseFlag(purchasesOpen ? "1" : "0");
        startSignedIn();
        // Written to the settings directly as well, so that a test need not wait for the server's
        // answer to bring the flag.
        QNSettingData::saveConfig(purchasesOpen ? "1" : "0");
    }
    void startSignedIn() {
        // The pasteboard is shared, so text from an earlier test could still be on it; once
        // emptied, a match must come from this test's own tap.
        platform::Pasteboard::general().clear();
        launch();
        waitForLaunch();
        auto user = world.makerData().addUser("13912345678", "secret1");
        QNSettingData::saveUserID(std::to_string(user.uid));
        QNSettingData::saveUserToken(user.token);
        QNSettingData::saveUserPhone(user.mobile);
    }

    // The Mine tab's "more" button.
    std::shared_ptr<QNSettingViewController> openMore() {
        EXPECT_TRUE(driver.selectTab(1));
        auto item = tabs_()->navigationItem().rightBarButtonItem;
        EXPECT_EQ(buttonImage(item), "moreButton");
        // A failed EXPECT does not end the helper, so a missing button has to be skipped here
        // rather than dereferenced.
        if (item) {
            EXPECT_TRUE(driver.tap(item->customView()));
        }
        // Null if some other screen is on top, which is why callers assert the result before they
        // use it.
        auto settings = std::dynamic_pointer_cast<QNSettingViewController>(driver.visibleViewController());
        EXPECT_TRUE(settings);
        return settings;
    }

    // Starts at row 1 and leaves row 0 out, so a table of five rows gives four titles. The layout
    // pass comes first so that the cells reflect the present data.
    std::vector<std::string> rowTitles(QNSettingViewController& s) {
        driver.window()->layoutAll();
        std::vector<std::string> out;
        auto table = s.contentTableView();
        for (int i = 1; i < table->numberOfRows(0); ++i) out.push_back(table->cellForRow({0, i})->textLabel()->text());
        return out;
    }

    std::string answerOfSubmit() {
        auto& alerts = Application::shared().alerts();
        // The history is counted before the tap, so that an alert from an earlier submit cannot
        // pass for this answer. The message is read before the button closes the alert.
        size_t before = alerts.history().size();
        EXPECT_TRUE(driver.tap("提交"));
        EXPECT_TRUE(pump([&] { return alerts.history().size() > before; }));
        std::string message = alerts.top() ? alerts.top()->message() : "";
        EXPECT_TRUE(driver.pressAlertButton("确定"));
        return message;
    }
};

TEST_F(SettingsTest, MoreScreenCopiesTheGroupShowsTheGuideAndSendsFeedback) {
    start(true);
    auto settings = openMore();
    ASSERT_TRUE(settings);
    EXPECT_EQ(rowTitles(*settings), (std::vector<std::string>{"活动通知", "给我评分", "新手引导", "帮助与反馈"}));
    EXPECT_TRUE(driver.showsText("V" + QNCommon::getAppVersion()));
    EXPECT_TRUE(driver.showsText("QuorelID:" + QNSettingData::getCID()));

    ASSERT_TRUE(driver.tap(platform::AppConfig::get().string("product.qqGroup")));
    EXPECT_EQ(platform::Pasteboard::general().string(), platform::AppConfig::get().string("product.qqGroup"));
    EXPECT_EQ(Hud::state().text, "已复制");
    loop->advance(1.1);

    // The guide: five pages, the last one's button brings the settings back.
    ASSERT_TRUE(driver.tap("新手引导"));
    auto guide = std::dynamic_pointer_cast<QNUserGuideViewController>(driver.visibleViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->introView()->pages().size(), 5u);
    // Four swipes lead from page 0 to page 4, the last of the five, where the button is.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver.swipe(guide->introView(), -1, 0));
    ASSERT_TRUE(driver.tap("立即体验"));
    EXPECT_EQ(driver.visibleViewController(), settings);

    // Help: a clicked web link leaves the application.
    ASSERT_TRUE(driver.tap("帮助与反馈"));
    loop->runUntilIdle();
    ASSERT_TRUE(driver.clickLink("QuorelWiFi官网"));
    loop->runUntilIdle();
    EXPECT_EQ(Application::shared().openedURLs().back(), "http://www.quorelwifi.example/faq");

    // Feedback with a type and a text reaches the server with the user's number.
    ASSERT_TRUE(driver.tap("反馈"));
    ASSERT_TRUE(driver.tap("feedbackType"));
    // Index 1 of the picker is the type that the report below must carry.
    ASSERT_TRUE(driver.pick(nullptr, 1));
    ASSERT_TRUE(driver.tap("完成"));
    ASSERT_TRUE(driver.type("feedbackContent", "连上以后很快掉线"));
    EXPECT_EQ(answerOfSubmit(), "提交成功，我们会尽快联系您");
    auto reports = world.screens().feedback();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].feedbackType, "Quorel豆问题");
    EXPECT_EQ(reports[0].content, "连上以后很快掉线");
    EXPECT_EQ(reports[0].phoneNo, "13912345678");

    // The form is submitted again from the same screen; now the refusal has to reach the user as a
    // different message.
    world.screens().setRefuseFeedback(true);
    EXPECT_EQ(answerOfSubmit(), "提交失败，请稍后重试");
}

TEST_F(SettingsTest, WithPurchasesClosedOnlyThreeRows) {
    start(false);
    auto settings = openMore();
    ASSERT_TRUE(settings);
    // These two titles and row 0, which rowTitles leaves out, make the three rows.
    EXPECT_EQ(rowTitles(*settings), (std::vector<std::string>{"活动通知", "给我评分"}));
}

TEST_F(SettingsTest, TheListTakesThePurchaseFlagThatComesWhileItShows) {
    // A first start on a slow server: the server's answer with the flag
    // comes after 更多 opened, and the list, still open, takes it.
    auto answer = std::make_shared<sim::StopSignal>();
    // The fault must be in place before the launch, because the request goes out during start-up
    // and could otherwise be answered at once.
    world.maker().fault("ics/iosIndex", sim::Fault::heldUntil(answer));
    world.makerData().setPurchaseFlag("1");
    startSignedIn();
    auto settings = openMore();
    ASSERT_TRUE(settings);
    // Shows that the answer is still held; without this the short list below would prove nothing
    // about a late flag.
    ASSERT_FALSE(QNCommon::isOpenBuy());
    EXPECT_EQ(rowTitles(*settings), (std::vector<std::string>{"活动通知", "给我评分"}));
    answer->raise();
    ASSERT_TRUE(pump([] { return QNCommon::isOpenBuy(); }));
    EXPECT_EQ(driver.visibleViewController(), settings);
    EXPECT_EQ(rowTitles(*settings), (std::vector<std::string>{"活动通知", "给我评分", "新手引导", "帮助与反馈"}));
    EXPECT_TRUE(driver.showsText("新手引导"));
    EXPECT_TRUE(driver.showsText("帮助与反馈"));
}

TEST_F(SettingsTest, VersionCheckOffersTheUpdate) {
    start(true);
    const std::string url = "https://apps.apple.example/cn/app/quorelwifi/id100000001?v=2.0";
    world.screens().setVersionOffer(platform::Json{{"versionName", "2.0"}, {"url", url}, {"description", "修复已知问题"}});
    // The overlay is put up first, so that finding it gone later shows that the version check took
    // it down.
    Hud::show();
    auto handler = std::make_shared<QNCheckVersionUpdateHandler>();
    handler->checkVersionUpdate();
    auto& alerts = Application::shared().alerts();
    ASSERT_TRUE(pump([&] { return alerts.top() != nullptr; }));
    EXPECT_EQ(alerts.top()->title(), "有新版本:2.0");
    EXPECT_FALSE(Hud::isVisible());
    ASSERT_TRUE(driver.pressAlertButton("升级"));
    EXPECT_EQ(Application::shared().openedURLs().back(), url);
}

TEST_F(SettingsTest, RemindersAreScheduledAndCancelledAndTheBadgeFollows) {
    start(true);
    auto& app = Application::shared();
    QNLocalNotification::sendMessageAfterTime("今天也来免费上网吧", 60);
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);

    app.enterBackground();
    // One second more than the 60 asked for, spent in the background, so that the notification is
    // due and counts on the badge.
    loop->advance(61);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 1);
    ASSERT_EQ(app.deliveredNotifications().size(), 1u);
    EXPECT_EQ(app.deliveredNotifications()[0].alertBody, "今天也来免费上网吧");
    app.enterForeground();

    // Removing has to clear the badge too: it still stands at 1 from the delivery, even after the
    // return to the foreground.
    QNLocalNotification::removeMessage();
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
}

}  // namespace
