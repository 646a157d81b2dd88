#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <unistd.h>

#include "application/QNAppDelegateImpl.h"
#include "connection/QNCMCCTableCell.h"
#include "core/QNLoginProtocol.h"
#include "platform/db/Sqlite.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"
#include "shell/QNNetImageView.h"
#include "tests/ProcessThreads.h"
#include "tests/e2e/CmccLentFixture.h"

using namespace platform::ui;

namespace {

// Where the process that quits names its home, for the test that started it
// to look at once it has ended. Tests and whole suites run side by side: the
// file is the starting process's own.
std::string homeNoteFile(pid_t starter) {
    return (std::filesystem::temp_directory_path() / ("quit-home-" + std::to_string(starter))).string();
}

// The user quits while an exchange is held by the world. Each case runs in a
// process of its own that quits as the program does and then exits: it must
// end with status 0 and no sanitizer report, and leave every file of its
// home whole.
class QuitDuringAnExchange : public CmccLent {
public:
    using AppFixture::driver;
    using AppFixture::relaunch;
    using ConnectionScreenFixture::screen;
    using ConnectionScreenFixture::settle;
    using ServerTest::pump;
    using ServerTest::world;

    // A China Mobile account lent through the carrier card, on "CMCC",
    // with the automatic login due.
    void onCmccWithALentAccount() {
        grant(sim::R2GrantPlan{});
        joinCmcc();
    }
    // The automatic login falls due.
    void loginAutomatically() { loop->advance(0.1); }
    // Lets the main loop run until the world holds a request for path
    // beyond the ones it had seen before.
    bool held(const std::string& path, size_t before) {
        return pump([&] {
            loop->advance(0.05);
            return world.requests().forPath(path).size() > before;
        });
    }

    // What starts an exchange and must live while it runs.
    std::vector<std::shared_ptr<void>> kept;

    // In the process that quits: names its home for the test that started it.
    static void noteHome() { std::ofstream(homeNoteFile(getppid())) << platform::AppPaths::home(); }
    // In the test, once that process has ended: the home it named, removed
    // with the test.
    void takeQuitHome() {
        std::ifstream note(homeNoteFile(getpid()));
        ASSERT_TRUE(std::getline(note, quitHome)) << "the quitting process named no home";
        std::filesystem::remove(homeNoteFile(getpid()));
    }

protected:
    void TearDown() override {
        std::error_code ec;
        if (!quitHome.empty()) std::filesystem::remove_all(quitHome, ec);
        CmccLent::TearDown();
    }
    std::string quitHome;
};

// The quitting process ends as the program's main returns after its quit:
// with no thread but its own, since one still running would meet the
// clean-up at exit (the TLS library's among it) half done. The threads
// left are named, and the process ends at once with another status.
[[noreturn]] void endQuitProcess() {
    const std::vector<std::string> running = threadsLeftRunning();
    if (running.empty()) std::exit(0);
    std::fprintf(stderr, "threads still running after the quit:");
    for (const std::string& name : running) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::_Exit(6);
}

struct HeldExchange {
    std::string name;
    std::string path;  // where the world holds it
    std::function<void(QuitDuringAnExchange&)> start;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const HeldExchange& c, std::ostream* os) { *os << c.name; }
};

class QuitDuring : public QuitDuringAnExchange, public ::testing::WithParamInterface<HeldExchange> {};

// A file of the home that the next launch could not read, with why.
std::optional<std::string> unreadable(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (name.ends_with(".json")) {
        std::optional<std::string> text = platform::readFile(file.string());
        if (!text || !platform::parseJson(*text)) return "not JSON";
    } else if (name.ends_with(".sqlite")) {
        std::string error;
        std::optional<platform::SqliteDb> db = platform::SqliteDb::open(file.string(), &error);
        if (!db) return error;
        platform::SqliteStatement check = db->prepare("PRAGMA integrity_check");
        if (check.step() != platform::SqliteStatement::Step::Row || check.columnText(0) != "ok") return "damaged";
    }
    return std::nullopt;
}

}  // namespace

