#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "core/SettingStore.h"
#include "platform/store/FileUtil.h"
#include "sim/CryptoVectors.h"
#include "sim/PackageVectors.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/SessionKeys.h"

using platform::Json;
using S = QNSettingData;

class SessionState : public CoreTest {
protected:
    static void SetUpTestSuite() { keys_ = sim::generateInstallKey(1024); }

    // An installation with its client id and signing key, as after registration.
    void install() {
        ASSERT_TRUE(keys_);
        S::setCID("1001");
        S::setPrivateKey(keys_->privateKeyPem);
    }
    std::string lentData(const std::string& user, const std::string& pwd) {
        std::optional<std::string> data =
            sim::lentAccountData({user, pwd}, "1001", QNCommon::getAppBuild(), keys_->publicKeyPem);
        EXPECT_TRUE(data);
        return data.value_or("");
    }
    static void raw(const std::string& key, const std::string& value) {
        platform::UserDefaults::standard().set(key, Json(value));
    }

    static std::optional<sim::InstallKeyPair> keys_;
};
std::optional<sim::InstallKeyPair> SessionState::keys_;

TEST_F(SessionState, LentAccountDataLivesUntilTheTimeOut) {
    struct Row {
        const char* what;
        std::optional<std::string> timeOut;  // stored after the save
        double savedAgo;                     // seconds; negative: saved in the future
        bool answered;
    };
    const Row rows[] = {
        {"4 min, default 5", std::nullopt, 240, true},
        {"one second under 5 min", std::nullopt, 299, true},
        {"exactly 5 min", std::nullopt, 300, false},
        {"just past 5 min", std::nullopt, 301, false},
        {"future by 4 min", std::nullopt, -240, true},
        {"future by 5 min", std::nullopt, -300, false},
        {"20 min, time-out 30", "30", 1200, true},
        {"30 min, time-out 30", "30", 1800, false},
        {"time-out not a number", "soon", 301, false},
    };
    for (const Row& row : rows) {
        session_keys::clearR2CountData();
        clock_->set(kStartTime - row.savedAgo);
        session_keys::saveR2CountDataTypeCode("DATA", "CMCC", 100);
        if (row.timeOut) raw("get_r2_save_time_out", *row.timeOut);
        clock_->set(kStartTime);
        const auto before = core::settings::stamp();
        EXPECT_EQ(S::getR2CountData().has_value(), row.answered) << row.what;
        if (row.answered) {
            // A read of a live account writes nothing.
            EXPECT_EQ(core::settings::stamp(), before) << row.what;
            EXPECT_EQ(stored("QN_CMCC_R2COUNTDATA"), Json("DATA")) << row.what;
            EXPECT_EQ(stored("get_r2_save_time_out"), row.timeOut ? Json(*row.timeOut) : Json("5")) << row.what;
        } else {
            // Old data goes, from the file too; type, time and code stay;
            // the time-out falls back to 5.
            EXPECT_FALSE(stored("QN_CMCC_R2COUNTDATA")) << row.what;
            EXPECT_EQ(S::getR2CountDataType(), "CMCC") << row.what;
            EXPECT_EQ(S::getR2CountDataCode(), 100) << row.what;
            EXPECT_EQ(stored("get_r2_save_time_out"), Json("5")) << row.what;
            platform::UserDefaults::standard().waitForWrites();
            platform::UserDefaults file(platform::UserDefaults::standard().filePath());
            EXPECT_FALSE(file.object("QN_CMCC_R2COUNTDATA")) << row.what;
            EXPECT_EQ(file.object("get_r2_save_time_out"), Json("5")) << row.what;
            // Read again, nothing is left to write.
            const auto after = core::settings::stamp();
            EXPECT_FALSE(S::getR2CountData()) << row.what;
            EXPECT_EQ(core::settings::stamp(), after) << row.what;
        }
    }

    // With no account, a time-out a session left behind falls back to the
    // default at the next read, as it does once the account has gone.
    session_keys::clearR2CountData();
    raw("get_r2_save_time_out", "55");
    EXPECT_FALSE(S::getR2CountData());
    EXPECT_EQ(stored("get_r2_save_time_out"), Json("5"));

    // A grant saved over one past its time-out starts from the default
    // time-out, in the same write-out; one saved over a live account keeps
    // the account's.
    clock_->set(kStartTime - 3600);
    session_keys::saveR2CountDataTypeCode("OLD", "CMCC", 100);
    raw("get_r2_save_time_out", "30");
    clock_->set(kStartTime);
    session_keys::saveR2CountDataTypeCode("NEW", "CMCC", 100);
    EXPECT_EQ(stored("get_r2_save_time_out"), Json("5"));
    raw("get_r2_save_time_out", "30");
    session_keys::saveR2CountDataTypeCode("NEWER", "CMCC", 100);
    EXPECT_EQ(stored("get_r2_save_time_out"), Json("30"));
    EXPECT_EQ(S::getR2CountData(), "NEWER");
}

