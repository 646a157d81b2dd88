#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/store/AppPaths.h"
#include "platform/store/FileLock.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A fresh home per test, made the application's home for its duration.
// Runs work in a child process that is killed as soon as work returns.
void killedRightAfter(const std::function<void()>& work) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        work();
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    // Only the child holds the pipe's end now: a child that dies before it
    // is done ends the read instead of leaving it waiting for ever.
    ::close(ready[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the child died before its work was done";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
}

// Whether a child forked now may start threads of its own (the store's
// writer). ThreadSanitizer ends a child forked from a process with threads as
// soon as the child starts one: a test in a process of its own (as ctest runs
// them) forks before any thread is there, but in a run of the whole program
// an earlier test has started the writer thread, which lasts the process.
bool forkedChildMayStartThreads() {
#if defined(__SANITIZE_THREAD__)
    std::error_code ec;
    size_t threads = 0;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++threads;
    return !ec && threads == 1;
#else
    return true;
#endif
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qn-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home_ = tmpl;
        AppPaths::setHome(home_);
    }
    void TearDown() override {
        UserDefaults::resetStandard();
        AppPaths::setHome("");
        fs::remove_all(home_);
    }
    std::string defaultsFile() const { return home_ + "/Library/Preferences/defaults.json"; }

    std::string home_;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets (or clears, for nullptr) an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST_F(StoreTest, HomeComesFromSetHomeThenEnvironment) {
    struct Case {
        std::string explicitHome;
        std::optional<std::string> qnHome;  // nothing: unset
        std::optional<std::string> xdg;
        std::string expected;
    };
    const std::string b = home_ + "/resolve";
    const std::vector<Case> cases = {
        {b + "/explicit", b + "/qn", b + "/xdg", b + "/explicit"},
        {"", b + "/qn", b + "/xdg", b + "/qn"},
        {"", std::nullopt, b + "/xdg", b + "/xdg/quorelwifi"},
        {"", "", std::nullopt, b + "/user/.local/share/quorelwifi"},
        // A relative $XDG_DATA_HOME is ignored.
        {"", std::nullopt, "relative/xdg", b + "/user/.local/share/quorelwifi"},
    };
    EnvVar user("HOME", (b + "/user").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EnvVar qn("QN_HOME", c.qnHome ? c.qnHome->c_str() : nullptr);
        EnvVar xdg("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
        AppPaths::setHome(c.explicitHome);
        EXPECT_EQ(AppPaths::home(), c.expected);
        EXPECT_EQ(AppPaths::path("Library/Caches/log.log"), c.expected + "/Library/Caches/log.log");
        EXPECT_TRUE(fs::is_directory(c.expected + "/Library/Preferences"));
    }
}

TEST_F(StoreTest, AHomeChangedThroughTheEnvironmentIsNoticedWithoutSetHome) {
    // Each variable in turn moves the home with nothing else said: the
    // generation moves on, and the standard store is the new home's.
    const std::string b = home_ + "/moved";
    EnvVar user("HOME", (b + "/user0").c_str());
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar qn("QN_HOME", nullptr);
    AppPaths::setHome("");
    UserDefaults::standard().set("where", "user0");
    struct Step {
        const char* name;
        std::string value;
        std::string expected;
    };
    const std::vector<Step> steps = {
        {"HOME", b + "/user1", b + "/user1/.local/share/quorelwifi"},
        {"XDG_DATA_HOME", b + "/xdg", b + "/xdg/quorelwifi"},
        {"XDG_DATA_HOME", b + "/xdh", b + "/xdh/quorelwifi"},  // same length
        {"QN_HOME", b + "/qn1", b + "/qn1"},
        {"QN_HOME", b + "/qn2", b + "/qn2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        const uint64_t before = AppPaths::generation();
        ::setenv(step.name, step.value.c_str(), 1);
        EXPECT_GT(AppPaths::generation(), before);
        EXPECT_EQ(AppPaths::generation(), AppPaths::generation());  // unchanged, it stays
        EXPECT_EQ(AppPaths::home(), step.expected);
        EXPECT_TRUE(fs::is_directory(step.expected + "/Library/Preferences"));
        UserDefaultsHandle d = UserDefaults::standard();
        EXPECT_EQ(d.filePath(), step.expected + "/Library/Preferences/defaults.json");
        EXPECT_EQ(d.stringForKey("where"), "");
        d.set("where", step.expected);
    }
}

TEST_F(StoreTest, FoldersAre0700AndStoreFile0600WithEveryValueKindSurvivingReopen) {
    UserDefaultsHandle d = UserDefaults::standard();
    const Json dict = {{"a", "1"}, {"b", {1, 2}}};
    d.set("text", "中文 text");
    d.set("int", int64_t{1700000000123});
    d.set("bool", true);
    d.set("dict", dict);
    d.set("array", Json::array({"x", 2}));
    ASSERT_TRUE(d.synchronize());

    for (const char* dir : {"/Documents", "/Library", "/Library/Caches", "/Library/Preferences"}) {
        EXPECT_EQ(modeOf(home_ + dir), 0700u) << dir;
    }
    EXPECT_EQ(modeOf(defaultsFile()), 0600u);

    UserDefaults reopened(defaultsFile());
    EXPECT_EQ(reopened.stringForKey("text"), "中文 text");
    EXPECT_EQ(reopened.integerForKey("int"), 1700000000123);
    EXPECT_TRUE(reopened.boolForKey("bool"));
    EXPECT_EQ(reopened.object("dict"), dict);
    EXPECT_EQ(reopened.object("array"), Json::array({"x", 2}));
    EXPECT_FALSE(reopened.object("absent").has_value());
    // No temporary files are left next to the store: only the file and its
    // good copy.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home_ + "/Library/Preferences")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"defaults.json", "defaults.json.good"}));
    EXPECT_EQ(modeOf(defaultsFile() + ".good"), 0600u);
}

TEST_F(StoreTest, ConcurrentWritersLoseNothing) {
    UserDefaultsHandle d = UserDefaults::standard();
    constexpr int kThreads = 8;
    constexpr int kKeys = 100;
    std::vector<std::thread> threads;
    std::atomic<int> unseen{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
                d.set(key, std::to_string(k));
                if (d.stringForKey(key) != std::to_string(k)) ++unseen;  // a read sees the write before it
                if (k % 10 == 0) d.synchronize();
                else d.synchronizeSoon();
            }
            d.synchronizeSoon();
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(unseen, 0);
    d.waitForWrites();

    UserDefaults reopened(defaultsFile());
    EXPECT_EQ(reopened.allKeys().size(), size_t{kThreads * kKeys});
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            ASSERT_EQ(reopened.stringForKey("k" + std::to_string(t) + "_" + std::to_string(k)), std::to_string(k));
        }
    }
}

TEST_F(StoreTest, AReplacedStoreGoesWithTheLastHandleToItAndNeverBefore) {
    UserDefaults::standard().set("k", "v");
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    const size_t live = UserDefaults::liveCount();
    // Every change of home or reset replaces the store; one nothing holds
    // goes at once, so that replacing never adds up.
    for (int i = 0; i < 50; ++i) {
        if (i % 2 == 0) UserDefaults::resetStandard();
        AppPaths::setHome(home_);
        EXPECT_EQ(UserDefaults::standard().stringForKey("k"), "v");
    }
    EXPECT_EQ(UserDefaults::liveCount(), live);

    // A store still held outlives its replacement and keeps working.
    {
        UserDefaultsHandle held = UserDefaults::standard();
        UserDefaults::resetStandard();
        EXPECT_EQ(UserDefaults::standard().stringForKey("k"), "v");
        EXPECT_EQ(UserDefaults::liveCount(), live + 1);
        held.set("late", 1);
        EXPECT_EQ(held.integerForKey("late"), 1);
    }
    EXPECT_EQ(UserDefaults::liveCount(), live);

    // Threads using the store while it is replaced under them.
    std::atomic<bool> stop{false};
    std::vector<std::thread> users;
    for (int t = 0; t < 2; ++t) {
        users.emplace_back([&stop, t] {
            for (int n = 0; !stop; ++n) {
                UserDefaultsHandle d = UserDefaults::standard();
                d.set("t" + std::to_string(t), n);
                d.stringForKey("k");
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0) UserDefaults::resetStandard();
        else AppPaths::setHome(home_);
    }
    stop = true;
    for (std::thread& user : users) user.join();
    UserDefaults::standard();
    EXPECT_EQ(UserDefaults::liveCount(), live);
}

TEST_F(StoreTest, WritesAskedForSoonReachTheFileAndTheObserver) {
    std::atomic<int> written{0}, failed{0};
    UserDefaults::setWriteObserver([&](const UserDefaults&, bool ok, int) { ++(ok ? written : failed); });
    UserDefaultsHandle d = UserDefaults::standard();
    for (int k = 0; k < 50; ++k) {
        d.set("burst", k);
        d.synchronizeSoon();
    }
    d.waitForWrites();
    EXPECT_EQ(UserDefaults(defaultsFile()).integerForKey("burst"), 49);
    EXPECT_GE(written.load(), 1);
    EXPECT_EQ(failed.load(), 0);

    // A store retired with a write still asked for puts it down first.
    d.set("last", "kept");
    d.synchronizeSoon();
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults(defaultsFile()).stringForKey("last"), "kept");

    // A failed write is told, and the change waits in memory for the next.
    UserDefaultsHandle again = UserDefaults::standard();
    fs::remove(defaultsFile());
    fs::create_directory(defaultsFile());
    again.set("later", 1);
    again.synchronizeSoon();
    again.waitForWrites();
    EXPECT_GE(failed.load(), 1);
    fs::remove(defaultsFile());
    again.synchronizeSoon();
    again.waitForWrites();
    EXPECT_EQ(UserDefaults(defaultsFile()).integerForKey("later"), 1);
    UserDefaults::setWriteObserver(nullptr);
}

TEST_F(StoreTest, DamagedFileIsMovedAsideSayingWhyAndTheLastGoodCopyServes) {
    // Nested deeper than any settings file: every copy of it would recurse
    // once per level.
    const std::string deep = "{\"QN_SHARE_INFO\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        std::string damaged;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"{\"QN_USER_ID\": \"12", "is not JSON"},
        {"[1, 2, 3]", "holds JSON that is not an object"},
        {"", "is empty"},
        {"\xff\xfe", "is not JSON"},
        {deep, "nests deeper than 256 levels"},
    };
    const std::string copy = defaultsFile() + ".good";
    for (bool withCopy : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why + (withCopy ? ", with a good copy" : ", with no good copy"));
            AppPaths::setHome(home_);  // a new generation: standard() reads the file again
            UserDefaults::standard().set("QN_USER_ID", "42");
            ASSERT_TRUE(UserDefaults::standard().synchronize());
            if (!withCopy) fs::remove(copy);
            ASSERT_TRUE(writeFileAtomic(defaultsFile(), c.damaged));
            fs::remove(defaultsFile() + ".corrupt");

            AppPaths::setHome(home_);
            ::testing::internal::CaptureStderr();
            UserDefaultsHandle d = UserDefaults::standard();
            const std::string told = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(told.find(defaultsFile() + " " + c.why), std::string::npos) << told;
            EXPECT_EQ(readFile(defaultsFile() + ".corrupt"), c.damaged);
            if (withCopy) {
                EXPECT_EQ(d.allKeys(), std::vector<std::string>{"QN_USER_ID"});
                // Back in place before any write, should the process die now.
                EXPECT_EQ(UserDefaults(defaultsFile()).stringForKey("QN_USER_ID"), "42");
            } else {
                EXPECT_TRUE(d.allKeys().empty());
            }
            d.set("QN_USER_ID", "43");
            ASSERT_TRUE(d.synchronize());
            EXPECT_EQ(UserDefaults(defaultsFile()).stringForKey("QN_USER_ID"), "43");
        }
    }
}

