#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/services/Analytics.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A home of its own for each test, and the analytics file in it.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = (fs::temp_directory_path() / "qn-analytics-XXXXXX").string();
        ASSERT_NE(::mkdtemp(home_.data()), nullptr);
        AppPaths::setHome(home_);
        path_ = AppPaths::caches() + "/analytics.jsonl";
    }
    void TearDown() override {
        Analytics::shared().clearForTests();
        AppPaths::setHome("");
        fs::remove_all(home_);
    }

    std::string home_;
    std::string path_;
};

// The file's lines as JSON; nothing for a line that does not read (cut short).
std::vector<std::optional<Json>> jsonLines(const std::string& text) {
    std::vector<std::optional<Json>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out.push_back(parseJson(line));
    return out;
}

// The events' names, in file order.
std::vector<std::string> eventNames(const std::string& text) {
    std::vector<std::string> out;
    for (const std::optional<Json>& j : jsonLines(text)) out.push_back(j ? (*j)["name"].get<std::string>() : "<cut line>");
    return out;
}

}  // namespace

TEST_F(AnalyticsTest, EventsAreKeptInMemoryAndAppendedAsJsonLines) {
    Analytics& a = Analytics::shared();
    a.clearForTests();
    a.start("secret-app-key", 0, "appstore");
    EXPECT_EQ(a.channel(), "appstore");

    // Attribute texts from outside may hold quotes and line breaks; each
    // event must still be exactly one line.
    const std::map<std::string, std::string> attrs = {{"ssid", "CMCC \"web\"\nline2"}, {"code", "1002"}};
    a.event("ios_monitor_cmcc_login", attrs);
    a.event("app_start");

    std::vector<Analytics::Event> events = a.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "ios_monitor_cmcc_login");
    EXPECT_EQ(events[0].attributes, attrs);
    EXPECT_TRUE(events[1].attributes.empty());

    a.waitForWrites();
    std::optional<std::string> text = readFile(path_);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("secret-app-key"), std::string::npos);
    const std::vector<std::optional<Json>> parsed = jsonLines(*text);
    ASSERT_EQ(parsed.size(), 2u);
    ASSERT_TRUE(parsed[0] && parsed[1]) << *text;
    EXPECT_EQ((*parsed[0])["name"], "ios_monitor_cmcc_login");
    EXPECT_EQ((*parsed[0])["attributes"]["ssid"], "CMCC \"web\"\nline2");
    EXPECT_EQ((*parsed[1])["name"], "app_start");
}

TEST_F(AnalyticsTest, TheFileKeepsItsNewestLinesUnderTheLimit) {
    // A file from an earlier run counts too.
    ASSERT_TRUE(appendFile(path_, std::string(Analytics::kFileLimit - 100, 'x') + "\n"));
    Analytics& a = Analytics::shared();
    const std::string filler(200, 'f');
    const int count = static_cast<int>(2 * Analytics::kFileLimit / filler.size());
    for (int i = 0; i < count; ++i) a.event("join", {{"n", std::to_string(i)}, {"filler", filler}});

    a.waitForWrites();
    std::optional<std::string> text = readFile(path_);
    ASSERT_TRUE(text.has_value());
    EXPECT_LE(text->size(), Analytics::kFileLimit);
    const std::vector<std::optional<Json>> parsed = jsonLines(*text);
    ASSERT_FALSE(parsed.empty());
    for (const std::optional<Json>& j : parsed) ASSERT_TRUE(j.has_value()) << "a cut line";
    EXPECT_EQ((*parsed.back())["attributes"]["n"], std::to_string(count - 1));
    EXPECT_GT(std::stoi((*parsed.front())["attributes"]["n"].get<std::string>()), 0);
}

TEST_F(AnalyticsTest, AnEventNeverWaitsForTheFile) {
    // A file that holds up every writer until someone reads it: a stalled
    // disk. Written on the caller's thread, the first event never returns.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    Analytics& a = Analytics::shared();
    a.event("first");
    a.event("second");

    // The lines arrive in order, in one write or in more.
    std::vector<std::string> names;
    while (names.size() < 2) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(fd);
        for (std::string& name : eventNames(text)) names.push_back(std::move(name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    a.waitForWrites();
}

TEST_F(AnalyticsTest, AFileRemovedOrReplacedUnderTheWriterIsMadeAnew) {
    Analytics& a = Analytics::shared();
    auto names = [&] {
        a.waitForWrites();
        return eventNames(readFile(path_).value_or(""));
    };
    a.event("first");
    EXPECT_EQ(names(), (std::vector<std::string>{"first"}));
    ASSERT_EQ(::unlink(path_.c_str()), 0);  // removed by a cleaner
    a.event("second");
    EXPECT_EQ(names(), (std::vector<std::string>{"second"}));
    ASSERT_TRUE(writeFileAtomic(path_, "{\"name\":\"restored\"}\n"));  // put back from a backup
    a.event("third");
    EXPECT_EQ(names(), (std::vector<std::string>{"restored", "third"}));
}
