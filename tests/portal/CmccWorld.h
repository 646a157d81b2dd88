#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/services/Analytics.h"
#include "platform/store/FileUtil.h"
#include "portal/QNCMCCWisprParam.h"
#include "sim/World.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"
#include "tests/core/SessionKeys.h"

// A fresh installation on the simulated world, the device on the hotspot
// "CMCC" of whichever China Mobile portal a test points it at.
class CmccWorld : public CoreTest {
protected:
    static constexpr const char* kUser = "13800138000";
    static constexpr const char* kPassword = "cm#Pass%1&x";

    void SetUp() override {
        CoreTest::SetUp();
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
        ASSERT_TRUE(world.joinNetwork("CMCC"));
    }

    void TearDown() override {
        world.stop();
        CoreTest::TearDown();
    }

    // The hotspot "CMCC" held by the portal behind that login address.
    void holdBy(const std::string& loginUrl) {
        world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4", loginUrl, false});
    }

    std::vector<sim::SeenRequest> seenBy(const std::string& peer) { return world.requests().forPeer(peer); }

    static std::vector<std::string> paths(const std::vector<sim::SeenRequest>& seen) {
        std::vector<std::string> out;
        for (const auto& r : seen) out.push_back(r.path);
        return out;
    }

    static std::optional<std::string> formOf(const sim::SeenRequest& r, const std::string& name) {
        return sim::findValue(r.form, name);
    }

    // The portal failure record, as the settings store keeps it.
    static std::optional<std::string> recordedOpCode() {
        std::optional<platform::Json> record = stored("log_error_code");
        if (!record || !record->is_object() || !record->contains("opCode")) return std::nullopt;
        return (*record)["opCode"].get<std::string>();
    }
    static std::optional<std::string> recordedHost() {
        std::optional<platform::Json> record = stored("log_error_code");
        if (!record || !record->is_object() || !record->contains("wlanHost")) return std::nullopt;
        return (*record)["wlanHost"].get<std::string>();
    }
    // Forgets the record, which reopens the log.
    static void clearRecord() {
        platform::UserDefaults::standard().remove("log_error_code");
        QNSettingData::saveLogOpenFlag(true);
    }

    static platform::Json savedForm() {
        return QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    }
    // The logout form the session keeps of an accepted login: the one the
    // engine's attempt left (the engine itself writes none), written as the
    // session writes it, then read back.
    template <typename Engine>
    static platform::Json keptAfter(const Engine& engine) {
        EXPECT_EQ(savedForm(), platform::Json::object()) << "written by the engine";
        session_keys::keepLogout(engine.getLogout());
        return savedForm();
    }

    static std::string logText() { return writtenLog(); }

    sim::World world;
};