TEST_F(StoreTest, AValueIsStoredOnlyWhenItsFileCanBeReadBack) {
    auto nested = [](size_t depth) {
        Json v = "leaf";
        for (size_t i = 0; i < depth; ++i) v = Json::array({v});
        return v;
    };
    UserDefaultsHandle d = UserDefaults::standard();
    d.set("QN_USER_ID", "42");
    // The file holds each value one level down.
    EXPECT_FALSE(d.set("deep", nested(kMaxJsonDepth)));
    EXPECT_FALSE(d.object("deep").has_value());
    ASSERT_TRUE(d.set("deepest", nested(kMaxJsonDepth - 1)));
    ASSERT_TRUE(d.synchronize());

    UserDefaults reopened(defaultsFile());
    EXPECT_EQ(reopened.stringForKey("QN_USER_ID"), "42");
    EXPECT_EQ(reopened.object("deepest"), nested(kMaxJsonDepth - 1));
}

TEST_F(StoreTest, AWriteThroughIsInTheFileWhenTheProcessIsKilledRightAfter) {
    if (!forkedChildMayStartThreads()) {
        GTEST_SKIP() << "a child forked from a process with threads cannot start its own under ThreadSanitizer";
    }
    UserDefaultsHandle d = UserDefaults::standard();
    d.set("QN_USER_ID", "42");
    ASSERT_TRUE(d.synchronize());
    killedRightAfter([this] {
        // Changes made in a burst, with the one that must survive last.
        // Never dropped, which would write it out: the kill comes first.
        UserDefaults& store = *new UserDefaults(defaultsFile());
        store.set("QN_USER_CITY", "上海市");
        store.synchronizeSoon();
        store.set("QN_CMCC_R2_SESSIONID", "sess-1");
        store.writeThrough();
    });

    UserDefaults reopened(defaultsFile());
    EXPECT_EQ(reopened.stringForKey("QN_CMCC_R2_SESSIONID"), "sess-1");
    EXPECT_EQ(reopened.stringForKey("QN_USER_CITY"), "上海市") << "the whole store goes out";
    EXPECT_EQ(reopened.stringForKey("QN_USER_ID"), "42");
}

