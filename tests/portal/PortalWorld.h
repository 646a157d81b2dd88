#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/net/CookieJar.h"
#include "platform/services/Analytics.h"
#include "platform/store/UserDefaults.h"
#include "sim/World.h"
#include "tests/core/CoreTestEnv.h"

// A fresh installation in a running world, the device on no network yet.
class PortalWorld : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
        QNSettingData::setCID("4711");
    }

    void TearDown() override {
        world.stop();
        CoreTest::TearDown();
    }

    // The portal failure recorded since the last call; the log is opened
    // again, so that the next failure is recorded too.
    std::optional<platform::Json> takeRecord() {
        std::optional<platform::Json> record = stored("log_error_code");
        platform::UserDefaults::standard().remove("log_error_code");
        QNSettingData::saveLogOpenFlag(true);
        return record;
    }

    std::vector<sim::SeenRequest> seen(const std::string& peer, const std::string& path) {
        std::vector<sim::SeenRequest> out;
        for (const sim::SeenRequest& r : world.requests().forPeer(peer)) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }

    static std::vector<std::string> names(const sim::Pairs& pairs) {
        std::vector<std::string> out;
        for (const auto& [name, value] : pairs) out.push_back(name);
        return out;
    }

    sim::World world;
};