TEST_F(SessionState, ALapseFoundByAReadSparesTheGrantSavedSince) {
    // A read on another thread found the old account past its time-out; a
    // new grant was saved before its lapse reached the machine.
    clock_->set(kStartTime - 3600);
    session_keys::saveR2CountDataTypeCode("OLD", "CMCC", 100);
    clock_->set(kStartTime);
    session_keys::saveR2CountDataTypeCode("NEW", "CMCC", 100);
    QNCarrierSession::grantLapsed();
    EXPECT_EQ(S::getR2CountData(), "NEW");

    // Reads on background threads beside grants saved on this one, the
    // lapse taking the machine's lock: each grant is read whole or found
    // lapsed, and the last one saved stays.
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&done] {
            while (!done.load()) (void)S::getR2CountData();
        });
    }
    for (int i = 0; i < 50; ++i) {
        clock_->set(kStartTime - (i % 2 == 0 ? 3600 : 0));
        session_keys::saveR2CountDataTypeCode("DATA-" + std::to_string(i), "CMCC", 100);
        clock_->set(kStartTime);
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(S::getR2CountData(), "DATA-49");
}

TEST_F(SessionState, OnlyGrantedCodesStoreTheAccountData) {
    core::settings::setText(QNCarrierSession::kLastLogoutFailTime, std::string("99"));
    S::saveR2LoginResult(Json{{"opCode", "1"}});
    S::saveR2FailedTime("1");
    session_keys::saveR2CountDataTypeCode("DATA", "CMCC", 101);
    EXPECT_FALSE(stored("QN_CMCC_R2COUNTDATA"));
    EXPECT_EQ(S::getR2LastLogoutFailTime(), "99");

    session_keys::saveR2CountDataTypeCode("DATA", "ChinaNet", 102);
    EXPECT_EQ(S::getR2CountData(), "DATA");
    EXPECT_EQ(S::getR2CountDataType(), "ChinaNet");
    EXPECT_EQ(S::getR2CountDataCode(), 102);
    EXPECT_EQ(stored("QN_CMCC_R2COUNTDATA_TIME"), Json("1700000000000"));
    EXPECT_EQ(S::getR2LastLogoutFailTime(), "");
    EXPECT_EQ(S::getR2LoginResult(), std::nullopt);
    EXPECT_FALSE(stored("get_r2_falied"));

    // Nothing as data clears data, type and code but keeps the save time.
    session_keys::saveR2CountDataTypeCode(std::nullopt, "CMCC", 100);
    EXPECT_FALSE(stored("QN_CMCC_R2COUNTDATA"));
    EXPECT_FALSE(stored("QN_CMCC_R2COUNTDATA_TYPE"));
    EXPECT_EQ(S::getR2CountDataCode(), -1);
    EXPECT_TRUE(stored("QN_CMCC_R2COUNTDATA_TIME"));
}

