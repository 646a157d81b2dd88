/*
 * Runs the application delegate's background work against a simulated network and carrier: the
 * heartbeat of a lent session and the check for an expired package. The fixture saves a session
 * and moves the clock on, so that the session has a chosen age. A test then changes one condition
 * or the server's reply, starts the work directly or through a background fetch, and judges it by
 * the requests sent, the settings left behind and the log. The time of the last fetch outlives a
 * call, so it is removed before a heartbeat is to be sent again.
 */
#include "application/QNAppDelegateImpl.h"
#include "connection/PackageCards.h"
#include "core/QNCommon.h"
#include "portal/QNChinaNetProtocol.h"
#include "platform/store/FileUtil.h"
#include "tests/screens/ScreenTestEnv.h"
#include "tests/core/LogFile.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;

namespace {

// A registered installation on "CMCC" with a running lent session whose
// heartbeat is due: granted 60 minutes, started ten minutes ago.
class BackgroundFetch : public ScreenTest {
protected:
    // The order matters: the session is added under the number from getCID(), and std::stoll
    // throws when the text holds no number, so the registration comes first. The id that the
    // simulated server returns is kept for startSession().
    void SetUp() override {
        ScreenTest::SetUp();
        registerInstallation();
        ASSERT_TRUE(world.joinNetwork("CMCC"));
        session = world.r2().addSession("CMCC", std::stoll(QNSettingData::getCID()), {}).sessionId;
        startSession("CMCC", 600);
    }

    // Saves a lent session of 3600 seconds and makes it elapsed seconds old. The clock moves last,
    // so what was saved before it has that age. Later calls add to the clock and never turn it
    // back, which is why a session is saved afresh for each case.
    void startSession(const std::string& type, int64_t elapsed) {
        session_keys::saveR2CountDataTypeCode(std::string("lent-account-data"), type, 100);
        session_keys::setR2LocalSaveTimeOut(60);
        session_keys::saveR2SessionID(session);
        session_keys::saveR2Duration(std::string("3600"));
        session_keys::clearStartTime();
        clock_->add(static_cast<double>(elapsed));
    }

    // Counts from the last world.requests().clear(), so a test clears the list before the call it
    // measures.
    size_t heartbeats() const { return seen("/ics/heartbeat"); }

    std::string session;
    // The application, with its owner of the carrier session.
    std::shared_ptr<QNAppDelegateImpl> delegate = std::make_shared<QNAppDelegateImpl>();
};

}  // namespace

