#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QNLoginInstance.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Ui.h"
#include "shell/QNAppDelegate.h"
#include "tests/core/ServerTestEnv.h"

// A registered installation against a world of its own, a visible window
// whose root is a navigation controller over the main tabs, and a manual
// clock: the account screens are pushed on that stack as the application
// pushes them.
class AccountFormTest : public ServerTest {
protected:
    // The two tabs behind the root navigation controller.
    class TestTabs : public QNMainTabViewController {
    public:
        TestTabs() {
            setViewControllers({std::make_shared<platform::ui::ViewController>(), std::make_shared<platform::ui::ViewController>()});
        }
        void selectAtIndex(int index) override {
            if (index == 0 || index == 1) setSelectedIndex(index);
        }
    };

    // An application delegate with nothing but the hand-over to the main tabs.
    class TestAppDelegate : public QNAppDelegate {
    public:
        explicit TestAppDelegate(std::shared_ptr<platform::ui::Window> window) { window_ = std::move(window); }
        void goMainViewController(bool selectMine) override {
            auto nav = std::make_shared<platform::ui::NavigationController>();
            auto tabs = std::make_shared<TestTabs>();
            mainTabViewController_ = tabs;
            nav->pushViewController(tabs, false);
            if (selectMine) tabs->selectAtMyInfo();
            window_->setRootViewController(nav);
            ++rebuilt;
        }
        int rebuilt = 0;
    };

    void SetUp() override {
        ServerTest::SetUp();
        platform::ui::Application::resetShared();
        platform::ui::Screen::main() = platform::ui::Screen{};
        QNLoginInstance::resetForTests();
        window = std::make_shared<platform::ui::Window>();
        app = std::make_shared<TestAppDelegate>(window);
        QNAppDelegate::install(app);
        app->goMainViewController(false);
        app->rebuilt = 0;
        window->makeKeyAndVisible();
        registerInstallation();
    }

    void TearDown() override {
        // Requests still on their way (the registration's later steps) fail
        // at once when their peers are gone; let them report before the
        // loop they report to is replaced.
        world.stop();
        pump([] { return false; }, 0.2);
        QNAppDelegate::resetForTests();
        platform::ui::Application::resetShared();
        QNLoginInstance::resetForTests();
        ServerTest::TearDown();
    }

    std::shared_ptr<platform::ui::NavigationController> nav() const { return app->getMainViewController(); }
    platform::MainLoop& loop() const { return platform::MainLoop::main(); }

    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav()->pushViewController(screen, false);
        return screen;
    }
    // Screens that stand under the one under test, as when it is opened
    // from deeper in the application.
    void pushFillers(int n) {
        for (int i = 0; i < n; ++i) nav()->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    }
    std::string topClass() const { return nav()->topViewController()->className(); }

    static std::string text(const std::string& key) { return platform::Localizer::shared().text(key); }
    // The message of the alert on top; "" when none is up.
    static std::string alertMessage() {
        auto top = platform::ui::Application::shared().alerts().top();
        return top ? top->message() : "";
    }
    static void closeAlerts() {
        auto& alerts = platform::ui::Application::shared().alerts();
        while (auto top = alerts.top()) top->press(0);
    }
    static platform::ui::HudSnapshot hud() { return platform::ui::Hud::state(); }
    // Runs the loop until the overlay of a request went away or turned
    // into its error form: the reply or the failure has been handled.
    bool waitForReply() {
        return pump([] {
            auto h = platform::ui::Hud::state();
            return !h.visible || h.form != platform::ui::HudForm::Progress;
        });
    }

    // The last request the world's server received on path.
    sim::SeenRequest last(const std::string& path) const {
        auto all = world.requests().forPath(path);
        return all.empty() ? sim::SeenRequest{} : all.back();
    }
    // The account host answers path with this JSON text.
    void answer(const std::string& path, const std::string& json) {
        world.maker().fault(path, sim::Fault::statusReply(200, json, "application/json; charset=utf-8"));
    }

    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<TestAppDelegate> app;
    platform::ui::Driver driver;
};