TEST_F(SessionState, GrantedAccountDeciphersFromWorldMadeData) {
    install();
    session_keys::saveR2SessionID("sess-1");
    session_keys::saveR2CountDataTypeCode(lentData("13800000000", "pA55w0rd"), "CMCC", 100);

    std::shared_ptr<QNCountBean> account = S::getR2CountBean();
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->valid());
    EXPECT_EQ(account->username, "13800000000");
    EXPECT_EQ(account->password, "pA55w0rd");
    EXPECT_TRUE(S::getCMCCR2CountBean());
    EXPECT_FALSE(S::getChinaNetR2CountBean());

    session_keys::saveR2CountDataTypeCode(lentData("13800000000", "pA55w0rd"), "cmcc", 100);
    EXPECT_TRUE(S::getCMCCR2CountBean());

    // Data that does not decipher still gives a record, one without an account.
    session_keys::saveR2CountDataTypeCode("bm90IGEgY2lwaGVy", "ChinaNet", 100);
    std::shared_ptr<QNCountBean> broken = S::getChinaNetR2CountBean();
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->valid());
    EXPECT_EQ(broken->username, std::nullopt);

    // Cleared: no record, and the session id stays.
    session_keys::clearR2CountData();
    EXPECT_EQ(S::getR2CountBean(), nullptr);
    EXPECT_EQ(S::getR2SessionID(), "sess-1");
    EXPECT_EQ(S::getR2CountDataCode(), -1);
    EXPECT_EQ(stored("get_r2_save_time_out"), Json("5"));
}

TEST_F(SessionState, SessionClockCountsTheGrantAlreadyUsed) {
    struct Row {
        std::optional<std::string> total, granted;
        int64_t expectedStart;
    };
    const Row rows[] = {
        {"3600", "1800", 1700000000 - 1800},
        {"1800", "3600", 1700000000 + 1800},
        {std::nullopt, "1800", 1700000000},
        {"3600", "soon", 1700000000},
    };
    for (const Row& row : rows) {
        raw("QN_CMCC_R2_TotalDuration", row.total.value_or(""));
        raw("QN_CMCC_R2_Duration", row.granted.value_or(""));
        session_keys::resetStartTime();
        EXPECT_EQ(S::getStartTime(), row.expectedStart) << row.total.value_or("nil") << "/" << row.granted.value_or("nil");
    }

    raw("QN_CMCC_R2_TotalDuration", "3600");
    raw("QN_CMCC_R2_Duration", "1800");
    session_keys::resetStartTime();  // 30 minutes already used
    clock_->add(5 * 60 + 30);
    EXPECT_EQ(S::getUsedTime(), 1800 + 330);
    EXPECT_EQ(S::getRemainderTime(), 60 - 35 - 1);
}

// The add-duration and heartbeat replies store the durations they carry; a
// number no grant runs for leaves the kept one, while nothing, 0 and less
// keep their meaning of no time left.
TEST_F(SessionState, DurationsNoGrantRunsForAreNotKept) {
    const struct {
        std::string given;
        std::string kept;
    } rows[] = {
        {"9223372036854775807", "5400"},
        {"99999999999999999999", "5400"},
        {"604801", "5400"},
        {"604800", "604800"},
        {"0", "0"},
        {"-1", "-1"},
    };
    for (const auto& row : rows) {
        session_keys::saveR2Duration(std::string("5400"));
        session_keys::saveR2TotalDuration(std::string("5400"));
        session_keys::saveR2Duration(row.given);
        session_keys::saveR2TotalDuration(row.given);
        EXPECT_EQ(S::getR2DurationSeconds(), row.kept) << row.given;
        EXPECT_EQ(S::getR2TotalDurationSeconds(), row.kept) << row.given;
    }
}

