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
#include "connection/CarrierSessionOwner.h"
#include "core/QNCommon.h"
#include "core/QNLoginInstance.h"
#include "core/QNManager.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/ThreadPool.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/services/Analytics.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Ui.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "sim/World.h"
#include "tests/core/ProcessState.h"
#include "tests/core/ServerTestEnv.h"
#include "tests/core/LogFile.h"

// The whole application against the simulated world: a fresh home, the
// world's configuration, a main loop on a manual clock, and a driver on the
// application's key window. Every end-to-end test starts from here.
//
//   launch();                          // the application starts as on a phone
//   pump([&] { return ...; });         // lets replies arrive (real time, bounded)
//   loop->advance(3.0);                // moves the clock: timers fall due
//   driver.tap("...");                 // touches, as the user would
class AppFixture : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        clock = clock_;
        // The loop the tests move: on the installation's manual clock.
        loop = std::make_shared<platform::MainLoop>(clock);
        platform::MainLoop::setMain(loop);
        loop->bindToCurrentThread();
        resetProcessState();
        // The connection tab tells a signed-out user of the day's free time
        // once a day, in an alert over everything; tests start with today's
        // notice seen (a test of the notice moves the clock to the next day).
        QNSettingData::saveNotifyFreeDurationToday();
    }

    void TearDown() override {
        // Work still running on background queues ends quickly once its
        // peers are gone; let it finish, and what it hands to the loop run,
        // before the home goes (a second at most: a task that waits out a
        // retry is left, as the process's exit would leave it). A request
        // still in flight keeps nothing alive: its delegate goes with its
        // owner.
        world.stop();
        pump([] { return platform::ThreadPool::shared().pendingTasks() == 0 && platform::MainLoop::main().pendingTasks() == 0; },
             1.0);
        resetProcessState();
        ServerTest::TearDown();
    }

    // Starts the composed application, as the program does.
    void launch() {
        delegate = makeApplicationDelegate();
        auto& app = platform::ui::Application::shared();
        app.setDelegate(delegate);
        ASSERT_TRUE(app.launch());
    }

    // Lets the launch's background work end: the registration, the two
    // location lookups and the share check with its two pictures. A test
    // that launches calls this before it ends, so that nothing still writes
    // into its home afterwards.
    void waitForLaunch() {
        ASSERT_TRUE(pump([] {
            return !QNSettingData::getCID().empty() && !QNSettingData::getUserProvince().empty() &&
                   QNSettingData::getShareActivityImg().has_value();
        })) << "the launch did not settle: client id " << !QNSettingData::getCID().empty() << ", province "
            << !QNSettingData::getUserProvince().empty() << ", share picture "
            << QNSettingData::getShareActivityImg().has_value() << "; requests seen: " << requestPaths();
        // The splash screen starts the registration twice, each from a
        // background queue: the client id settles once every registration
        // sent has been answered and no other follows.
        for (int round = 0; round < 5; ++round) {
            const size_t sent = seen("/ics/iosinstall");
            pump([&] { return seen("/ics/iosinstall") <= world.makerData().registrations().size(); }, 2);
            pump([] { return false; }, 0.15);
            if (seen("/ics/iosinstall") == sent) break;
        }
        // The launch's own lookup runs on a background queue beside the
        // registration's: give the later one its moment to store what it heard.
        pump([] { return false; }, 0.1);
    }

    // The process ends and the application starts again on the same home,
    // optionally as another build (an update); meanwhile runs between the
    // two, while no application runs.
    void relaunch(const std::string& build = "", const std::function<void()>& meanwhile = {}) {
        platform::ui::Application::shared().terminate();
        loop->runUntilIdle();
        resetProcessState();
        platform::UserDefaults::resetStandard();
        if (meanwhile) meanwhile();
        if (!build.empty()) runBuild(build);
        launch();
    }

    // The diagnostic log as written so far.
    static std::string logText() {
        return writtenLog();
    }

    std::shared_ptr<QNMainTabViewController> tabs_() const {
        auto d = QNAppDelegate::getMainAppDelegate();
        return d ? d->getMainTabViewController() : nullptr;
    }

    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    std::shared_ptr<QNAppDelegateImpl> delegate;
    platform::ui::Driver driver;

private:
    static void resetProcessState() {
        platform::ui::Application::resetShared();
        QNAppDelegate::resetForTests();
        QNScreenRouter::shared().resetForTests();
        ::resetProcessState();
    }

public:
    // The image a bar button shows, "" for none.
    static std::string buttonImage(const platform::ui::BarButtonItemPtr& item) {
        auto b = item ? std::dynamic_pointer_cast<platform::ui::Button>(item->customView()) : nullptr;
        auto img = b ? b->image() : std::nullopt;
        return img ? img->name : "";
    }
    // Whether a bar button carries the red dot.
    static bool hasRedDot(const platform::ui::BarButtonItemPtr& item) {
        auto b = item ? item->customView() : nullptr;
        if (!b) return false;
        for (const auto& v : b->subviews()) {
            auto iv = std::dynamic_pointer_cast<platform::ui::ImageView>(v);
            if (iv && iv->image() && iv->image()->name == "red") return true;
        }
        return false;
    }
};
