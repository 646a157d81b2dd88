#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "platform/config/AppConfig.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Regex.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { home_ = newHome(); }
    void TearDown() override {
        AppPaths::setHome("");
        AppConfig::load();
        for (const auto& h : homes_) fs::remove_all(h);
    }
    std::string newHome() {
        std::string tmpl = (fs::temp_directory_path() / "qn-device-XXXXXX").string();
        EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
        homes_.push_back(tmpl);
        AppPaths::setHome(tmpl);
        return tmpl;
    }

    std::string home_;
    std::vector<std::string> homes_;
};

}  // namespace

TEST_F(DeviceTest, IdentifiersAreMadeOncePerInstallationAndKept) {
    const DeviceInfo& first = DeviceInfo::current();
    const std::string open = first.openDeviceIdentifier();
    const std::string ad = first.advertisingIdentifier();
    const std::string vendor = first.vendorIdentifier();
    EXPECT_GE(open.size(), 30u);
    // The platform's own expressions (ICU): GCC warns inside std::regex.
    const std::optional<Regex> uuid = Regex::compile("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(uuid->matches(ad)) << ad;
    EXPECT_TRUE(uuid->matches(vendor)) << vendor;
    EXPECT_NE(ad, vendor);

    const std::string file = home_ + "/Library/identifiers.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another instance, as after a restart, reads the same identifiers.
    DeviceInfo again(file);
    EXPECT_EQ(again.openDeviceIdentifier(), open);
    EXPECT_EQ(again.advertisingIdentifier(), ad);
    EXPECT_EQ(again.vendorIdentifier(), vendor);

    // Another installation has its own.
    newHome();
    EXPECT_NE(DeviceInfo::current().openDeviceIdentifier(), open);

    // A damaged file gives new identifiers rather than empty ones.
    ASSERT_TRUE(writeFileAtomic(file, "{\"openDeviceIdentifier\": 5"));
    DeviceInfo repaired(file);
    EXPECT_GE(repaired.openDeviceIdentifier().size(), 30u);
    EXPECT_EQ(DeviceInfo(file).openDeviceIdentifier(), repaired.openDeviceIdentifier());
}

TEST_F(DeviceTest, VersionsComeFromTheBuildUnlessConfigured) {
    EXPECT_EQ(DeviceInfo::appVersion(), QN_APP_VERSION);
    EXPECT_EQ(DeviceInfo::appBuild(), QN_APP_BUILD);
    EXPECT_FALSE(DeviceInfo::systemVersion().empty());
    EXPECT_FALSE(DeviceInfo::carrierName().has_value());

    ASSERT_EQ(AppConfig::loadWithOverlay({{"app", {{"build", "321"}}},
                                          {"device", {{"systemVersion", "7.0"}, {"carrierName", "中国移动"}}}}),
              std::nullopt);
    EXPECT_EQ(DeviceInfo::appBuild(), "321");
    EXPECT_EQ(DeviceInfo::appVersion(), QN_APP_VERSION);
    EXPECT_EQ(DeviceInfo::systemVersion(), "7.0");
    EXPECT_EQ(DeviceInfo::carrierName(), "中国移动");
}
