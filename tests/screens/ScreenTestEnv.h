#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/QNInitClientInfo.h"
#include "core/QNManager.h"
#include "core/QNSettingData.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Ui.h"
#include "shell/QNScreenRouter.h"
#include "sim/World.h"
#include "tests/core/CoreTestEnv.h"

// A fresh installation with the application's window: a root navigation
// controller on a visible key window, an empty screen router and pasteboard,
// and (for screens that talk to the server) a simulated world on demand.
class ScreenTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        platform::MainLoop::main().bindToCurrentThread();
        platform::ui::Application::resetShared();
        platform::ui::Screen::main() = platform::ui::Screen{};
        QNScreenRouter::shared().resetForTests();
        QNManager::resetForTests();
        platform::Pasteboard::general().clear();
        nav = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        // Requests still under way (the registration's configuration step)
        // end quickly once their peers are gone; let their replies land on
        // this loop before it goes.
        if (world.running()) world.stop();
        pump([] { return false; }, 0.2);
        QNScreenRouter::shared().resetForTests();
        QNManager::resetForTests();
        platform::ui::Application::resetShared();
        CoreTest::TearDown();
    }

    // Starts the world and registers this installation with its server, so
    // that signed requests are accepted.
    void startWorld() {
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
        auto driver = QNInitClientInfo::init();
        ASSERT_TRUE(pump([&] { return driver->isInitSuccess(); })) << "registration did not succeed";
    }

    // Pushes a screen on the root navigation controller, as the router does.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> vc) {
        nav->pushViewController(vc, false);
        window->layoutAll();
        return vc;
    }

    static bool pump(const std::function<bool()>& pred, double seconds = 10) {
        return platform::MainLoop::main().runUntil(pred, seconds);
    }
    static void settle() { platform::MainLoop::main().runUntilIdle(); }
    // Moves the manual clock on, running the timers that fall due.
    static void advance(double seconds) { platform::MainLoop::main().advance(seconds); }

    size_t seen(const std::string& path) const { return world.requests().forPath(path).size(); }

    static const platform::ui::AlertStack& alerts() { return platform::ui::Application::shared().alerts(); }
    static std::string topAlertMessage() {
        auto top = alerts().top();
        return top ? top->message() : "(no alert)";
    }
    static const std::vector<std::string>& openedURLs() { return platform::ui::Application::shared().openedURLs(); }

    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
    platform::ui::Driver driver;
    mutable sim::World world;
};