TEST_P(QuitDuring, ExitsCleanlyAndLeavesEveryFileWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const HeldExchange& e = GetParam();
    EXPECT_EXIT(
        {
            noteHome();
            const size_t before = world.requests().forPath(e.path).size();
            e.start(*this);
            if (!held(e.path, before)) std::exit(3);
            std::fprintf(stderr, "quit while the world holds %s\n", e.path.c_str());
            quitApplication();
            world.stop();
            endQuitProcess();
        },
        ::testing::ExitedWithCode(0), "quit while the world holds " + e.path);
    ASSERT_NO_FATAL_FAILURE(takeQuitHome());
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(quitHome)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(unreadable(entry.path()), std::nullopt) << entry.path();
    }
    EXPECT_GT(files, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    HeldByTheWorld, QuitDuring,
    ::testing::Values(
        HeldExchange{"PortalLogin", "/login",
                     [](QuitDuringAnExchange& t) {
                         t.world.cmcc().generic().fault("/login", sim::Fault::noAnswer());
                         t.onCmccWithALentAccount();
                         t.loginAutomatically();
                     }},
        HeldExchange{"PortalLogout", "/logout",
                     [](QuitDuringAnExchange& t) {
                         t.onCmccWithALentAccount();
                         t.loginAutomatically();
                         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_NETWORK_OK; }));
                         t.settle();
                         t.world.cmcc().generic().fault("/logout", sim::Fault::noAnswer());
                         ASSERT_TRUE(t.driver.tap("下线"));
                     }},
        HeldExchange{"SessionStartReport", "/ics/r2start",
                     [](QuitDuringAnExchange& t) {
                         t.world.maker().fault("ics/r2start", sim::Fault::noAnswer());
                         t.onCmccWithALentAccount();
                         t.loginAutomatically();
                     }},
        HeldExchange{"SignIn", "/auth/login",
                     [](QuitDuringAnExchange& t) {
                         t.world.makerData().addUser("13912345678", "secret-1");
                         t.world.maker().fault("auth/login", sim::Fault::noAnswer());
                         auto request = std::make_shared<QNLoginProtocol>(std::string("13912345678"), std::string("secret-1"));
                         request->startRequest(true);
                         t.kept.push_back(request);
                     }},
        // The launch's share check, held by the world, and waiting for the
        // client id of a registration the world holds (a new build).
        HeldExchange{"LaunchShareCheck", "/config/client",
                     [](QuitDuringAnExchange& t) {
                         t.world.maker().fault("config/client", sim::Fault::noAnswer());
                         t.relaunch();
                     }},
        HeldExchange{"LaunchShareCheckAwaitingRegistration", "/ics/iosinstall",
                     [](QuitDuringAnExchange& t) {
                         t.world.maker().fault("ics/iosinstall", sim::Fault::noAnswer());
                         t.world.maker().fault("config/client", sim::Fault::noAnswer());
                         t.relaunch("999");
                     }},
        HeldExchange{"PictureLoad", "/pictures/held.png",
                     [](QuitDuringAnExchange& t) {
                         t.world.web().fault("/pictures/held.png", sim::Fault::noAnswer());
                         auto view = std::make_shared<QNNetImageView>();
                         view->reloadWithURL(t.world.web().pictureUrl("held"), std::string("coupon_quorel_icon"), {0, 0, 50, 50});
                         t.kept.push_back(view);
                     }},
        // A detection's probe on a hotspot whose portal answers it in a
        // trickle without end.
        HeldExchange{"DrippingProbe", "/favicon.ico",
                     [](QuitDuringAnExchange& t) {
                         auto& app = Application::shared();
                         app.enterBackground();
                         ASSERT_TRUE(t.world.joinNetwork("CMCC"));
                         const std::string page = "<html><body>" + std::string(1000, '.') + "</body></html>";
                         t.world.probe().portalReply(
                             "CMCC", sim::Fault::drip(60.0, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                                                std::to_string(page.size()) + "\r\n\r\n" + page));
                         app.enterForeground();
                     }}),
    [](const ::testing::TestParamInfo<HeldExchange>& info) { return info.param.name; });

// A status check whose probe the world holds when the user quits ends with
// the quit: nothing of it runs on into the exit.
TEST_F(QuitDuringAnExchange, AStatusCheckEndsWithTheQuit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            noteHome();
            onCmccWithALentAccount();
            loginAutomatically();
            if (!pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; })) std::exit(2);
            settle();
            if (screen->pendingChecks() != 0) std::exit(5);
            const std::string icon = sim::ProbeSite::iconBytes();
            world.probe().fault(sim::ProbeSite::kIconPath,
                                sim::Fault::drip(60.0, "HTTP/1.1 200 OK\r\nContent-Type: image/x-icon\r\nContent-Length: " +
                                                           std::to_string(icon.size()) + "\r\n\r\n" + icon));
            const size_t before = world.requests().forPath(sim::ProbeSite::kIconPath).size();
            screen->checkStatus();
            if (!held(sim::ProbeSite::kIconPath, before)) std::exit(3);
            std::fprintf(stderr, "quit while the check waits on its probe\n");
            quitApplication();
            if (screen->pendingChecks() != 0) std::exit(4);
            world.stop();
            endQuitProcess();
        },
        ::testing::ExitedWithCode(0), "quit while the check waits on its probe");
    ASSERT_NO_FATAL_FAILURE(takeQuitHome());
}

namespace {

// The user quits while the portal holds the lent account's login post. The
// exchange the quit cut short is no outcome: the session's record and the
// lent account stay, as a kill leaves them, for the relaunch to finish.
TEST_F(QuitDuringAnExchange, AQuitDuringTheLoginPostKeepsTheSession) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            noteHome();
            world.cmcc().generic().fault("/login", sim::Fault::noAnswer());
            onCmccWithALentAccount();
            loginAutomatically();
            if (!held("/login", 0)) std::exit(3);
            std::fprintf(stderr, "quit while the portal holds the login\n");
            quitApplication();
            world.stop();
            endQuitProcess();
        },
        ::testing::ExitedWithCode(0), "quit while the portal holds the login");
    ASSERT_NO_FATAL_FAILURE(takeQuitHome());
    std::optional<std::string> text = platform::readFile(quitHome + "/Library/Preferences/defaults.json");
    ASSERT_TRUE(text);
    std::optional<platform::Json> defaults = platform::parseJson(*text);
    ASSERT_TRUE(defaults && defaults->is_object());
    EXPECT_EQ(defaults->value("QN_CARRIER_SESSION_STATE", platform::Json()), platform::Json("posting"));
    EXPECT_TRUE(defaults->contains("QN_CMCC_R2COUNTDATA"));
}

}  // namespace