// Every case starts from a session whose heartbeat is due, and its script changes what the name
// says. The first case changes nothing and expects one request, which shows that the zeros of the
// others come from their scripts.
TEST_F(BackgroundFetch, HeartbeatOnlyForARunningLentSessionOnItsCarrier) {
    struct Case {
        std::string name;
        std::function<void()> script;
        size_t sent;
    };
    const std::vector<Case> cases = {
        {"due", [] {}, 1},
        {"off the known hotspots", [this] { world.joinNetwork("HomeWiFi"); }, 0},
        {"no account data", [] { session_keys::clearR2CountData(); }, 0},
        {"a China Mobile account on China Telecom", [this] { world.joinNetwork("ChinaNet"); }, 0},
        {"three hours and a second", [this] {
             // Duration and local time-out are both raised well beyond the session's age, so that
             // neither of them ends it before the three-hour bound does.
             session_keys::saveR2Duration(std::string("20000"));
             session_keys::setR2LocalSaveTimeOut(1000);
             // startSession() has already moved the clock by 600 seconds, so this brings the age
             // to 10801, one second past three hours.
             clock_->add(10800 + 1 - 600);
         }, 0},
        {"within the interval", [] { QNSettingData::saveLastSuccessFetchTime(); }, 0},
        {"no session id", [] { platform::UserDefaults::standard().remove("QN_CMCC_R2_SESSIONID"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before: a script may have left "CMCC", stamped the last fetch or removed
        // the session id. startSession() puts the id and the account data back.
        ASSERT_TRUE(world.joinNetwork("CMCC"));
        platform::UserDefaults::standard().remove("QN_NET_WORK_LAST_FETCH_TIME");
        startSession("CMCC", 600);
        c.script();
        // Cleared after the script, so that joining another network adds nothing to the count.
        world.requests().clear();
        delegate->startHearbeatProtocol();
        EXPECT_EQ(heartbeats(), c.sent);
    }
}

// Checks what a reply leaves in the settings. The saved duration is in seconds and is read back in
// minutes: 3600 gives "60". The refused reply brings no duration, so the "60" there is still the
// one startSession() saved.
TEST_F(BackgroundFetch, HeartbeatReplies) {
    struct Case {
        std::string name;
        std::string reply;
        int64_t elapsed;
        bool kept;           // the account data is still there
        int32_t timeOut;     // the local save time-out afterwards
        std::string duration;
    };
    // The interval comes as a string here and is read back as the number 120 after the loop.
    const std::string ok = R"({"code":100,"duration":3600,"totalDuration":7200,"heartbeatTimeInterval":"120"})";
    // The time-out follows the session's age: at 10 of 60 minutes it becomes 20, and at 50 it
    // becomes 55, five minutes short of the end. At 3360 seconds, 56 minutes, four are left and
    // the account is dropped.
    const std::vector<Case> cases = {
        {"ten minutes in", ok, 600, true, 20, "60"},
        {"fifty minutes in", ok, 3000, true, 55, "60"},
        // Once the account is dropped, the read finds none and the
        // time-out falls back to the default.
        {"less than five minutes left", ok, 3360, false, 5, "60"},
        {"no duration counts as none", R"({"code":100,"totalDuration":7200})", 600, false, 5, "0"},
        {"refused", R"({"code":101,"codeDesc":"会话不存在"})", 600, false, 5, "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.r2().setHeartbeatReply(c.reply);
        platform::UserDefaults::standard().remove("QN_NET_WORK_LAST_FETCH_TIME");
        startSession("CMCC", c.elapsed);
        delegate->startHearbeatProtocol();
        EXPECT_EQ(QNSettingData::getR2CountData().has_value(), c.kept);
        EXPECT_EQ(QNSettingData::getR2LocalSaveTimeOut(), c.timeOut);
        EXPECT_EQ(QNSettingData::getR2Duration(), c.duration);
        // Holds for the refused reply too: an answer stamps the time whatever it says. The clock
        // does not move between the call and this line, so the two are equal.
        EXPECT_EQ(QNSettingData::getLastSuccessFetchTime(), QNSettingData::getCurTime());
    }
    // Set by the first three cases; the last two replies carry no interval and leave it as it was.
    EXPECT_EQ(QNSettingData::getHeartbeatTimeInterval(), 120);

    // A reply that is no JSON object: one more to the backup, ignored.
    world.r2().setHeartbeatReply(std::string("<html>busy</html>"));
    platform::UserDefaults::standard().remove("QN_NET_WORK_LAST_FETCH_TIME");
    startSession("CMCC", 600);
    world.requests().clear();
    delegate->startHearbeatProtocol();
    auto sent = world.requests().forPath("/ics/heartbeat");
    ASSERT_EQ(sent.size(), 2u);
    // rfind with position 0 tests for a prefix. The first request drew the unreadable reply and
    // the second went to the backup, which gave the same one; unlike a refusal, that leaves the
    // account data in place.
    EXPECT_EQ(sent[1].peer.rfind("backup", 0), 0u) << sent[1].peer;
    EXPECT_TRUE(QNSettingData::getR2CountData().has_value());
}

// Takes the whole way through Application. The results are gathered in a list, so a completion
// called twice before the comparison would show as two entries.
TEST_F(BackgroundFetch, FetchRunsHeartbeatThenExpiryCheckThenCompletes) {
    world.maker().fault("ics/heartbeat", sim::Fault::primaryDown());
    world.r2().setHeartbeatReply(std::string(R"({"code":100,"duration":3600,"totalDuration":3600})"));
    // A minute ahead, so the expiry check has a package to look at but no reason to log it off.
    connection::setPackageKey(kCmccPackageExpireTimeKey, std::to_string(connection::nowMs() + 60000));
    Application::shared().setDelegate(delegate);
    std::vector<BackgroundFetchResult> results;
    Application::shared().performBackgroundFetch([&](BackgroundFetchResult r) { results.push_back(r); });
    ASSERT_TRUE(pump([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<BackgroundFetchResult>{BackgroundFetchResult::NoData});

    // The primary host did not answer: the backup did.
    auto sent = world.requests().forPath("/ics/heartbeat");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().peer.rfind("backup", 0), 0u) << sent.back().peer;
    EXPECT_EQ(sent.back().param("sessionId"), std::optional<std::string>(session));
    // The session from SetUp() is ten minutes old, which gives 20 as in the replies above.
    EXPECT_EQ(QNSettingData::getR2LocalSaveTimeOut(), 20);

    const std::string log = writtenLog();
    const size_t start = log.find("###########   Background Fetch start ###########");
    const size_t beat = log.find("[QNNewMainViewController][startHearbeatProtocol] start....");
    const size_t check = log.find("CMCC后台自动下线检查");
    const size_t end = log.find("###########   Background Fetch end ###########");
    // find() gives npos, the largest size_t, for a line that is absent. With the end known to be
    // there, the three comparisons also prove the other lines present: a missing one could not be
    // less than the next.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(start, beat);
    EXPECT_LT(beat, check);
    EXPECT_LT(check, end);
    // Not expired: no logout started, the key kept.
    EXPECT_EQ(log.find("CMCC后台自动下线开始"), std::string::npos);
    EXPECT_NE(connection::packageKey(kCmccPackageExpireTimeKey).value_or(""), "");
}

TEST_F(BackgroundFetch, ExpiredChinaTelecomPackageIsLoggedOffOnceWithoutReport) {
    world.chinaNet().addAccount(std::string("ct-pkg@") + sim::ChinaNetPortal::kRealm, "pw");
    ASSERT_TRUE(world.joinNetwork("ChinaNet"));
    // Drops the lent account from SetUp(), so that what is logged off below is a package's
    // session.
    session_keys::clearR2CountData();
    QNChinaNetProtocol engine;
    ASSERT_EQ(engine.loginByFormUsernamePasswordIsUseR2(QNChinaNetProtocol::isNetworkAuthentication(), "ct-pkg", "pw",
                                                        false),
              50);
    // Its logout address, as the session keeps it with the acceptance.
    session_keys::keepLogout(engine.getLogout());
    session_keys::saveIsLogined();
    session_keys::saveChinaNetLoginWithR2(false);
    // Forgets the login's own requests, so that the counts below belong to the checks.
    world.requests().clear();

    // The expiry is set to this moment and then to a millisecond before it, and a third check
    // follows with the key left alone. Three checks, and still one logout is expected.
    for (int64_t expiry : {connection::nowMs(), connection::nowMs() - 1}) {
        connection::setPackageKey(kChinaNetPackageExpireTimeKey, std::to_string(expiry));
        delegate->checkThinkPackageExpireTime();
    }
    delegate->checkThinkPackageExpireTime();
    // The portal logout runs off the main loop.
    EXPECT_TRUE(platform::MainLoop::main().runUntil([] { return !QNSettingData::isLogined(); }));
    // Lets late requests arrive before they are counted; a second logout would otherwise be
    // missed.
    settle();
    EXPECT_EQ(seen("/logout"), 1u);
    EXPECT_EQ(seen("/ics/r2stop"), 0u);
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
    EXPECT_FALSE(QNSettingData::isLogined());
    // The key is emptied, not removed: an absent key would compare as nullopt.
    EXPECT_EQ(connection::packageKey(kChinaNetPackageExpireTimeKey), std::optional<std::string>(""));
    EXPECT_EQ(connection::packageKey(connection::kPackageAutoLogout), std::optional<std::string>("packageAutoLogout"));
}
