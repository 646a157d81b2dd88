#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/QNCommon.h"
#include "core/QNCoreDataService.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/store/AppPaths.h"
#include "platform/services/Analytics.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Json.h"
#include "tests/core/ProcessState.h"
#include "wallet/QNPfsyncList.h"

// Stored values as the key tables print them: texts quoted, nothing as "nil",
// flags as YES and NO.
inline std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "nil"; }
inline std::string show(const std::string& s) { return "\"" + s + "\""; }
inline std::string show(bool b) { return b ? "YES" : "NO"; }
inline std::string show(int32_t n) { return std::to_string(n); }
inline std::string show(int64_t n) { return std::to_string(n); }
inline std::string show(const std::optional<platform::Json>& j) { return j ? platform::dumpJson(*j) : "nil"; }

// One getter of a key table and what a fresh installation answers.
struct DefaultRow {
    const char* getter;
    std::function<std::string()> read;
    std::string expected;
};

// A fresh installation per test: its own home, the default configuration,
// no Wi-Fi, a manual clock at a fixed time in a fixed time zone (UTC+8).
class CoreTest : public ::testing::Test {
protected:
    static constexpr double kStartTime = 1700000000.0;  // 2023-11-14 22:13:20 UTC

    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        std::string pattern = (std::filesystem::temp_directory_path() / "qn-core-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        platform::AppPaths::setHome(home_);
        platform::UserDefaults::resetStandard();
        ASSERT_FALSE(platform::AppConfig::load().has_value());
        clock_ = std::make_shared<platform::ManualClock>(kStartTime);
        platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(clock_));
        platform::NetworkEnvironment::shared().setState({});
        resetProcessState();
    }

    void TearDown() override {
        platform::UserDefaults::resetStandard();
        // Entries still on their way to the home's log, analytics file or
        // list store would make it again; the package cache's writer logs
        // when its file cannot be written, so it goes before the log.
        QNPfsyncList::flushCache();
        QNCommon::flushLog();
        QNCoreDataService::flushLists();
        platform::Analytics::shared().waitForWrites();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

    // Joins a Wi-Fi network as the platform would report it.
    static void onWifi(const std::string& ssid, const std::string& bssid = "", const std::string& ip = "") {
        platform::WifiState s;
        s.ssid = ssid;
        s.bssid = bssid;
        s.ipv4 = ip;
        s.reachable = true;
        s.viaWifi = true;
        platform::NetworkEnvironment::shared().setState(s);
    }

    // The raw value of a settings key, nothing when absent.
    static std::optional<platform::Json> stored(const std::string& key) {
        return platform::UserDefaults::standard().object(key);
    }

    // A later build of the application, as after an update.
    static void runBuild(const std::string& build) {
        ASSERT_FALSE(platform::AppConfig::loadWithOverlay({{"app", {{"build", build}}}}).has_value());
    }

    std::string home_;
    std::shared_ptr<platform::ManualClock> clock_;
};
