// The world in another process, through the control address its overlay
// names: an answer of the wrong types is refused with a message that says
// what was wrong, and changes nothing; the program never aborts on one. A
// control address that takes the connection and never answers holds the
// start with the terminal as it was: it says what it waits for, and Ctrl-C
// ends the program there and then.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WifiWorlds.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/text/Json.h"
#include "tests/app/Pty.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/platform/TestServer.h"

namespace {

namespace fs = std::filesystem;

// A world's control address whose answers the test writes, path by path.
class ScriptedWorld {
public:
    ScriptedWorld() {
        auto reply = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = answers_.find(req.path);
            if (it == answers_.end()) {
                res.status = 404;
                res.set_content(R"({"error":"no such action"})", "application/json");
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/json");
        };
        server_.server().Get(".*", reply);
        server_.server().Post(".*", reply);
        started_ = server_.start();
    }
    bool started() const { return started_; }
    std::string url() const { return server_.url(""); }
    void answer(const std::string& path, const std::string& body, int status = 200) {
        std::lock_guard<std::mutex> lock(mu_);
        answers_[path] = {status, body};
    }

private:
    std::mutex mu_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    TestServer server_;
    bool started_ = false;
};

constexpr const char* kGoodState =
    R"({"ssid":"CMCC","bssid":"00:11:22:33:44:55","ipv4":"10.2.3.4","reachable":true,"viaWifi":true,"viaCellular":false})";

class ControlAddress : public CoreTest {
protected:
    // The action's answer, once the main loop delivered it.
    FrontEnd::World::Answer run(const std::function<void(FrontEnd::World::Then)>& action) {
        std::optional<FrontEnd::World::Answer> got;
        action([&](FrontEnd::World::Answer a) { got = std::move(a); });
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return got.has_value(); }, 30));
        return got.value_or(FrontEnd::World::Answer{std::string("no answer"), {}});
    }
    static std::string errorOf(const FrontEnd::World::Answer& a) { return a.error.value_or("(none)"); }
};

TEST_F(ControlAddress, AnswersOfTheWrongTypesAreRefusedAndSaySo) {
    ScriptedWorld world;
    ASSERT_TRUE(world.started());
    ControlledWorld controlled(world.url());
    FrontEnd::World actions = controlled.actions();
    platform::WifiState before;
    before.ssid = "HomeWiFi";
    before.bssid = "a0:b1:c2:d3:e4:f5";
    platform::NetworkEnvironment::shared().setState(before);

    // The state read at the start.
    world.answer("/state", R"({"ssid":42,"bssid":"b","ipv4":"10.0.0.2","reachable":true})");
    std::optional<std::string> problem = controlled.follow();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(R"("ssid" is an integer, not text)"), std::string::npos) << *problem;
    EXPECT_EQ(platform::NetworkEnvironment::shared().state().ssid, "HomeWiFi");
    world.answer("/state", R"(["CMCC"])");
    problem = controlled.follow();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("it is an array, not an object"), std::string::npos) << *problem;

    // The Wi-Fi a join or a leave leaves the device on.
    const struct {
        const char* what;
        const char* path;
        std::string body;
        const char* fault;
    } rows[] = {
        {"join", "/join", R"({"ssid":"CMCC","reachable":"yes"})", R"("reachable" is text, not a Boolean)"},
        {"join", "/join", R"({"ssid":null})", R"("ssid" is null, not text)"},
        {"join", "/join", R"({"ssid":"CMCC","viaWifi":1})", R"("viaWifi" is an integer, not a Boolean)"},
        {"leave", "/leave", R"({"bssid":["a"]})", R"("bssid" is an array, not text)"},
        {"leave", "/leave", R"("left")", "it is text, not an object"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        world.answer(row.path, row.body);
        const FrontEnd::World::Answer a = std::string(row.what) == "join"
                                              ? run([&](FrontEnd::World::Then then) { actions.join("CMCC", then); })
                                              : run([&](FrontEnd::World::Then then) { actions.leave(then); });
        ASSERT_TRUE(a.error);
        EXPECT_NE(a.error->find(std::string("the world's answer to ") + row.what + " is not understood: " + row.fault),
                  std::string::npos)
            << *a.error;
        EXPECT_EQ(platform::NetworkEnvironment::shared().state().ssid, "HomeWiFi");
    }

    // The hotspots and the texted code.
    const struct {
        const char* body;
        const char* fault;
    } lists[] = {
        {R"([{"ssid":"CMCC","portal":true},{"ssid":7}])", R"(a hotspot's "ssid" is an integer, not text)"},
        {R"([{"ssid":"CMCC","portal":"yes"}])", R"(a hotspot's "portal" is text, not a Boolean)"},
        {R"([3])", "a hotspot is an integer, not an object"},
        {R"({"CMCC":true})", "it is an object, not an array"},
    };
    for (const auto& row : lists) {
        SCOPED_TRACE(row.body);
        world.answer("/hotspots", row.body);
        const FrontEnd::World::Answer a = run([&](FrontEnd::World::Then then) { actions.hotspots(then); });
        EXPECT_NE(errorOf(a).find(std::string("the world's answer to hotspots is not understood: ") + row.fault),
                  std::string::npos)
            << errorOf(a);
        EXPECT_TRUE(a.lines.empty());
    }
    world.answer("/sms", R"({"code":246810})");
    FrontEnd::World::Answer sms = run([&](FrontEnd::World::Then then) { actions.textedCode("13912345678", then); });
    EXPECT_EQ(errorOf(sms), R"(the world's answer to sms is not understood: "code" is an integer, not text)");
    // A refusal whose reason is no text is still a refusal.
    world.answer("/sms", R"({"error":{"why":1}})", 400);
    sms = run([&](FrontEnd::World::Then then) { actions.textedCode("13912345678", then); });
    EXPECT_EQ(errorOf(sms), "refused");

    // Answers of the right types still do what they say.
    world.answer("/join", kGoodState);
    EXPECT_FALSE(run([&](FrontEnd::World::Then then) { actions.join("CMCC", then); }).error);
    EXPECT_EQ(platform::NetworkEnvironment::shared().state().bssid, "00:11:22:33:44:55");
    world.answer("/hotspots", R"([{"ssid":"CMCC","portal":true},{"ssid":"HomeWiFi"}])");
    EXPECT_EQ(run([&](FrontEnd::World::Then then) { actions.hotspots(then); }).lines,
              (std::vector<std::string>{"CMCC (portal)", "HomeWiFi"}));
    world.answer("/sms", R"({"code":"246810"})");
    EXPECT_EQ(run([&](FrontEnd::World::Then then) { actions.textedCode("13912345678", then); }).lines,
              std::vector<std::string>{"246810"});
}