TEST_F(SessionState, StoredTextThatIsNotANumberReadsAsAbsent) {
    raw("QN_NET_WORK_START_TIME", "abc");
    EXPECT_EQ(S::getStartTime(), 0);
    raw("QN_CMCC_R2_Duration", "later");
    EXPECT_EQ(S::getR2Duration(), "");
    EXPECT_EQ(S::getRemainderTime(), 0);  // no grant duration: nothing left to count
    raw("QN_CMCC_R2COUNTDATA_CODE", "x");
    EXPECT_EQ(S::getR2CountDataCode(), -1);
    raw("QN_HEARTBEAT_INTERVAL_TIME", "");
    EXPECT_EQ(S::getHeartbeatTimeInterval(), 60);
    raw("QN_CHINANET_PACKAGGE_GETTIME", "1e9");
    EXPECT_EQ(S::getFlushPackageTime(), -1);
    // Wider than 32 bits reads whole.
    raw("QN_NET_WORK_START_TIME", "4102444800");
    EXPECT_EQ(S::getStartTime(), 4102444800);
}

TEST_F(SessionState, PackageRefreshIsDueAfterTwelveHoursOrWhenStampedInTheFuture) {
    struct Row {
        std::optional<int64_t> refreshedAgo;  // seconds
        bool due;
    };
    const Row rows[] = {
        {std::nullopt, true}, {0, false}, {43199, false}, {43200, true}, {-60, true},
    };
    for (const Row& row : rows) {
        if (row.refreshedAgo) {
            S::saveFlushPackageTime(1700000000 - *row.refreshedAgo);
        } else {
            platform::UserDefaults::standard().remove("QN_CHINANET_PACKAGGE_GETTIME");
        }
        EXPECT_EQ(S::needFlushPackage(), row.due) << row.refreshedAgo.value_or(-1);
    }
}

TEST_F(SessionState, ChinaMobileLogoutRemovesItsKeysAndTheSavedForm) {
    const char* keys[] = {"CMCC_LOGIN_action", "CMCC_LOGIN_USER", "CMCC_LOGIN_PWD", "CMCC_LOGIN_wlanacip"};
    for (const char* key : keys) raw(key, "v");
    // The form names the lent account's user.
    core::settings::setObject("CMCC_LOGIN_PARAM_DIC", Json{{"action", "http://p/logout"}, {"USER", "13800000000"}});
    QNCarrierSession::Event loggedOut{QNCarrierSession::EventKind::LoggedOut};
    loggedOut.type = "CMCC";
    loggedOut.logoutKeys = S::cmccUserLoginDataKeys();
    QNCarrierSession().apply(loggedOut);
    for (const char* key : keys) EXPECT_FALSE(stored(key)) << key;
    EXPECT_FALSE(stored("CMCC_LOGIN_PARAM_DIC"));
    platform::UserDefaults::resetStandard();
    EXPECT_FALSE(stored("CMCC_LOGIN_PARAM_DIC")) << "after a restart too";
}