// Write-throughs, or bursts waited for, in a child killed as soon as they
// return: what a restart reads is every change made up to the last one,
// removals and repeated changes of a key included, even with an append after
// them cut short.
TEST_F(StoreTest, ARestartReadsTheLastWriteThroughOfAKilledProcess) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ends a child forked from a process with threads as soon
    // as the child starts one: after the first row the writer thread lasts
    // the process, and the child's store needs a writer of its own. What this
    // test looks at is a kill, not threads: the other builds run it.
    GTEST_SKIP() << "a forked child cannot start threads under ThreadSanitizer";
#endif
    Json deepest = "leaf";  // as deep as the store takes
    for (size_t i = 0; i + 1 < kMaxJsonDepth; ++i) deepest = Json::array({deepest});
    struct Row {
        const char* what;
        std::function<void(UserDefaults&)> change;  // in the child
        std::string tail;                           // added to the journal, as an append cut short
        std::map<std::string, std::optional<Json>> expected;
    };
    const Row rows[] = {
        {"a removal",
         [](UserDefaults& s) {
             s.remove("QN_LOGOUT_URL");
             s.writeThrough();
         },
         "", {{"QN_LOGOUT_URL", std::nullopt}, {"QN_USER_ID", "42"}}},
        {"a key changed twice, and a change with no write of its own before the second",
         [](UserDefaults& s) {
             s.set("QN_CMCC_R2_SESSIONID", "sess-1");
             s.writeThrough();
             s.set("QN_USER_CITY", "上海市");
             s.set("QN_CMCC_R2_SESSIONID", "sess-2");
             s.writeThrough();
         },
         "", {{"QN_CMCC_R2_SESSIONID", "sess-2"}, {"QN_USER_CITY", "上海市"}, {"QN_LOGOUT_URL", "http://p/logout"}}},
        {"a write-through then the whole store synced",
         [](UserDefaults& s) {
             s.set("QN_CMCC_R2_SESSIONID", "sess-1");
             s.writeThrough();
             s.set("QN_CMCC_R2_SESSIONID", "sess-2");
             s.synchronize();
         },
         "", {{"QN_CMCC_R2_SESSIONID", "sess-2"}}},
        {"an append cut short after them",
         [](UserDefaults& s) {
             s.set("QN_CMCC_R2_SESSIONID", "sess-1");
             s.writeThrough();
             s.set("QN_CMCC_R2_SESSIONID", "sess-2");
             s.writeThrough();
         },
         R"([["QN_CMCC_R2_SESSIONID","se)", {{"QN_CMCC_R2_SESSIONID", "sess-2"}, {"QN_USER_ID", "42"}}},
        {"bursts waited for, with a value as deep as the store takes",
         [&deepest](UserDefaults& s) {
             s.set("QN_CMCC_R2_SESSIONID", "sess-1");
             s.remove("QN_LOGOUT_URL");
             s.synchronizeSoon();
             s.waitForWrites();
             s.set("QN_CMCC_R2_SESSIONID", "sess-2");
             s.set("QN_SHARE_INFO", deepest);
             s.synchronizeSoon();
             s.waitForWrites();
         },
         "", {{"QN_CMCC_R2_SESSIONID", "sess-2"}, {"QN_SHARE_INFO", deepest}, {"QN_LOGOUT_URL", std::nullopt},
              {"QN_USER_ID", "42"}}},
    };
    ASSERT_EQ(AppPaths::preferences() + "/defaults.json", defaultsFile());
    const std::string journal = defaultsFile() + ".journal";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& left : {defaultsFile(), defaultsFile() + ".good", journal}) fs::remove(left);
        {
            UserDefaults before(defaultsFile());
            before.set("QN_USER_ID", "42");
            before.set("QN_LOGOUT_URL", "http://p/logout");
            ASSERT_TRUE(before.synchronize());
        }
        killedRightAfter([this, &row] {
            UserDefaults& store = *new UserDefaults(defaultsFile());  // the kill comes before its write-out
            row.change(store);
        });
        if (!row.tail.empty()) {
            ASSERT_TRUE(appendFile(journal, row.tail));
        }

        UserDefaults restarted(defaultsFile());
        for (const auto& [key, value] : row.expected) EXPECT_EQ(restarted.object(key), value) << key;
        // The restarted store's own write-throughs are read after it.
        restarted.set("QN_NET_WORK_START_TIME", "1700000000");
        ASSERT_TRUE(restarted.writeThrough());
        EXPECT_EQ(UserDefaults(defaultsFile()).stringForKey("QN_NET_WORK_START_TIME"), "1700000000");
        // Once the file holds it all, the journal goes.
        ASSERT_TRUE(restarted.synchronize());
        EXPECT_FALSE(fs::exists(journal));
        UserDefaults again(defaultsFile());
        for (const auto& [key, value] : row.expected) EXPECT_EQ(again.object(key), value) << key << " from the file";
    }
}

