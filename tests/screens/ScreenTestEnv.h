#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Ui.h"
#include "shell/QNScreenRouter.h"
#include "tests/core/ServerTestEnv.h"

// A fresh installation beside its simulated world, with the application's
// window: a root navigation controller on a visible key window, an empty
// screen router and an empty pasteboard.
class ScreenTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        platform::MainLoop::main().bindToCurrentThread();
        platform::ui::Application::resetShared();
        platform::ui::Screen::main() = platform::ui::Screen{};
        QNScreenRouter::shared().resetForTests();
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
        world.stop();
        pump([] { return false; }, 0.2);
        QNScreenRouter::shared().resetForTests();
        platform::ui::Application::resetShared();
        ServerTest::TearDown();
    }

    // Pushes a screen on the root navigation controller, as the router does.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> vc) {
        nav->pushViewController(vc, false);
        window->layoutAll();
        return vc;
    }

    static void settle() { platform::MainLoop::main().runUntilIdle(); }
    // Moves the manual clock on, running the timers that fall due.
    static void advance(double seconds) { platform::MainLoop::main().advance(seconds); }

    static const platform::ui::AlertStack& alerts() { return platform::ui::Application::shared().alerts(); }
    static std::string topAlertMessage() {
        auto top = alerts().top();
        return top ? top->message() : "(no alert)";
    }
    static const std::vector<std::string>& openedURLs() { return platform::ui::Application::shared().openedURLs(); }

    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
    platform::ui::Driver driver;
};