// Runs the change in a child process that is killed as soon as it returns;
// the settings as a restart then reads them from what the child left.
Json fileAfterKillRightAfter(const std::function<void()>& change) {
    // The child opens the store afresh, with no thread of the parent's.
    platform::UserDefaults::resetStandard();
    QNCommon::flushLog();
    int ready[2];
    if (::pipe(ready) != 0) return nullptr;
    const pid_t child = ::fork();
    if (child < 0) return nullptr;
    if (child == 0) {
        change();
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    pollfd waiting{ready[0], POLLIN, 0};
    char c = 0;
    const bool returned = ::poll(&waiting, 1, 20000) == 1 && ::read(ready[0], &c, 1) == 1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    if (!returned) return nullptr;
    platform::UserDefaults restarted(platform::AppPaths::preferences() + "/defaults.json");
    Json settings = Json::object();
    for (const std::string& key : restarted.allKeys()) settings[key] = *restarted.object(key);
    return settings;
}

TEST_F(SessionState, TheStateALaterLogoutNeedsSurvivesAKillRightAfterItsSave) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ends a child forked from a process with threads as soon
    // as the child starts one, and the store's writer is one. What this test
    // looks at is a kill, not threads: the other builds run it.
    GTEST_SKIP() << "a forked child cannot start threads under ThreadSanitizer";
#endif
    struct Row {
        const char* what;
        std::function<void()> before;  // in this process, written out
        std::function<void()> change;  // in the child
        std::string key;
        std::optional<Json> expected;  // nothing: absent
    };
    const std::string mark = QNCommon::getMAC();
    const Row rows[] = {
        {"China Mobile logout form, with the acceptance", nullptr,
         [] {
             QNCarrierSession machine;
             QNCarrierSession::Event accepted{QNCarrierSession::EventKind::Accepted};
             accepted.attempt = {"CMCC", "s-1", 3600, 0, 100, "CMCC", "http://p/login"};
             accepted.now = S::getCurTime();
             accepted.logout = QNCarrierSession::PortalLogout::form(Json{{"action", "http://p/logout"}}, "");
             machine.apply(accepted);
         },
         "CMCC_LOGIN_PARAM_DIC", Json{{"action", "http://p/logout"}}},
        {"logout address", nullptr,
         [] {
             QNCarrierSession::Event accepted{QNCarrierSession::EventKind::OwnAccepted};
             accepted.logout = QNCarrierSession::PortalLogout::address("http://p/logout", "");
             session_keys::fire(accepted);
         },
         "QN_LOGOUT_URL",
         Json("http://p/logout")},
        {"session id", nullptr, [] { session_keys::saveR2SessionID("sess-1"); }, "QN_CMCC_R2_SESSIONID", Json("sess-1")},
        {"lent session kind", nullptr, [] { session_keys::saveCMCCLoginWithR2(true); }, "get_CMCC_lastlogin_user2", Json("Y")},
        {"online clock start", nullptr, [] { QNCarrierSession::foundLoggedOut(); }, "QN_NET_WORK_START_TIME", Json("1700000000")},
        {"lent duration", nullptr, [] { session_keys::saveR2TotalDuration("3600"); }, "QN_CMCC_R2_TotalDuration", Json("3600")},
        {"lent session record", nullptr, [] {
             QNCarrierSession machine;
             session_events::accepted(machine, "CMCC", "s-1", 3600, 0, 100);
         },
         "QN_CARRIER_SESSION_TYPE", Json("CMCC")},
        {"logged-in mark", nullptr, [] { session_keys::saveIsLogined(); }, mark, Json("1")},
        {"logged-in mark cleared", [] { session_keys::saveIsLogined(); }, [] { session_keys::clearLogined(); }, mark, std::nullopt},
    };
    S::saveUserID("42");
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.before) {
            row.before();
            ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
        }
        const Json file = fileAfterKillRightAfter(row.change);
        ASSERT_TRUE(file.is_object()) << "the child never returned";
        auto it = file.find(row.key);
        EXPECT_EQ(it == file.end() ? std::nullopt : std::optional<Json>(*it), row.expected);
    }
}

