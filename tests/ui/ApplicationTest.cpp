/*
 * Drives the shared Application through launch, background, fetches, notifications and URLs, and
 * checks what reaches its delegate. AppLog writes its callbacks into one list as they arrive, so a
 * test can compare a whole sequence and not just single calls. The Application is shared by the
 * process, so each test sets a delegate of its own first. Timed behaviour is driven by advancing
 * the fixture's loop, not by waiting.
 */
#include "platform/notify/NotificationCenter.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

struct AppLog : ApplicationDelegate, CallLog {
    // Left unset, performFetch() answers NoData at once. A test sets it to keep the done callback
    // and answer later.
    std::function<void(std::function<void(BackgroundFetchResult)>)> fetch;
    bool didFinishLaunching(Application&, const platform::Json&) override {
        add("launch");
        return true;
    }
    void applicationWillResignActive(Application&) override { add("resign"); }
    void applicationDidEnterBackground(Application&) override { add("background"); }
    void applicationWillEnterForeground(Application&) override { add("foreground"); }
    void applicationDidBecomeActive(Application&) override { add("active"); }
    void performFetch(Application&, std::function<void(BackgroundFetchResult)> done) override {
        add("fetch");
        if (fetch) fetch(done);
        else done(BackgroundFetchResult::NoData);
    }
    void didRegisterForRemoteNotifications(Application&, const std::string& token) override { add("token " + token); }
    void didReceiveLocalNotification(Application&, const LocalNotification& n) override { add("local " + n.alertBody); }
    bool openURL(Application&, const std::string& url, const std::string&) override {
        add("open " + url);
        return url.rfind("wx", 0) == 0;
    }
};

}  // namespace

class ApplicationTest : public UiFixture {
protected:
    Application& app() { return Application::shared(); }
};

TEST_F(ApplicationTest, LifeCycleReachesTheDelegateAndTheObservers) {
    auto d = std::make_shared<AppLog>();
    app().setDelegate(d);
    std::vector<std::string> seen;
    auto t1 = platform::NotificationCenter::defaultCenter().observe(kApplicationDidBecomeActiveNotification,
                                                                    [&](const platform::Notification& n) {
                                                                        EXPECT_EQ(n.object, Application::sharedPtr());
                                                                        seen.push_back("active");
                                                                    });
    auto t2 = platform::NotificationCenter::defaultCenter().observe(kApplicationDidEnterBackgroundNotification,
                                                                    [&](const platform::Notification&) { seen.push_back("background"); });
    EXPECT_TRUE(app().launch());
    app().enterBackground();
    app().enterBackground();  // already there
    EXPECT_EQ(app().state(), ApplicationState::Background);
    app().enterForeground();
    // Launching goes straight to active, leaving resigns first, and coming back reports foreground
    // before active. The second enterBackground() adds no entry.
    EXPECT_EQ(d->calls, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground", "active"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"active", "background", "active"}));
}

TEST_F(ApplicationTest, BackgroundFetchKeepsTheFirstAnswerOnly) {
    auto d = std::make_shared<AppLog>();
    app().setDelegate(d);
    std::function<void(BackgroundFetchResult)> later;
    // Keeps the callback beyond performFetch(), so the test can answer twice after
    // performBackgroundFetch() has returned.
    d->fetch = [&](std::function<void(BackgroundFetchResult)> done) { later = done; };
    std::vector<BackgroundFetchResult> got;
    app().performBackgroundFetch([&](BackgroundFetchResult r) { got.push_back(r); });
    EXPECT_TRUE(got.empty());
    later(BackgroundFetchResult::NoData);
    // The second answer reaches neither the caller nor fetchResults().
    later(BackgroundFetchResult::NewData);
    EXPECT_EQ(got, (std::vector<BackgroundFetchResult>{BackgroundFetchResult::NoData}));
    EXPECT_EQ(app().fetchResults().size(), 1u);
}

TEST_F(ApplicationTest, LocalNotificationsFireOnTheClock) {
    auto d = std::make_shared<AppLog>();
    app().setDelegate(d);
    app().launch();
    // Drops the entries of the launch, so the list compared below holds notifications only.
    d->calls.clear();
    double now = clock->now();
    LocalNotification daily;
    daily.fireDate = now + 60;
    daily.repeatsDaily = true;
    daily.alertBody = "daily";
    daily.badgeNumber = 1;
    app().scheduleLocalNotification(daily);
    LocalNotification once;
    once.fireDate = now + 30;
    once.alertBody = "once";
    app().scheduleLocalNotification(once);
    LocalNotification gone;
    gone.fireDate = now + 10;
    gone.alertBody = "gone";
    // Scheduling returns what cancelling takes. Due after 10 s, this one would have come first if
    // it were still scheduled.
    app().cancelLocalNotification(app().scheduleLocalNotification(gone));

    // Passes both due times, 30 s and 60 s. The notifications arrive in order of their dates,
    // although the daily one was scheduled first.
    loop->advance(61);
    EXPECT_EQ(d->calls, (std::vector<std::string>{"local once", "local daily"}));
    // The single one is used up, while the daily one stays scheduled for the next day.
    EXPECT_EQ(app().scheduledLocalNotifications().size(), 1u);

    app().enterBackground();
    d->calls.clear();
    // The clock stands at 61 s and the daily notification is next due at 60 s plus one day, so a
    // full day more passes it by one second, exactly once.
    loop->advance(24 * 3600);
    EXPECT_TRUE(d->calls.empty());  // in the background the user gets it, not the delegate
    ASSERT_EQ(app().deliveredNotifications().size(), 1u);
    EXPECT_EQ(app().applicationIconBadgeNumber(), 1);
}

TEST_F(ApplicationTest, UrlsGoingOutAreRecordedAndComingInReachTheDelegate) {
    auto d = std::make_shared<AppLog>();
    app().setDelegate(d);
    EXPECT_TRUE(app().openURL("https://itunes.test/app"));
    EXPECT_TRUE(app().openURL("mailto:help@quorel.test"));
    // Text without a scheme is refused and also left out of openedURLs().
    EXPECT_FALSE(app().openURL("no scheme"));
    EXPECT_EQ(app().openedURLs(), (std::vector<std::string>{"https://itunes.test/app", "mailto:help@quorel.test"}));
    // The result is the delegate's own answer, so it depends on the wx prefix tested in AppLog.
    EXPECT_TRUE(app().handleOpenURL("wx123://pay"));
    EXPECT_FALSE(app().handleOpenURL("other://x"));
    app().registerForRemoteNotifications(kRemoteNotificationBadge | kRemoteNotificationSound | kRemoteNotificationAlert);
    EXPECT_EQ(app().remoteNotificationTypes(), 7);
    // The token is handed on as raw bytes, not turned into hexadecimal text.
    app().deliverDeviceToken("\x01\x02");
    EXPECT_EQ(d->calls.back(), "token \x01\x02");
}
