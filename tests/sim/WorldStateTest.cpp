#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/crypto/Rsa.h"
#include "platform/loop/BurstWriter.h"
#include "platform/net/Http.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"
#include "platform/text/Url.h"
#include "sim/World.h"

using namespace sim;
using platform::Json;
namespace fs = std::filesystem;

namespace {

// A signed GET of the maker's API host, as the client sends it.
Json signedGet(World& w, const Installation& inst, const std::string& path, const Pairs& own) {
    Pairs pairs = {{"cid", inst.cidText()}, {"versionCode", "320"}, {"pv", "7"},
                   {"osVersion", "9.3.5"},  {"platform", "IOS"},     {"publishType", "appstore"},
                   {"operatorName", "N/A"}, {"t", "1700000000123"},  {"rnd", "0.417000"}};
    pairs.insert(pairs.end(), own.begin(), own.end());
    std::string q;
    for (const auto& [k, v] : pairs) q += (q.empty() ? "" : "&") + k + "=" + platform::escapeQueryValue(v);
    auto key = platform::RsaPrivateKey::fromPkcs8(inst.privateKeyPem);
    q += "&checksum=" + platform::escapeQueryValue(key ? key->signMd5Base64(q + "&").value_or("") : "");
    platform::HttpRequest r;
    r.url = w.maker().apiUrl() + path + "?" + q;
    r.timeoutSeconds = 5;
    return platform::parseJson(platform::Http::perform(r).text).value_or(Json());
}

class WorldStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qn-world-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        file_ = dir_ + "/home.world.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string dir_, file_;
};

}  // namespace

TEST_F(WorldStateTest, ASecondWorldOnTheFileContinuesTheFirst) {
    Installation inst;
    int32_t uid = 0;
    {
        World first;
        ASSERT_EQ(first.keepStateIn(file_), std::nullopt);  // no file yet: nothing to say
        std::string error;
        ASSERT_TRUE(first.start(&error)) << error;
        first.addDemoAccount();
        inst = first.maker().registerInstallation("udid-1");
        uid = first.makerData().userByMobile("13800138000")->uid;
        // A request the server answers is in the file soon, while it runs.
        EXPECT_EQ(signedGet(first, inst, "/auth/code", {{"mobileNum", "13912345678"}, {"type", "1"}}).value("code", 0),
                  MakerServer::kCodeOk);
        const std::string code = *first.makerData().smsCode("13912345678");
        bool written = false;
        for (int i = 0; i < 200 && !written; ++i) {
            written = platform::readFile(file_).value_or("").find(code) != std::string::npos;
            if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(written);

        // What changes outside the routes is written at the stop.
        PurchasedPackage package;
        package.tradeId = 900001;
        package.pid = 301;
        package.ssid = "CMCC";
        package.location = Json::array({"571"});
        package.account = {"pkg900001", "pw-1"};
        first.makerData().updateUser(uid, [&](MakerUser& u) {
            u.beans = 77;
            u.packages.push_back(package);
            u.coupons = Json::array({Json{{"code", "C1"}, {"state", "ACTIVE"}}});
        });
        first.r2().addSession("CMCC", inst.cid, R2GrantPlan{});
        first.stop();
    }
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    World second;
    ASSERT_EQ(second.keepStateIn(file_), std::nullopt);
    std::string error;
    ASSERT_TRUE(second.start(&error)) << error;
    auto user = second.makerData().userByMobile("13800138000");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, uid);
    EXPECT_EQ(user->password, "123456");
    EXPECT_EQ(user->coupons, Json::array({Json{{"code", "C1"}, {"state", "ACTIVE"}}}));
    ASSERT_EQ(user->packages.size(), 1u);
    EXPECT_EQ(user->packages[0].account.password, "pw-1");
    EXPECT_EQ(user->packages[0].location, Json::array({"571"}));
    EXPECT_TRUE(second.makerData().smsCode("13912345678"));
    ASSERT_EQ(second.r2().sessions().size(), 1u);
    EXPECT_EQ(second.r2().sessions()[0].cid, inst.cid);
    // The installation still signs: its key came back with it.
    EXPECT_EQ(signedGet(second, inst, "/ics/bean", {{"uid", std::to_string(uid)}}).value("userBean", 0), 77);
    // The demo account is not made twice, and new records get new numbers.
    second.addDemoAccount();
    EXPECT_EQ(second.makerData().userByMobile("13800138000")->beans, 77);
    EXPECT_GT(second.makerData().addUser("13700000000", "pw").uid, uid);
    EXPECT_GT(second.maker().registerInstallation().cid, inst.cid);
}

