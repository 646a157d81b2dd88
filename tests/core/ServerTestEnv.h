#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "core/QNInitClientInfo.h"
#include "core/QNManager.h"
#include "core/QNSettingData.h"
#include "platform/services/Analytics.h"
#include "sim/World.h"
#include "tests/core/CoreTestEnv.h"

// Collects what a request hands its delegate.
struct ReplyRecorder : QNHTTPRequestDelegate {
    std::vector<std::shared_ptr<QNHTTPRequest>> finished;
    std::vector<std::shared_ptr<QNHTTPRequest>> failed;
    std::function<void(const std::shared_ptr<QNHTTPRequest>&)> onFailed;

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& r) override { finished.push_back(r); }
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& r) override {
        failed.push_back(r);
        if (onFailed) onFailed(r);
    }
    size_t replies() const { return finished.size() + failed.size(); }
    // The "code" of the last finished reply, -1 without one.
    int lastCode() const {
        if (finished.empty()) return -1;
        auto j = platform::parseJson(finished.back()->responseString);
        return j && j->is_object() && j->contains("code") && j->at("code").is_number_integer() ? j->at("code").get<int>()
                                                                                              : -1;
    }
};

// A fresh installation (CoreTest) talking to a simulated world of its own.
class ServerTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
    }

    void TearDown() override {
        world.stop();
        resetProcessState();
        CoreTest::TearDown();
    }

    // Runs the main loop until pred holds. The bound is generous: it only
    // decides how long a failing test hangs, and a loaded two-core machine
    // under the sanitizers takes seconds for a launch.
    static bool pump(const std::function<bool()>& pred, double seconds = 30) {
        return platform::MainLoop::main().runUntil(pred, seconds);
    }

    // Registers this installation with the world's server and waits for the
    // run's report.
    std::shared_ptr<QNInitClientInfo> registerInstallation() {
        auto driver = QNInitClientInfo::init();
        EXPECT_TRUE(pump([&] { return driver->isInitSuccess(); })) << "registration did not succeed";
        return driver;
    }

    // Runs a later build of the application against the same world.
    void runBuild(const std::string& build) {
        platform::Json overlay = world.configOverlay();
        overlay["app"]["build"] = build;
        ASSERT_FALSE(platform::AppConfig::loadWithOverlay(overlay).has_value());
    }

    size_t seen(const std::string& path) const { return world.requests().forPath(path).size(); }
    // The paths the world was asked for, in order: what a failed wait shows.
    std::string requestPaths() const {
        std::string out;
        for (const sim::SeenRequest& r : world.requests().all()) out += (out.empty() ? "" : " ") + r.path;
        return out;
    }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& e : platform::Analytics::shared().events()) names.push_back(e.name);
        return names;
    }

    mutable sim::World world;
};