// A burst appends to the journal and leaves the file as it is, until the
// journal has grown past its bound: the writer then folds it into the file,
// so that what a start reads stays bounded. synchronize() folds it at once.
TEST_F(StoreTest, BurstsGoToTheJournalWhichIsFoldedIntoTheFilePastItsBoundAndOnSynchronize) {
    const std::string journal = defaultsFile() + ".journal";
    auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    UserDefaultsHandle d = UserDefaults::standard();
    d.set("QN_USER_ID", "42");
    ASSERT_TRUE(d.synchronize());
    const ino_t written = inode(defaultsFile());

    d.set("QN_USER_CITY", "上海市");
    d.synchronizeSoon();
    d.waitForWrites();
    EXPECT_EQ(inode(defaultsFile()), written) << "a burst rewrote the file";
    EXPECT_EQ(modeOf(journal), 0600u);

    // Bursts of a 1 KiB value: the journal folds once past its bound.
    const size_t bursts = UserDefaults::kMinJournalBytes / 1024 + 8;
    for (size_t i = 0; i < bursts; ++i) {
        d.set("QN_BLOB", std::string(1024, static_cast<char>('a' + i % 26)));
        d.synchronizeSoon();
        d.waitForWrites();
        ASSERT_LE(fs::exists(journal) ? fs::file_size(journal) : 0, UserDefaults::kMinJournalBytes) << i;
    }
    EXPECT_NE(inode(defaultsFile()), written) << "never folded";
    const std::string last(1024, static_cast<char>('a' + (bursts - 1) % 26));
    EXPECT_EQ(UserDefaults(defaultsFile()).stringForKey("QN_BLOB"), last);

    d.set("QN_USER_ID", "43");
    d.synchronizeSoon();
    ASSERT_TRUE(d.synchronize());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home_ + "/Library/Preferences")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"defaults.json", "defaults.json.good"}));
    // The good copy alone holds it all, should the file be lost.
    UserDefaults fromCopy(d.goodCopyPath());
    EXPECT_EQ(fromCopy.stringForKey("QN_USER_ID"), "43");
    EXPECT_EQ(fromCopy.stringForKey("QN_USER_CITY"), "上海市");
    EXPECT_EQ(fromCopy.stringForKey("QN_BLOB"), last);
}

