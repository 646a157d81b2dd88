#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "application/QNAppDelegateImpl.h"
#include "core/QNCommon.h"
#include "core/QNLoginInstance.h"
#include "core/QNManager.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/services/Analytics.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Ui.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "sim/World.h"
#include "tests/core/ProcessState.h"

// The whole application against the simulated world: a fresh home, the
// world's configuration, a main loop on a manual clock, and a driver on the
// application's key window. Every end-to-end test starts from here.
//
//   launch();                          // the application starts as on a phone
//   pump([&] { return ...; });         // lets replies arrive (real time, bounded)
//   loop->advance(3.0);                // moves the clock: timers fall due
//   driver.tap("...");                 // touches, as the user would
class AppFixture : public ::testing::Test {
protected:
    static constexpr double kStartTime = 1700000000.0;  // 2023-11-14 22:13:20 UTC

    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        char pattern[] = "/tmp/qn-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        platform::AppPaths::setHome(home);
        platform::UserDefaults::resetStandard();
        clock = std::make_shared<platform::ManualClock>(kStartTime);
        loop = std::make_shared<platform::MainLoop>(clock);
        platform::MainLoop::setMain(loop);
        loop->bindToCurrentThread();
        resetProcessState();
        platform::NetworkEnvironment::shared().setState({});
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
    }

    void TearDown() override {
        resetProcessState();
        world.stop();
        platform::UserDefaults::resetStandard();
        platform::MainLoop::setMain(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // Starts the composed application, as the program does.
    void launch() {
        delegate = makeApplicationDelegate();
        auto& app = platform::ui::Application::shared();
        app.setDelegate(delegate);
        ASSERT_TRUE(app.launch());
    }

    // The process ends and the application starts again on the same home,
    // optionally as another build (an update).
    void relaunch(const std::string& build = "") {
        platform::ui::Application::shared().terminate();
        loop->runUntilIdle();
        resetProcessState();
        platform::UserDefaults::resetStandard();
        if (!build.empty()) runBuild(build);
        launch();
    }

    void runBuild(const std::string& build) {
        platform::Json overlay = world.configOverlay();
        overlay["app"]["build"] = build;
        ASSERT_FALSE(platform::AppConfig::loadWithOverlay(overlay).has_value());
    }

    // Runs the main loop until pred holds (10 s of real time at most).
    bool pump(const std::function<bool()>& pred, double seconds = 10) { return loop->runUntil(pred, seconds); }

    size_t seen(const std::string& path) const { return world.requests().forPath(path).size(); }

    // The diagnostic log as written so far.
    static std::string logText() {
        std::ifstream in(QNCommon::logFilePath());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::shared_ptr<QNMainTabViewController> tabs() const {
        auto d = QNAppDelegate::getMainAppDelegate();
        return d ? d->getMainTabViewController() : nullptr;
    }

    std::string home;
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    std::shared_ptr<QNAppDelegateImpl> delegate;
    mutable sim::World world;
    platform::ui::Driver driver;

private:
    static void resetProcessState() {
        platform::ui::Application::resetShared();
        QNAppDelegate::resetForTests();
        QNScreenRouter::shared().resetForTests();
        ::resetProcessState();
    }
};
