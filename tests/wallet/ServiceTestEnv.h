#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/ui/Ui.h"
#include "sim/World.h"
#include "tests/core/ServerTestEnv.h"
#include "tests/core/LogFile.h"

// A registered installation with a signed-in user, the simulated world
// behind it, and a visible key window for alerts, sheets and the overlay:
// the ground of the wallet's and the secondary screens' services.
class ServiceTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        platform::ui::Application::resetShared();
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
        platform::ui::Hud::clearHistory();
        registerInstallation();
        user = world.makerData().addUser("13900000001", "pw", 10);
        QNSettingData::saveUserID(std::to_string(user.uid));
        QNSettingData::saveUserToken(user.token);
    }

    void TearDown() override {
        // Replies still under way end quickly once their peers are gone; a
        // request keeps its delegate until its reply lands on this loop.
        world.stop();
        pump([] { return false; }, 0.2);
        platform::ui::Application::resetShared();
        ServerTest::TearDown();
    }

    // The diagnostic log as written so far.
    static std::string logText() {
        return writtenLog();
    }

    static platform::ui::AlertStack& alerts() { return platform::ui::Application::shared().alerts(); }
    static platform::ui::SheetStack& sheets() { return platform::ui::Application::shared().sheets(); }

    std::shared_ptr<platform::ui::Window> window;
    platform::ui::Driver driver;
    sim::MakerUser user;
};