// ---- The program itself ----

// A home and a configuration that names the control address, in the test's
// folder; both go with the object.
class ProgramFiles {
public:
    ProgramFiles(const std::string& name, const std::string& control)
        : home_(fs::current_path().string() + "/" + name), config_(home_ + ".json") {
        std::ofstream(config_) << platform::dumpJson(platform::Json{{"network", {{"worldControl", control}}}});
        fs::create_directories(home_ + ".tmp");
    }
    ~ProgramFiles() {
        fs::remove_all(home_);
        fs::remove_all(home_ + ".tmp");
        fs::remove(config_);
    }
    std::vector<std::string> command() const { return {QN_QUORELWIFI, "--config", config_, "--home", home_}; }
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"TMPDIR", home_ + ".tmp"}};
    }

private:
    std::string home_;
    std::string config_;
};

// Run from a script, against a world whose every answer has a member of
// the wrong type: each command says what was wrong, and the program ends
// as the script does.
TEST(ControlAddressProgram, AnswersOfTheWrongTypesNeverEndTheProgram) {
    ScriptedWorld world;
    ASSERT_TRUE(world.started());
    world.answer("/state", R"({"ssid":42,"bssid":"b","ipv4":"10.0.0.2","reachable":true})");
    world.answer("/join", R"({"ssid":"CMCC","reachable":"yes"})");
    world.answer("/leave", R"({"viaCellular":"no"})");
    world.answer("/hotspots", R"([{"ssid":7}])");
    world.answer("/sms", R"({"code":246810})");
    ProgramFiles files("qn-control-types", world.url());
    const std::string script = fs::current_path().string() + "/qn-control-types.in";
    // (A leave needs a network joined, which the answer to join did not give.)
    std::ofstream(script) << "join CMCC\nhotspots\nsms 13912345678\nquit\n";
    const std::string out = fs::current_path().string() + "/qn-control-types.out";
    std::string command;
    for (const std::string& word : files.command()) command += "'" + word + "' ";
    const int status = std::system(("TMPDIR=" + fs::current_path().string() + "/qn-control-types.tmp " + command + "<" +
                                    script + " >" + out + " 2>&1")
                                       .c_str());
    std::ifstream read(out);
    const std::string said((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    fs::remove(script);
    fs::remove(out);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    for (const char* line :
         {R"(the world's answer to the state read is not understood: "ssid" is an integer, not text)",
          R"(the world's answer to join is not understood: "reachable" is text, not a Boolean)",
          R"(the world's answer to hotspots is not understood: a hotspot's "ssid" is an integer, not text)",
          R"(the world's answer to sms is not understood: "code" is an integer, not text)"}) {
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    }
}

// A control address that takes the connection and never answers: before
// the screen takes the terminal over, the program says what it waits for,
// and Ctrl-C ends it there (it is not read as a key later on).
TEST(ControlAddressProgram, AWorldThatNeverAnswersHoldsTheStartOnATerminalCtrlCEnds) {
    int port = 0;
    const int silent = listenOnLoopback(8, &port);
    ASSERT_GE(silent, 0);
    ProgramFiles files("qn-control-silent", "http://127.0.0.1:" + std::to_string(port));
    Pty program(files.command(), files.env());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitFor("which network the device is on")) << program.since();
    // The terminal is still the shell's: Ctrl-C is the interrupt.
    ASSERT_TRUE(program.type("\x03"));
    const int status = program.exitStatus();
    close(silent);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status << "\n" << program.since();
    EXPECT_EQ(program.since().find("\x1b[?1049h"), std::string::npos) << "the screen took the terminal over";
}

}  // namespace