TEST_F(WorldStateTest, AFileThatCannotBeReadIsSetAsideAndChangesNothing) {
    // A state that holds together but in one user.
    std::string good;
    {
        World w;
        ASSERT_EQ(w.keepStateIn(file_), std::nullopt);
        w.addDemoAccount();
        w.saveState();
        good = *platform::readFile(file_);
        fs::remove(file_);
    }
    Json broken = *platform::parseJson(good);
    broken["maker"]["users"].push_back(Json{{"uid", "not a number"}});
    Json versionAsText = *platform::parseJson(good);
    versionAsText["version"] = "1";
    Json sessionOfWrongTypes = *platform::parseJson(good);
    sessionOfWrongTypes["lentSessions"]["sessions"].push_back(Json{{"sessionId", 7}});

    struct Case {
        const char* name;
        std::optional<std::string> content;  // nothing: a directory
        const char* why;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "not a JSON object"},
        {"another layout", R"({"version": 99})", "written by another version"},
        {"one user broken", platform::dumpJson(broken), "maker: \"uid\" is text, not an integer"},
        // A member of the wrong type is a file that cannot be read, never an abort.
        {"a version as text", platform::dumpJson(versionAsText), "its \"version\" is text, not an integer"},
        {"a session of the wrong types", platform::dumpJson(sessionOfWrongTypes),
         "lent sessions: \"sessionId\" is an integer, not text"},
        {"a directory", std::nullopt, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file_);
        fs::remove_all(file_ + ".corrupt");
        if (c.content) {
            ASSERT_TRUE(platform::writeFileAtomic(file_, *c.content));
        }
        else fs::create_directory(file_);

        World w;
        w.makerData().addUser("13700000000", "pw");
        std::optional<std::string> notice = w.keepStateIn(file_);
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("the world file " + file_ + " cannot be read (" + c.why), std::string::npos) << *notice;
        EXPECT_NE(notice->find("it is set aside as " + file_ + ".corrupt and the world starts anew"), std::string::npos)
            << *notice;
        // Set aside whole, and nothing of it taken.
        if (c.content) {
            EXPECT_EQ(platform::readFile(file_ + ".corrupt"), c.content);
        }
        EXPECT_FALSE(w.makerData().userByMobile("13800138000"));
        EXPECT_TRUE(w.makerData().userByMobile("13700000000"));
        // The world goes on keeping its state in the file.
        w.saveState();
        auto kept = platform::parseJson(platform::readFile(file_).value_or(""));
        ASSERT_TRUE(kept);
        EXPECT_EQ((*kept)["maker"]["users"].size(), 1u);
    }
}

TEST_F(WorldStateTest, EveryFileSetAsideIsKept) {
    // Three runs each find a file they cannot read: none is set aside over
    // the one before.
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"garbage 1", file_ + ".corrupt"}, {"garbage 22", file_ + ".corrupt.1"}, {"", file_ + ".corrupt.2"}};
    for (const auto& [content, aside] : runs) {
        SCOPED_TRACE(aside);
        ASSERT_TRUE(platform::writeFileAtomic(file_, content));
        World w;
        std::optional<std::string> notice = w.keepStateIn(file_);
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("it is set aside as " + aside + " and the world starts anew"), std::string::npos) << *notice;
    }
    for (const auto& [content, aside] : runs) EXPECT_EQ(platform::readFile(aside), content) << aside;
}

TEST_F(WorldStateTest, AChangeAfterTheWritersEndedIsWrittenAtOnce) {
    // At a quit the writers' threads end before the world stops: a request
    // the server answers in between writes the state at once, on the thread
    // that answers it. In a child, whose writers may end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        World w;
        if (w.keepStateIn(file_)) ::_exit(2);
        platform::BurstWriter::endThreads();
        w.addDemoAccount();
        auto kept = platform::readFile(file_);
        ::_exit(kept && kept->find("13800138000") != std::string::npos ? 0 : 1);
    }
    // A child that never ends is stopped after a bound far past any machine's
    // time, and fails the test.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1200 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i) ::usleep(100 * 1000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the change after the writers ended never returned";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(WorldStateTest, AFileTheWorldCannotWriteIsToldBeforeItStarts) {
    struct Case {
        const char* name;
        std::string file;
        const char* why;  // nothing: written
    };
    // A name longer than a folder entry may be fails as root does too.
    for (const Case& c : {Case{"writable", file_, nullptr},
                          Case{"name too long", dir_ + "/" + std::string(250, 'h') + ".world.json", "File name too long"},
                          Case{"no such folder", dir_ + "/gone/home.world.json", "No such file or directory"}}) {
        SCOPED_TRACE(c.name);
        World w;
        ASSERT_EQ(w.keepStateIn(c.file), std::nullopt);
        std::optional<std::string> error = w.writeStateNow();
        if (!c.why) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_TRUE(fs::is_regular_file(c.file));
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "the world file " + c.file + " cannot be written (" + c.why + ")");
    }
    World none;
    EXPECT_EQ(none.writeStateNow(), std::nullopt);  // no file kept: nothing to write
}