// A large store's journal may stay under its bound (the file's size) and
// still have no room for the next burst under what start-up reads: the
// burst then goes to the file, and the journal with it, instead of every
// later save, synchronize() included, failing for want of journal room.
TEST_F(StoreTest, ABurstTheJournalHasNoRoomForIsWrittenToTheFile) {
    const size_t mib = 1024 * 1024;
    UserDefaultsHandle d = UserDefaults::standard();
    d.set("big", std::string(20 * mib, 'a'));
    ASSERT_TRUE(d.synchronize());
    for (char c : {'b', 'c'}) {  // the journal: 19 MiB, under the 20 MiB file
        d.set("churn", std::string(19 * mib / 2, c));
        d.synchronizeSoon();
        d.waitForWrites();
    }
    ASSERT_TRUE(fs::exists(defaultsFile() + ".journal"));
    std::vector<bool> saved;
    UserDefaults::setWriteObserver([&](const UserDefaults&, bool ok, int) { saved.push_back(ok); });
    d.set("big", std::string(14 * mib, 'd'));  // 33 MiB of journal, a 23.5 MiB store
    d.synchronizeSoon();
    d.waitForWrites();
    UserDefaults::setWriteObserver(nullptr);
    EXPECT_EQ(saved, std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(defaultsFile() + ".journal"));
    UserDefaults reread(defaultsFile());
    // Compared whole, not printed: a failure would print megabytes.
    EXPECT_TRUE(reread.stringForKey("big") == std::string(14 * mib, 'd'));
    EXPECT_TRUE(reread.stringForKey("churn") == std::string(19 * mib / 2, 'c'));
}

