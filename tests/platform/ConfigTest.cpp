#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/config/AppConfig.h"
#include "platform/store/FileUtil.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qn-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(AppConfig::load(), std::nullopt);
    }
    void TearDown() override {
        AppConfig::load();  // back to the defaults for the tests after this one
        fs::remove_all(dir_);
    }
    std::string file(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        EXPECT_TRUE(writeFileAtomic(path, content));
        return path;
    }

    std::string dir_;
};

}  // namespace

TEST_F(ConfigTest, OverlayMergesObjectsAndReplacesArraysAndScalars) {
    const AppConfig& before = AppConfig::get();
    const std::string account = before.string("hosts.account");
    ASSERT_FALSE(account.empty());
    ASSERT_GT(before.strings("network.wifiInterfaces").size(), 1u);

    std::string overlay = file("overlay.json", R"({
        "hosts": {"api": "http://127.0.0.2:8080"},
        "network": {"wifiInterfaces": ["sim0"]},
        "tls": {"caFile": "/tmp/ca.pem"}
    })");
    ASSERT_EQ(AppConfig::load(overlay), std::nullopt);
    const AppConfig& cfg = AppConfig::get();
    EXPECT_EQ(cfg.string("hosts.api"), "http://127.0.0.2:8080");
    EXPECT_EQ(cfg.string("hosts.account"), account);  // untouched sibling kept
    EXPECT_EQ(cfg.strings("network.wifiInterfaces"), std::vector<std::string>{"sim0"});
    EXPECT_EQ(cfg.string("tls.caFile"), "/tmp/ca.pem");
    EXPECT_EQ(cfg.string("services.probeSites.0"), before.string("services.probeSites.0"));
    // The earlier reference still reads the configuration it was taken from.
    EXPECT_EQ(before.string("tls.caFile"), "");

    // An object overlay works the same way, and each load starts from the defaults.
    ASSERT_EQ(AppConfig::loadWithOverlay({{"hosts", {{"pay", "https://127.0.0.2"}}}}), std::nullopt);
    EXPECT_EQ(AppConfig::get().string("hosts.pay"), "https://127.0.0.2");
    EXPECT_EQ(AppConfig::get().string("hosts.api"), before.string("hosts.api"));
}

TEST_F(ConfigTest, BadOverlayIsRefusedWithFileAndKeyNamedAndConfigurationKept) {
    struct Case {
        std::string name;
        std::optional<std::string> content;  // nothing: the file does not exist
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"missing.json", std::nullopt, {"missing.json"}},
        {"malformed.json", R"({"hosts": {"api": "http://x",)", {"malformed.json"}},
        {"toplevel.json", R"(["hosts"])", {"toplevel.json", "object"}},
        {"wrongtype.json", R"({"hosts": {"api": 8080}})", {"wrongtype.json", "\"hosts.api\"", "integer", "text"}},
        {"wrongobject.json", R"({"hosts": "http://x"})", {"wrongobject.json", "\"hosts\""}},
        {"wrongelement.json", R"({"network": {"wifiInterfaces": ["en0", 7]}})",
         {"wrongelement.json", "\"network.wifiInterfaces.1\""}},
        {"unknown.json", R"({"hosts": {"apii": "http://x"}})", {"unknown.json", "unknown key", "\"hosts.apii\""}},
        {"deep.json", "{\"hosts\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         {"deep.json", "nested deeper"}},
    };
    ASSERT_EQ(AppConfig::loadWithOverlay({{"hosts", {{"api", "http://kept"}}}}), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.content ? file(c.name, *c.content) : dir_ + "/" + c.name;
        std::optional<std::string> err = AppConfig::load(path);
        ASSERT_TRUE(err.has_value());
        for (const std::string& m : c.mentions) EXPECT_NE(err->find(m), std::string::npos) << *err;
        EXPECT_EQ(AppConfig::get().string("hosts.api"), "http://kept");
    }
    std::optional<std::string> err = AppConfig::loadWithOverlay({{"tls", {{"caFile", nullptr}}}});
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("\"tls.caFile\""), std::string::npos) << *err;
    // A device without end, or a FIFO no one writes (which would hold the
    // open for good), is refused at once.
    const std::string fifo = dir_ + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        err = AppConfig::load(path);
        ASSERT_TRUE(err.has_value());
        EXPECT_NE(err->find(path + ": cannot be read (not a regular file)"), std::string::npos) << *err;
        EXPECT_EQ(AppConfig::get().string("hosts.api"), "http://kept");
    }
}

TEST_F(ConfigTest, ReadsOfMissingOrMistypedKeysGiveEmptyValues) {
    const AppConfig& cfg = AppConfig::get();
    EXPECT_EQ(cfg.string("hosts.nothing"), "");
    EXPECT_EQ(cfg.string("hosts"), "");
    EXPECT_EQ(cfg.integer("hosts.api"), 0);
    EXPECT_FALSE(cfg.boolean("tls.caFile"));
    EXPECT_TRUE(cfg.strings("hosts.api").empty());
    EXPECT_TRUE(cfg.value("services.probeSites.99").is_null());
    EXPECT_FALSE(cfg.has("hosts.api.deeper"));
    EXPECT_TRUE(cfg.has("hosts.api"));
}
