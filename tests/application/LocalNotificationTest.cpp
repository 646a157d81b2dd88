/*
 * Checks the application's reminders from scheduling to receipt: how one is entered, which ones a
 * cancellation takes, and how the icon's badge follows. A marker in userInfo tells these reminders
 * from other notifications, and the tests move the clock instead of waiting.
 */
#include "application/QNLocalNotification.h"
#include "platform/l10n/Localizer.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;

class LocalNotificationTest : public ScreenTest {
protected:
    static Application& app() { return Application::shared(); }
    // Counts the scheduled notifications that isOurs() recognises, leaving out foreign ones.
    static size_t ours() {
        size_t n = 0;
        for (const auto& s : app().scheduledLocalNotifications()) n += QNLocalNotification::isOurs(s) ? 1 : 0;
        return n;
    }
};

TEST_F(LocalNotificationTest, ScheduledDailyWithTheMarker) {
    // Read before scheduling; the test's clock stands still between the two, so the fire date can
    // be compared exactly.
    const double now = platform::MainLoop::main().clock().now();
    QNLocalNotification::sendMessageAfterTime("今天也来免费上网吧", 3600);
    auto scheduled = app().scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    const auto& n = scheduled[0];
    EXPECT_DOUBLE_EQ(n.fireDate, now + 3600);
    EXPECT_TRUE(n.repeatsDaily);
    EXPECT_EQ(n.timeZone, "");
    EXPECT_EQ(n.soundName, "default");
    EXPECT_EQ(n.alertBody, "今天也来免费上网吧");
    EXPECT_EQ(n.badgeNumber, 1);
    EXPECT_EQ(n.userInfo, (platform::Json{{"Tolvane_Local_Msg", "Tolvane_Local_Msg"}}));
}

TEST_F(LocalNotificationTest, CancellingTakesOnlyOursAndTheBadgeFollowsDownToZero) {
    LocalNotification foreign;
    foreign.fireDate = platform::MainLoop::main().clock().now() + 60;
    // Has the marker's key with another value, so a match by key alone would wrongly cancel it.
    foreign.userInfo = platform::Json{{"Tolvane_Local_Msg", "other"}};
    app().scheduleLocalNotification(foreign);
    QNLocalNotification::sendMessageAfterTime("a", 10);
    QNLocalNotification::sendMessageAfterTime("b", 20);

    // Delivered while the application is away, a reminder sets the badge.
    app().enterBackground();
    // Passes the first reminder at 10 seconds, but neither the second at 20 nor the foreign one at
    // 60.
    advance(10.5);
    EXPECT_EQ(app().applicationIconBadgeNumber(), 1);
    app().enterForeground();

    QNLocalNotification::removeMessage();
    EXPECT_EQ(ours(), 0u);
    ASSERT_EQ(app().scheduledLocalNotifications().size(), 1u);  // the foreign one stays
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0);            // two cancelled, never below 0
    QNLocalNotification::removeMessage();
    EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
}

TEST_F(LocalNotificationTest, ReceivedReminderIsShownAndLowersTheBadge) {
    LocalNotification n;
    n.alertBody = "记得签到";
    // From 2 the badge goes to 1; from 0 it stays at 0.
    for (int badge : {2, 0}) {
        app().setApplicationIconBadgeNumber(badge);
        QNLocalNotification::receiveMessageDidReceiveLocalNotification(app(), n);
        auto alert = alerts().top();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), platform::Localizer::shared().text("QNAlertTitle"));
        EXPECT_EQ(alert->message(), "记得签到");
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
        EXPECT_EQ(app().applicationIconBadgeNumber(), std::max(0, badge - 1));
        // Closes the alert, so that the next round's top() is its own.
        driver.pressAlertButton(0);
    }
}