TEST_F(StoreTest, StandardFollowsTheHome) {
    UserDefaults::standard().set("where", "first");
    UserDefaults::standard().synchronize();
    std::string first = home_;

    std::string tmpl = (fs::temp_directory_path() / "qn-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    AppPaths::setHome(home_);
    EXPECT_FALSE(UserDefaults::standard().object("where").has_value());

    AppPaths::setHome(first);
    EXPECT_EQ(UserDefaults::standard().stringForKey("where"), "first");
    fs::remove_all(first);
}

TEST_F(StoreTest, TypedGettersConvertLikeThePhoneStore) {
    struct Case {
        Json stored;
        std::string text;
        int64_t integer;
        bool flag;
    };
    const std::vector<Case> cases = {
        {"Y", "Y", 0, false},        {"YES", "YES", 0, true},   {"true", "true", 0, true},
        {"NO", "NO", 0, false},      {"1", "1", 1, true},       {"42abc", "42abc", 42, true},
        {"0", "0", 0, false},        {12, "12", 12, true},      {true, "", 1, true},
        {Json::object(), "", 0, false},
    };
    UserDefaultsHandle d = UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        d.set("k", c.stored);
        EXPECT_EQ(d.stringForKey("k"), c.text);
        EXPECT_EQ(d.integerForKey("k"), c.integer);
        EXPECT_EQ(d.boolForKey("k"), c.flag);
    }
    d.remove("k");
    EXPECT_EQ(d.stringForKey("k"), "");
    EXPECT_EQ(d.integerForKey("k"), 0);
    EXPECT_FALSE(d.boolForKey("k"));
}

