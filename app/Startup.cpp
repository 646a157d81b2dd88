/*
 * Starts the program on one window, whose navigation controller opens with a screen naming the
 * current Wi-Fi. Each reachability notification posts a refresh to the main loop, and the refresh
 * reads the shared network state and rewrites the label. The notification's own content is not
 * used, so a refresh shows the state as it is when it runs, not as it was when posted.
 */
#include "Startup.h"

#include "platform/net/NetworkEnvironment.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Views.h"
#include "platform/ui/Window.h"
#include "shell/QNBaseNavViewController.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/UITextFieldLine.h"

using namespace platform::ui;

namespace {

// The first screen while the application's own start-up is not part of the
// program: a base screen that shows the Wi-Fi the device is on.
class StartScreen : public QNBaseNavViewController {
public:
    void viewDidLoad() override {
        QNBaseNavViewController::viewDidLoad();
        setTitle("QuorelWiFi");
        auto v = view();
        v->setBackgroundColor(Color::white());
        auto line = std::make_shared<View>(Rect{0, 0, v->frame().width, 0.5});
        line->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("b2b2b2", 1.0));
        v->addSubview(line);
        wifi_ = std::make_shared<Label>(Rect{0, 120, v->frame().width, 30});
        wifi_->setTextAlignment(TextAlignment::Center);
        wifi_->setTestId("wifi");
        v->addSubview(wifi_);
        // Held weakly by both the callback and the task it posts: a strong pointer would keep the
        // screen alive as long as the callback is kept. A task that runs after the screen is gone
        // finds null and does nothing.
        std::weak_ptr<ViewController> weak = weak_from_this();
        observer_ = platform::NotificationCenter::defaultCenter().observe(platform::kReachabilityChangedNotification,
                                                                          [weak](const platform::Notification&) {
                                                                              // Posted from whichever thread changed the state.
                                                                              platform::MainLoop::main().post([weak] {
                                                                                  if (auto self = std::static_pointer_cast<StartScreen>(weak.lock()))
                                                                                      self->refresh();
                                                                              });
                                                                          });
        // Fills the label for the first time, after the observer is in place, so that no change
        // falls between the two.
        refresh();
    }

private:
    void refresh() {
        auto s = platform::NetworkEnvironment::shared().state();
        // An unreachable "Cafe" reads "WiFi: Cafe (无网络)"; an empty name reads "未连接 WiFi" whatever
        // reachable says.
        wifi_->setText(s.ssid.empty() ? "未连接 WiFi" : "WiFi: " + s.ssid + (s.reachable ? "" : " (无网络)"));
    }
    std::shared_ptr<Label> wifi_;
    platform::ObserverToken observer_;
};

class StartDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const platform::Json&) override {
        UITextFieldLine::install();
        window_ = std::make_shared<Window>();
        window_->setRootViewController(std::make_shared<NavigationController>(std::make_shared<StartScreen>()));
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<Window> window_;
};

}  // namespace

std::shared_ptr<ApplicationDelegate> makeApplicationDelegate() { return std::make_shared<StartDelegate>(); }
