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

TEST(Analytics, EventsAreKeptInMemoryAndAppendedAsJsonLines) {
    std::string home = (fs::temp_directory_path() / "qn-analytics-XXXXXX").string();
    ASSERT_NE(::mkdtemp(home.data()), nullptr);
    AppPaths::setHome(home);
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
    std::optional<std::string> text = readFile(home + "/Library/Caches/analytics.jsonl");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("secret-app-key"), std::string::npos);
    std::istringstream lines(*text);
    std::vector<Json> parsed;
    for (std::string line; std::getline(lines, line);) {
        std::optional<Json> j = parseJson(line);
        ASSERT_TRUE(j.has_value()) << line;
        parsed.push_back(*j);
    }
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["name"], "ios_monitor_cmcc_login");
    EXPECT_EQ(parsed[0]["attributes"]["ssid"], "CMCC \"web\"\nline2");
    EXPECT_EQ(parsed[1]["name"], "app_start");

    a.clearForTests();
    AppPaths::setHome("");
    fs::remove_all(home);
}

TEST(Analytics, TheFileKeepsItsNewestLinesUnderTheLimit) {
    std::string home = (fs::temp_directory_path() / "qn-analytics-XXXXXX").string();
    ASSERT_NE(::mkdtemp(home.data()), nullptr);
    AppPaths::setHome(home);
    const std::string path = AppPaths::caches() + "/analytics.jsonl";
    // A file from an earlier run counts too.
    ASSERT_TRUE(appendFile(path, std::string(Analytics::kFileLimit - 100, 'x') + "\n"));
    Analytics& a = Analytics::shared();
    const std::string filler(200, 'f');
    const int count = static_cast<int>(2 * Analytics::kFileLimit / filler.size());
    for (int i = 0; i < count; ++i) a.event("join", {{"n", std::to_string(i)}, {"filler", filler}});

    a.waitForWrites();
    std::optional<std::string> text = readFile(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_LE(text->size(), Analytics::kFileLimit);
    std::istringstream lines(*text);
    std::optional<Json> first, last;
    for (std::string line; std::getline(lines, line);) {
        std::optional<Json> j = parseJson(line);
        ASSERT_TRUE(j.has_value()) << "a cut line: " << line.substr(0, 40);
        if (!first) first = j;
        last = j;
    }
    ASSERT_TRUE(first && last);
    EXPECT_EQ((*last)["attributes"]["n"], std::to_string(count - 1));
    EXPECT_GT(std::stoi((*first)["attributes"]["n"].get<std::string>()), 0);

    a.clearForTests();
    AppPaths::setHome("");
    fs::remove_all(home);
}

TEST(Analytics, AnEventNeverWaitsForTheFile) {
    std::string home = (fs::temp_directory_path() / "qn-analytics-XXXXXX").string();
    ASSERT_NE(::mkdtemp(home.data()), nullptr);
    AppPaths::setHome(home);
    const std::string path = AppPaths::caches() + "/analytics.jsonl";
    // A file that holds up every writer until someone reads it: a stalled
    // disk. Written on the caller's thread, the first event never returns.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Analytics& a = Analytics::shared();
    a.event("first");
    a.event("second");

    // The lines arrive in order, in one write or in more.
    std::vector<std::string> names;
    while (names.size() < 2) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(fd);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::optional<Json> j = parseJson(line);
            ASSERT_TRUE(j.has_value()) << line;
            names.push_back((*j)["name"].get<std::string>());
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    a.waitForWrites();

    a.clearForTests();
    AppPaths::setHome("");
    fs::remove_all(home);
}

TEST(Analytics, AFileRemovedOrReplacedUnderTheWriterIsMadeAnew) {
    std::string home = (fs::temp_directory_path() / "qn-analytics-XXXXXX").string();
    ASSERT_NE(::mkdtemp(home.data()), nullptr);
    AppPaths::setHome(home);
    const std::string path = AppPaths::caches() + "/analytics.jsonl";
    Analytics& a = Analytics::shared();
    auto names = [&] {
        a.waitForWrites();
        std::vector<std::string> out;
        std::istringstream lines(readFile(path).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            std::optional<Json> j = parseJson(line);
            out.push_back(j ? (*j)["name"].get<std::string>() : "<cut line>");
        }
        return out;
    };
    a.event("first");
    EXPECT_EQ(names(), (std::vector<std::string>{"first"}));
    ASSERT_EQ(::unlink(path.c_str()), 0);  // removed by a cleaner
    a.event("second");
    EXPECT_EQ(names(), (std::vector<std::string>{"second"}));
    ASSERT_TRUE(writeFileAtomic(path, "{\"name\":\"restored\"}\n"));  // put back from a backup
    a.event("third");
    EXPECT_EQ(names(), (std::vector<std::string>{"restored", "third"}));

    a.clearForTests();
    AppPaths::setHome("");
    fs::remove_all(home);
}