TEST_F(StoreTest, AtomicWriteFailsCleanlyAndLeavesNoTemporaryFile) {
    EXPECT_FALSE(writeFileAtomic(home_ + "/no/such/dir/file", "x"));
    // A directory in the file's place cannot be replaced: the write fails and
    // what was there stays.
    const std::string dir = home_ + "/Documents/occupied";
    ASSERT_TRUE(makeDirectories(dir));
    ASSERT_TRUE(writeFileAtomic(dir + "/inner", "kept"));
    EXPECT_FALSE(writeFileAtomic(dir, "new"));
    EXPECT_EQ(readFile(dir + "/inner"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(home_ + "/Documents"), fs::directory_iterator()), 1);
}

TEST_F(StoreTest, TemporariesOfAnInterruptedSaveAreRemovedAtLoad) {
    const std::string prefs = AppPaths::preferences();
    const std::vector<std::pair<std::string, bool>> files = {
        {"defaults.json.tmpAb3xQ9", false},  // left by a save killed before its rename
        {"defaults.json.tmp", true},         // not a name writeFileAtomic makes
        {"other.json.tmpAb3xQ9", true},      // another file's
        {"defaults.json", true},
    };
    for (const auto& [name, kept] : files) ASSERT_TRUE(writeFileAtomic(prefs + "/" + name, "{}"));
    UserDefaults::resetStandard();
    AppPaths::setHome(home_);
    UserDefaults::standard().set("k", "v");
    for (const auto& [name, kept] : files) EXPECT_EQ(fileExists(prefs + "/" + name), kept) << name;
}

TEST_F(StoreTest, HomeIsCheckedBeforeUse) {
    EXPECT_EQ(AppPaths::checkHome(), std::nullopt);
    ASSERT_TRUE(writeFileAtomic(home_ + "/file", "x"));
    ASSERT_TRUE(makeDirectories(home_ + "/prefsfile/Library"));
    ASSERT_TRUE(writeFileAtomic(home_ + "/prefsfile/Library/Preferences", "x"));
    // Folders that exist but cannot hold the files: settings that can never
    // be replaced, and (for a user the permissions bind) a read-only folder.
    const std::string settingsDir = home_ + "/settingsdir/Library/Preferences/defaults.json";
    ASSERT_TRUE(makeDirectories(settingsDir));
    std::vector<std::pair<std::string, std::string>> cases = {
        {home_ + "/file", home_ + "/file is not a directory"},
        {home_ + "/file/below", home_ + "/file/below cannot be made (Not a directory)"},
        {home_ + "/prefsfile", home_ + "/prefsfile/Library/Preferences is not a directory"},
        {"/proc/qn-home", "/proc/qn-home cannot be made"},
        {home_ + "/settingsdir", settingsDir + " is not a regular file (Is a directory)"},
    };
    if (::geteuid() != 0) {
        ASSERT_TRUE(makeDirectories(home_ + "/readonly/Documents"));
        ASSERT_EQ(::chmod((home_ + "/readonly/Documents").c_str(), 0500), 0);
        cases.push_back({home_ + "/readonly", "nothing can be written in " + home_ + "/readonly/Documents (Permission denied)"});
    }
    for (const auto& [home, fault] : cases) {
        AppPaths::setHome(home);
        std::optional<std::string> error = AppPaths::checkHome();
        ASSERT_TRUE(error.has_value()) << home;
        EXPECT_EQ(error->rfind("the home directory " + home + " cannot be used: ", 0), 0u) << *error;
        EXPECT_NE(error->find(fault), std::string::npos) << *error;
    }
}

TEST_F(StoreTest, OneHolderOfALockAtATime) {
    // The home (a directory) and a file made for the lock behave alike:
    // every other open is refused while one holds it, in this process too.
    for (const std::string& path : {home_, home_ + "/made.lock"}) {
        SCOPED_TRACE(path);
        FileLock first, second;
        ASSERT_EQ(first.tryLock(path), FileLock::Result::Locked);
        EXPECT_EQ(second.tryLock(path), FileLock::Result::HeldElsewhere);
        EXPECT_FALSE(second.locked());
        first.unlock();
        EXPECT_EQ(second.tryLock(path), FileLock::Result::Locked);
    }
    FileLock none;
    std::string why;
    EXPECT_EQ(none.tryLock(home_ + "/missing/dir/x.lock", &why), FileLock::Result::Failed);
    EXPECT_EQ(why, "No such file or directory");
}