// The record of a lent carrier session: when it began (kept by a login
// within the same grant), and when it ends.
TEST_F(SessionState, CarrierSessionRecordSaysWhenTheSessionEnds) {
    // The session's machine of this process.
    auto machine = std::make_unique<QNCarrierSession>();
    const int64_t t0 = S::getCurTime();
    struct Row {
        const char* what;
        int64_t granted, total;
        int64_t start, end;  // seconds after t0
    };
    for (const Row& r : {Row{"granted only", 1800, 0, 0, 1800}, Row{"total as granted", 7200, 7200, 0, 7200},
                         Row{"part of the total used before", 3600, 7200, -3600, 3600}, Row{"no duration", 0, 0, 0, -1}}) {
        SCOPED_TRACE(r.what);
        machine->finish();
        EXPECT_EQ(session_events::accepted(*machine, "CMCC", "s-1", r.granted, r.total, 100), t0 + r.start);
        EXPECT_EQ(S::getStartTime(), t0 + r.start);
        EXPECT_EQ(machine->endTime(), r.end < 0 ? std::nullopt : std::optional<int64_t>(t0 + r.end));
    }

    machine->finish();
    session_events::accepted(*machine, "CMCC", "s-1", 7200, 7200, 100);
    clock_->add(1800);
    session_keys::clearStartTime();
    // A login within the same grant keeps the start; another grant, or the
    // other carrier, starts again.
    EXPECT_EQ(session_events::accepted(*machine, "CMCC", "s-1", 7200, 7200, 100), t0);
    EXPECT_EQ(S::getStartTime(), t0);
    // Durations move the end; a missing or zero one leaves it, and so does
    // one no grant runs for.
    machine->moveDurations(10800, 10800);
    EXPECT_EQ(machine->endTime(), t0 + 10800);
    machine->moveDurations(0, std::nullopt);
    EXPECT_EQ(machine->endTime(), t0 + 10800);
    machine->moveDurations(INT64_MAX, INT64_MAX);
    EXPECT_EQ(machine->endTime(), t0 + 10800);
    machine->moveDurations(std::nullopt, 7 * 24 * 3600 + 1);
    EXPECT_EQ(machine->endTime(), t0 + 10800);
    clock_->add(10800 - 1800 - 1);
    EXPECT_FALSE(machine->hasEnded());
    clock_->add(1);
    EXPECT_TRUE(machine->hasEnded());
    // The session's record outlives the account data's time-out.
    EXPECT_FALSE(S::getR2CountData());
    EXPECT_TRUE(machine->current());
    EXPECT_EQ(session_events::accepted(*machine, "CMCC", "s-2", 3600, 3600, 200), S::getCurTime());
    EXPECT_EQ(machine->current()->code, 200);
    // Finishing asks for the carrier when one is named.
    machine->finish("ChinaNet");
    EXPECT_TRUE(machine->current());
    machine->finish("CMCC");
    EXPECT_FALSE(machine->current());
    EXPECT_FALSE(machine->endTime());
}

