/*
 * Keeps the state of the one shared application and passes events on to its delegate. Moves to the
 * background and back change the state first, then call the delegate, then post a notification, so
 * both listeners see the new state. Local notifications live in two lists tied by id: the
 * scheduled entries and the main loop timers that fire them. Alerts, sheets, the HUD and the
 * banner keep their shared state in objects owned here.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <mutex>

#include "platform/loop/Allocator.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/text/Url.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/HudState.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
std::mutex gAppMu;
std::shared_ptr<Application> gApp;
constexpr double kDay = 24 * 60 * 60;
}  // namespace

// Created on first use, under the lock so that two threads can't each make one. After resetShared
// the next call makes a fresh application.
std::shared_ptr<Application> Application::sharedPtr() {
    std::lock_guard<std::mutex> lock(gAppMu);
    if (!gApp) gApp = std::make_shared<Application>();
    return gApp;
}

Application& Application::shared() { return *sharedPtr(); }

void Application::resetShared() {
    std::shared_ptr<Application> old;
    {
        // Moving the pointer out leaves gApp null. A destructor that asks for the shared
        // application would otherwise lock this non-recursive mutex a second time on the same
        // thread.
        std::lock_guard<std::mutex> lock(gAppMu);
        old = std::move(gApp);
    }
    // Released outside the lock: views and delegates may call back in.
}

Application::Application()
    : alerts_(std::make_unique<AlertStack>()),
      sheets_(std::make_unique<SheetStack>()),
      hud_(std::make_unique<HudState>()),
      banner_(std::make_unique<BannerState>()) {}

Application::~Application() {
    for (auto& [id, t] : timers_) t.cancel();
    hud_->closeTimer.cancel();
    banner_->hideTimer.cancel();
}

void Application::post(const char* name) {
    NotificationCenter::defaultCenter().post(name, sharedPtr());
}

// Later calls return true and do nothing, whatever the first one returned. If the delegate answers
// false, the application still becomes active and just the result differs.
bool Application::launch(const Json& options) {
    if (launched_) return true;
    launched_ = true;
    tuneAllocator();
    bool ok = true;
    if (auto d = delegate_) ok = d->didFinishLaunching(*this, options);
    post(kApplicationDidFinishLaunchingNotification);
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
    return ok;
}

// Passes through Inactive on the way, so a listener to "will resign active" doesn't yet see
// Background.
void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification);
    state_ = ApplicationState::Background;
    if (auto d = delegate_) d->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

// Has an effect from Background alone; the first activation comes from launch.
void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
    if (auto d = delegate_) d->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification);
}

void Application::performBackgroundFetch(std::function<void(BackgroundFetchResult)> done) {
    // The delegate may answer late, or (wrongly) twice: only the first
    // answer counts.
    auto answered = std::make_shared<bool>(false);
    // The flag is shared by all copies of this callback; a plain bool captured by value would let
    // each copy answer once.
    auto finish = [this, answered, done](BackgroundFetchResult r) {
        if (*answered) return;
        *answered = true;
        fetchResults_.push_back(r);
        if (done) done(r);
    };
    if (auto d = delegate_) d->performFetch(*this, finish);
    else finish(BackgroundFetchResult::NoData);
}

void Application::registerForRemoteNotifications(int types) { remoteTypes_ = types; }

void Application::deliverDeviceToken(const std::string& tokenBytes) {
    if (auto d = delegate_) d->didRegisterForRemoteNotifications(*this, tokenBytes);
}

void Application::failRemoteRegistration(const std::string& error) {
    if (auto d = delegate_) d->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::receiveRemoteNotification(const Json& payload) {
    if (auto d = delegate_) d->didReceiveRemoteNotification(*this, payload);
}

// Accepts what Url::parse can read, or text that begins with "mailto:" or "tel:". This judges the
// form of the address, not whether something can handle it.
bool Application::canOpenURL(const std::string& url) const { return Url::parse(url).has_value() || url.rfind("mailto:", 0) == 0 || url.rfind("tel:", 0) == 0; }

// Opening means recording the address in opened_; a refused one is not recorded.
bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    opened_.push_back(url);
    return true;
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    if (auto d = delegate_) return d->openURL(*this, url, sourceApplication);
    return false;
}

// An id set by the caller is overwritten. The entry must be in the list before it is armed, since
// armNotification looks it up by id.
uint64_t Application::scheduleLocalNotification(LocalNotification n) {
    n.id = ++nextNotificationId_;
    scheduled_.push_back(n);
    armNotification(n.id);
    return n.id;
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const { return scheduled_; }

// Drops both the entry and its timer; an unknown id changes nothing.
void Application::cancelLocalNotification(uint64_t id) {
    scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(), [&](const auto& n) { return n.id == id; }), scheduled_.end());
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first == id) {
            it->second.cancel();
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

void Application::cancelAllLocalNotifications() {
    for (auto& [id, t] : timers_) t.cancel();
    timers_.clear();
    scheduled_.clear();
}

void Application::armNotification(uint64_t id) {
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const auto& n) { return n.id == id; });
    if (it == scheduled_.end()) return;
    auto& loop = MainLoop::main();
    // A fire date already past gives a negative delay, which becomes 0 below: the notification is
    // due at once.
    double delay = it->fireDate - loop.clock().now();
    std::weak_ptr<Application> weak = sharedPtr();
    // Only the shared application arms timers; a detached one keeps its list.
    if (weak.lock().get() != this) return;
    auto token = loop.postAfter(delay > 0 ? delay : 0, [weak, id] {
        if (auto app = weak.lock()) app->fireNotification(id);
    });
    timers_.emplace_back(id, token);
}

void Application::fireNotification(uint64_t id) {
    // The spent timer goes first; done after re-arming, this would also remove the new timer,
    // which has the same id.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const auto& t) { return t.first == id; }), timers_.end());
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const auto& n) { return n.id == id; });
    if (it == scheduled_.end()) return;
    // A copy, so the delegate gets the date that was due and not the advanced one, and the entry
    // may be erased before delivery.
    LocalNotification n = *it;
    if (n.repeatsDaily) {
        // Counted from the planned date, not from now, so a late timer doesn't shift the following
        // days. The new date must be set before arming, which reads it.
        it->fireDate += kDay;
        armNotification(id);
    } else {
        scheduled_.erase(it);
    }
    // Delivery comes last, when the lists are up to date, so the delegate may schedule or cancel
    // notifications here. When not active, the notification is kept in delivered_, and a badge
    // number of 0 leaves the badge as it is.
    if (state_ == ApplicationState::Active) {
        if (auto d = delegate_) d->didReceiveLocalNotification(*this, n);
    } else {
        delivered_.push_back(n);
        if (n.badgeNumber > 0) badge_ = n.badgeNumber;
    }
}

// Makes a window when none is set, so callers such as the alerts can use the result without a null
// check, even after setKeyWindow was given null.
std::shared_ptr<Window> Application::keyWindow() {
    if (!keyWindow_) keyWindow_ = std::make_shared<Window>();
    return keyWindow_;
}

void Application::setKeyWindow(std::shared_ptr<Window> w) { keyWindow_ = std::move(w); }

AlertStack& Application::alerts() { return *alerts_; }
SheetStack& Application::sheets() { return *sheets_; }
HudState& Application::hud() { return *hud_; }
BannerState& Application::banner() { return *banner_; }

}  // namespace platform::ui
