#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/MainLoop.h"
#include "platform/text/Json.h"

namespace platform::ui {

class Window;
class AlertStack;
class HudState;
class SheetStack;
class BannerState;

enum class ApplicationState { Active, Inactive, Background };
enum class BackgroundFetchResult { NewData, NoData, Failed };

// Notifications the application object posts on
// NotificationCenter::defaultCenter(), with itself as the object.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

// Remote-notification types, combined as bits.
inline constexpr int kRemoteNotificationBadge = 1;
inline constexpr int kRemoteNotificationSound = 2;
inline constexpr int kRemoteNotificationAlert = 4;

struct LocalNotification {
    uint64_t id = 0;          // given when scheduled
    double fireDate = 0;      // seconds since 1970
    bool repeatsDaily = false;
    std::string timeZone;     // "" is the device's own
    std::string alertBody;
    std::string soundName;    // "" for none
    int badgeNumber = 0;      // the badge the notification sets; 0 leaves it
    Json userInfo;
};

class Application;

// The application's answers to the system; every operation is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const Json& /*options*/) { return true; }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void performFetch(Application&, std::function<void(BackgroundFetchResult)> completion) {
        completion(BackgroundFetchResult::NoData);
    }
    // token: the device token's bytes.
    virtual void didRegisterForRemoteNotifications(Application&, const std::string& /*token*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application&, const Json&) {}
    virtual void didReceiveLocalNotification(Application&, const LocalNotification&) {}
    // A URL handed to the application by another one.
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) { return false; }
};

// The application object: its life cycle, background fetch, notifications,
// URLs in and out, the badge, and the key window with the alerts, sheets,
// banner and progress overlay shown on it. One per process; tests start
// afresh with resetShared().
class Application {
public:
    static Application& shared();
    static std::shared_ptr<Application> sharedPtr();
    // Drops the application with its windows, alerts, overlay and timers.
    static void resetShared();

    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

    // Starts the application: didFinishLaunching, then it becomes active.
    bool launch(const Json& options = nullptr);
    ApplicationState state() const { return state_; }
    bool isLaunched() const { return launched_; }
    // The user leaves and returns.
    void enterBackground();
    void enterForeground();
    void terminate();

    // Background fetch: the system wakes the application; done gets the
    // result the delegate reported (the results are also kept).
    void setMinimumBackgroundFetchInterval(double seconds) { fetchInterval_ = seconds; }
    double minimumBackgroundFetchInterval() const { return fetchInterval_; }
    void performBackgroundFetch(std::function<void(BackgroundFetchResult)> done = {});
    const std::vector<BackgroundFetchResult>& fetchResults() const { return fetchResults_; }

    // Remote notifications: registration, then the system's answer.
    void registerForRemoteNotifications(int types);
    int remoteNotificationTypes() const { return remoteTypes_; }
    bool isRegisteredForRemoteNotifications() const { return remoteTypes_ != 0; }
    void deliverDeviceToken(const std::string& tokenBytes);
    void failRemoteRegistration(const std::string& error);
    void receiveRemoteNotification(const Json& payload);

    // Asking the system to open an address (the browser, mail, the store).
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // Another application hands a URL to this one.
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication = "");

    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n < 0 ? 0 : n; }

    // Local notifications fire on the main loop's clock. While the
    // application is active the delegate gets them; otherwise they are
    // delivered to the user (kept in deliveredNotifications) and set the badge.
    uint64_t scheduleLocalNotification(LocalNotification n);
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    void cancelLocalNotification(uint64_t id);
    void cancelAllLocalNotifications();
    const std::vector<LocalNotification>& deliveredNotifications() const { return delivered_; }

    // The key window; one is made when none was.
    std::shared_ptr<Window> keyWindow();
    void setKeyWindow(std::shared_ptr<Window> w);

    AlertStack& alerts();
    SheetStack& sheets();
    HudState& hud();
    BannerState& banner();

private:
    void setState(ApplicationState s, const char* notification);
    void post(const char* name);
    void armNotification(uint64_t id);
    void fireNotification(uint64_t id);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    double fetchInterval_ = 0;
    std::vector<BackgroundFetchResult> fetchResults_;
    int remoteTypes_ = 0;
    std::vector<std::string> opened_;
    int badge_ = 0;
    uint64_t nextNotificationId_ = 0;
    std::vector<LocalNotification> scheduled_;
    std::vector<std::pair<uint64_t, TimerToken>> timers_;
    std::vector<LocalNotification> delivered_;
    std::shared_ptr<Window> keyWindow_;
    std::unique_ptr<AlertStack> alerts_;
    std::unique_ptr<SheetStack> sheets_;
    std::unique_ptr<HudState> hud_;
    std::unique_ptr<BannerState> banner_;
};

}  // namespace platform::ui