// Each transition of a lent session's record is in the file when it
// returns: a kill right after it leaves a record a restart can finish.
TEST_F(SessionState, EveryTransitionOfTheSessionSurvivesAKillRightAfterIt) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a forked child cannot start threads under ThreadSanitizer";
#endif
    // The session's machine of this process.
    auto machine = std::make_unique<QNCarrierSession>();
    struct Row {
        const char* what;
        std::function<void()> before;  // in this process, written out
        std::function<void()> step;    // in the child, killed right after
        std::optional<const char*> state;  // nothing: no session left
        const char* reports;
        const char* type = "CMCC";
        const char* sessionId = "s-1";  // a package's post has none
    };
    auto posted = [&] { session_events::posted(*machine, "CMCC", "s-1", 3600, 0, 100, "CMCC", "http://p/login"); };
    auto online = [&, posted] {
        posted();
        session_events::accepted(*machine, "CMCC", "s-1", 3600, 0, 100);
    };
    auto reported = [&, online] {
        online();
        session_events::startSent(*machine);
    };
    auto stopping = [&, reported] {
        reported();
        session_events::stopAsked(*machine, true);
    };
    const Row rows[] = {
        {"the post", nullptr, posted, "posting", ""},
        {"the portal's acceptance", posted, [&] { session_events::accepted(*machine, "CMCC", "s-1", 3600, 0, 100); }, "online", ""},
        {"the start report", online, [&] { session_events::startSent(*machine); }, "online", "start"},
        {"the logout's start", reported, [&] { session_events::stopAsked(*machine, true); }, "stopping", "start,user"},
        {"the stop report", stopping, [&] { session_events::stopSent(*machine); }, "stopping", "start,stop,user"},
        {"the portal letting go", stopping, [&] { machine->finish(); }, std::nullopt, ""},
        {"a refused post", posted, [&] { session_events::refused(*machine); }, std::nullopt, ""},
        {"a refused login again within a reported session",
         [&, reported] {
             reported();
             session_events::posted(*machine, "CMCC", "s-1", 3600, 0, 100, "CMCC", "http://p/login");
         },
         [&] { session_events::refused(*machine); }, "stopping", "start"},
        // A package card's post is on record too, so that a restart posts
        // the card again; the portal's answer ends the record.
        {"a China Mobile package's post", nullptr,
         [&] { session_events::posted(*machine, "CMCC", "", 0, 0, -1, "CMCC", "http://p/login"); }, "posting", "", "CMCC", ""},
        {"a China Telecom package's post", nullptr,
         [&] { session_events::posted(*machine, "ChinaNet", "", 0, 0, -1, "ChinaNet", "http://p/login"); }, "posting", "", "ChinaNet", ""},
        {"a package's post refused", [&] { session_events::posted(*machine, "ChinaNet", "", 0, 0, -1, "ChinaNet", "http://p/login"); },
         [&] { session_events::refused(*machine); }, std::nullopt, ""},
    };
    S::saveUserID("42");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        machine->finish();
        if (row.before) row.before();
        ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
        const Json file = fileAfterKillRightAfter(row.step);
        ASSERT_TRUE(file.is_object()) << "the child never returned";
        if (!row.state) {
            EXPECT_FALSE(file.contains("QN_CARRIER_SESSION_TYPE"));
            EXPECT_FALSE(file.contains("QN_CARRIER_SESSION_STATE"));
            continue;
        }
        EXPECT_EQ(file.value("QN_CARRIER_SESSION_TYPE", ""), row.type);
        EXPECT_EQ(file.value("QN_CARRIER_SESSION_ID", ""), row.sessionId);
        // The online clock starts in the same write-out as the session.
        if (std::string(*row.state) == "online") {
            EXPECT_EQ(file.value("QN_NET_WORK_START_TIME", ""), file.value("QN_CARRIER_SESSION_START", "(none)"));
        }
        EXPECT_EQ(file.value("QN_CARRIER_SESSION_STATE", ""), *row.state);
        EXPECT_EQ(file.value("QN_CARRIER_SESSION_REPORTS", "(none)"), row.reports);
        EXPECT_EQ(file.value("QN_CARRIER_SESSION_LOGIN_URL", ""), "http://p/login");
    }
}

// A login within the session it recorded keeps its clock and reports; a
// post for another grant hands back the session it replaces, whose stop
// the caller owes.
TEST_F(SessionState, APostForAnotherGrantHandsBackTheSessionItReplaces) {
    using C = QNCarrierSession;
    // The session's machine of this process.
    auto machine = std::make_unique<QNCarrierSession>();
    machine->finish();
    EXPECT_FALSE(session_events::posted(*machine, "CMCC", "s-1", 3600, 0, 100, "CMCC", "http://p/login"));
    EXPECT_EQ(machine->current()->start, 0);
    EXPECT_FALSE(machine->endTime()) << "a post the portal has not accepted has no end";
    const int64_t start = session_events::accepted(*machine, "CMCC", "s-1", 3600, 0, 100);
    session_events::startSent(*machine);
    clock_->add(600);
    EXPECT_FALSE(session_events::posted(*machine, "CMCC", "s-1", 3600, 0, 100, "CMCC-WEB", "http://p/login2"));
    EXPECT_EQ(session_events::accepted(*machine, "CMCC", "s-1", 3600, 0, 100), start);
    EXPECT_TRUE(machine->current()->startSent());
    EXPECT_EQ(machine->current()->network, "CMCC-WEB");

    std::optional<C::Record> replaced = session_events::posted(*machine, "CMCC", "s-2", 1800, 0, 100, "CMCC", "http://p/login");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->sessionId, "s-1");
    EXPECT_TRUE(replaced->startSent());
    EXPECT_FALSE(machine->current()->startSent());
    EXPECT_EQ(machine->current()->sessionId, "s-2");
    machine->finish();
}

// A record on file reads back as the state a relaunch finishes from, words
// of earlier builds included: no reports kept means the start went out, no
// state word means online.
TEST_F(SessionState, ARecordOnFileReadsAsTheStateARelaunchFinishes) {
    using C = QNCarrierSession;
    // The session's machine of this process.
    auto machine = std::make_unique<QNCarrierSession>();
    using P = C::Phase;
    struct Row {
        std::optional<const char*> state, reports;
        P phase;
        bool stopOwed;
    };
    const Row rows[] = {
        {"posting", "", P::Posting, false},
        {"posting", "start", P::Posting, true},
        {"online", "", P::Accepted, false},
        {"online", std::nullopt, P::Online, true},
        {std::nullopt, std::nullopt, P::Online, true},
        {"online", "start", P::Online, true},
        {"stopping", "start,user", P::Stopping, true},
        {"stopping", std::nullopt, P::Stopping, true},
        {"stopping", "start,stop,user", P::Stopped, false},
        {"stopping", "user", P::Stopped, false},
        {"stopping", "stop", P::Stopped, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.state.value_or("(none)")) + " / " + row.reports.value_or("(none)"));
        machine->finish();
        machine = std::make_unique<QNCarrierSession>();  // a new process
        raw("QN_CARRIER_SESSION_ID", "s-1");
        if (row.state) raw("QN_CARRIER_SESSION_STATE", *row.state);
        if (row.reports) raw("QN_CARRIER_SESSION_REPORTS", *row.reports);
        raw("QN_CARRIER_SESSION_TYPE", "CMCC");
        std::optional<C::Record> r = machine->current();
        ASSERT_TRUE(r);
        EXPECT_EQ(C::nameOf(r->phase), std::string(C::nameOf(row.phase)));
        EXPECT_EQ(r->stopOwed(), row.stopOwed);
        EXPECT_EQ(r->userStop, row.reports && std::string(*row.reports).find("user") != std::string::npos);
        platform::UserDefaults::standard().remove("QN_CARRIER_SESSION_STATE");
        platform::UserDefaults::standard().remove("QN_CARRIER_SESSION_REPORTS");
    }
    machine->finish();
}

// What runs in this process (a start or a stop in flight) is not resumed by
// a re-check here, and is sent again after a relaunch.
TEST_F(SessionState, AChainInFlightIsThisProcessAloneAndARelaunchSendsItAgain) {
    using C = QNCarrierSession;
    // The session's machine of this process.
    auto machine = std::make_unique<QNCarrierSession>();
    using P = C::Phase;
    using K = C::EventKind;
    machine->finish();
    session_events::posted(*machine, "CMCC", "s-1", 3600, 0, 100, "CMCC", "http://p/login");
    session_events::accepted(*machine, "CMCC", "s-1", 3600, 0, 100);
    ASSERT_TRUE(machine->apply(K::StartSent));
    EXPECT_EQ(machine->current()->phase, P::Starting);
    EXPECT_FALSE(machine->apply(K::StartSent)) << "a second start while the first is in flight";
    machine = std::make_unique<QNCarrierSession>();  // a new process
    EXPECT_EQ(machine->current()->phase, P::Accepted) << "the relaunch sends the start again";
    ASSERT_TRUE(machine->apply(K::StartSent));
    ASSERT_TRUE(machine->apply(K::StartAnswered));
    session_events::stopAsked(*machine, true);
    std::optional<C::Transition> sent = machine->apply(K::StopSent);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->report, C::Report::Stop);
    EXPECT_TRUE(sent->reportFor->userStop);
    EXPECT_FALSE(machine->apply(K::StopSent)) << "a second stop while the first is in flight";
    machine = std::make_unique<QNCarrierSession>();  // a new process
    sent = machine->apply(K::StopSent);
    ASSERT_TRUE(sent) << "the relaunch sends the stop again, saying what the user asked";
    EXPECT_TRUE(sent->reportFor->userStop);
    machine->finish();
}
