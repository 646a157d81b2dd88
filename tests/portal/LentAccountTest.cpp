/*
 * Checks how a carrier account is lent: the parameters each request would carry, what is read and
 * stored from a grant reply, and a session followed from grant through start to stop. The reply
 * tests either ask the simulated server through grant() and send(), or build the reply JSON by
 * hand, and both ways end in a QNR2Bean. The bean is then passed to the storing helper, and the
 * expectations compare it with what QNSettingData returns. The tests on the simulated server
 * register the installation first, and the table tests put known values in the store before a
 * case, so that a kept value and a replaced one can be told apart.
 */
#include <cstdint>
#include <functional>
#include <map>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "portal/QNCMCCR2Protocol.h"
#include "portal/QNCMCCR2StartProtocol.h"
#include "portal/QNCMCCR2StopProtocol.h"
#include "portal/QNChinaNetR2Protocol.h"
#include "portal/QNChinaNetR2StartProtocol.h"
#include "portal/QNChinaNetR2StopProtocol.h"
#include "portal/QNR2Bean.h"
#include "sim/PackageVectors.h"
#include "tests/core/ServerTestEnv.h"
#include "tests/core/SessionKeys.h"

namespace {

using platform::Json;
using Expect = std::map<std::string, std::optional<std::string>>;  // nothing: not sent
// A typed empty optional, so it can stand both for a constructor argument left out and for a table
// entry. As a value in Expect it demands that the parameter be absent, which is different from the
// empty string, a parameter sent without content.
const std::optional<std::string> none;

// Sends the request signed and waits for its reply.
std::shared_ptr<ReplyRecorder> send(const std::shared_ptr<QNBaseProcotol>& request) {
    // A new recorder for each call starts the count at zero, so the same request object can be
    // sent twice and each wait sees only its own reply.
    auto recorder = std::make_shared<ReplyRecorder>();
    // The delegate is set before the start, so a reply that comes at once is still recorded.
    request->setDelegate(recorder);
    request->startRequest(true);
    // The wait ends at the first reply or at the limit of 10. Its outcome is not looked at here:
    // after a timeout the caller gets a recorder without replies, and the caller's own
    // expectations have to catch that.
    platform::MainLoop::main().runUntil([&] { return recorder->replies() == 1; }, 10);
    return recorder;
}

// The reply as read, its grant kept as the session's owner keeps it: the
// reply itself writes none of the session's keys.
std::shared_ptr<QNR2Bean> keptAsTheOwnerKeepsIt(std::shared_ptr<QNR2Bean> bean) {
    // A bean without a grant writes nothing here, so the session stored before it stays in place.
    // The refusal tests below depend on this.
    if (bean->grant) session_keys::saveGrant(*bean->grant);
    return bean;
}

// Asks the server for an account and returns the reply as a bean, already stored. "CMCC" selects
// the China Mobile request; any other carrier text takes the China Telecom one.
std::shared_ptr<QNR2Bean> grant(const std::string& carrier) {
    std::shared_ptr<QNBaseProcotol> request;
    if (carrier == "CMCC") {
        request = std::make_shared<QNCMCCR2Protocol>(std::string("zj"), carrier, none, none, none, none, none, none);
    } else {
        request = std::make_shared<QNChinaNetR2Protocol>(std::string("zj"), carrier, none, none, none, none, none);
    }
    auto recorder = send(request);
    // An EXPECT and not an ASSERT, because the fatal macros can only be used in functions
    // returning void. The test therefore goes on after a failure, and the check for an empty list
    // below keeps it from reading an element that isn't there.
    EXPECT_EQ(recorder->finished.size(), 1u);
    return keptAsTheOwnerKeepsIt(QNBaseBean::createWithJsonString<QNR2Bean>(
        recorder->finished.empty() ? std::nullopt : std::optional<std::string>(recorder->finished[0]->responseString)));
}

}  // namespace

// The requests here are built but never sent. The values stored first come back in the table:
// "pkg-9" as the packageInfo of the China Mobile start, and "Y" as the r2StartResult of the China
// Mobile grant.
TEST_F(CoreTest, LentAccountRequestParameters) {
    QNSettingData::saveR2LoginResult(Json{{"opCode", "0"}, {"packageInfo", "pkg-9"}});
    QNCarrierSession::Event known{QNCarrierSession::EventKind::StartResultKnown};
    known.startResult = "Y";
    session_keys::fire(known);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<QNBaseProcotol>()> make;
        const char* path;
        Expect params;
    };
    // With no coupon the shorter constructor call is used, so that the row can show couponCode is
    // not sent at all. The China Telecom helper below does the same, and its row with an empty
    // coupon shows that "" still counts as a coupon.
    auto cmcc = [](std::optional<std::string> coupon) -> std::shared_ptr<QNBaseProcotol> {
        if (coupon) return std::make_shared<QNCMCCR2Protocol>(none, "CMCC", none, "8", "1", "bad", "h", none, *coupon);
        return std::make_shared<QNCMCCR2Protocol>(none, "CMCC", none, "8", "1", "bad", "h", none);
    };
    auto chinaNet = [](std::optional<std::string> coupon) -> std::shared_ptr<QNBaseProcotol> {
        if (coupon) return std::make_shared<QNChinaNetR2Protocol>("ah", none, "S", none, none, none, none, *coupon);
        return std::make_shared<QNChinaNetR2Protocol>("ah", none, "S", none, none, none, none);
    };
    // Each row lists only the parameters it cares about; others the request may carry are not
    // checked.
    const Case cases[] = {
        {"China Mobile grant", [&] { return cmcc(none); }, "ics/r2",
         {{"ssid", "CMCC"}, {"location", ""}, {"r2sessionId", ""}, {"r2rid", "8"}, {"opReason", "bad"},
          {"packageInfo", ""}, {"r2StartResult", "Y"}, {"r2LastLogoutFailTime", ""}, {"couponCode", none}}},
        {"China Mobile grant with coupon", [&] { return cmcc(std::string("Q1")); }, "ics/r2",
         {{"couponCode", "Q1"}, {"loginTime", none}}},
        {"China Telecom grant", [&] { return chinaNet(none); }, "ics/r2",
         {{"ssid", none}, {"location", "ah"}, {"r2sessionId", "S"}, {"opCode", ""}, {"packageInfo", none},
          {"couponCode", none}}},
        {"China Telecom grant with coupon", [&] { return chinaNet(std::string("")); }, "ics/r2",
         {{"couponCode", ""}, {"loginTime", none}}},
        {"China Mobile start without session",
         [] { return std::make_shared<QNCMCCR2StartProtocol>(none, "http://p/logout?x=1", "CMCC", ""); },
         "ics/r2start",
         {{"sessionId", none}, {"extra", "CMCC"}, {"logoutUrl", "http://p/logout?x=1"}, {"r1rid", ""},
          {"innerIp", none}, {"bssid", "default_Mac"}, {"packageInfo", "pkg-9"}}},
        {"China Telecom start", [] { return std::make_shared<QNChinaNetR2StartProtocol>("S2", "ChinaNet"); },
         "ics/r2start", {{"sessionId", "S2"}, {"extra", "ChinaNet"}, {"packageInfo", none}, {"logoutUrl", none}}},
        {"user's stop", [] { return std::make_shared<QNCMCCR2StopProtocol>("S3", true); }, "ics/r2stop",
         {{"sessionId", "S3"}, {"isUserStop", "Y"}}},
        {"automatic stop", [] { return std::make_shared<QNChinaNetR2StopProtocol>(none, false); }, "ics/r2stop",
         {{"sessionId", none}, {"isUserStop", "N"}}},
    };
    for (const Case& c : cases) {
        // Saved anew for each row, because a grant request wipes the reason and the next row would
        // otherwise start without one.
        QNSettingData::saveR2FailedReason(std::string("old refusal"));
        auto request = c.make();
        EXPECT_EQ(request->baseUrl(), QNBaseProcotol::hostUrl(QNHostKind::ApiTls) + "/" + c.path) << c.name;
        for (const auto& [name, value] : c.params) EXPECT_EQ(request->param(name), value) << c.name << " " << name;
        const bool isGrant = std::string(c.path) == "ics/r2";
        // Making a grant request must clear the last refusal, while start and stop requests must
        // leave it readable.
        EXPECT_EQ(QNSettingData::getR2FailedReason().has_value(), !isGrant) << c.name;
        // A grant request carries either a coupon or a login time. The rows with a coupon expect
        // loginTime to be absent, and this covers the rows without one, where only its presence
        // can be checked and not its value.
        if (isGrant && !request->param("couponCode")) {
            EXPECT_TRUE(request->param("loginTime")) << c.name;
        }
    }
}

TEST_F(ServerTest, GrantRepliesAndWhatTheyStore) {
    registerInstallation();
    struct Case {
        const char* what;
        sim::R2GrantPlan plan;
        const char* carrier;
        bool valid;
        bool account;
        std::optional<std::string> failureReason;
    };
    // Sets the code, the text and whether data is sent; the accounts and durations keep the plan's
    // defaults.
    auto plan = [](int code, std::string desc, bool withData) {
        sim::R2GrantPlan p;
        p.code = code;
        p.codeDesc = std::move(desc);
        p.withData = withData;
        return p;
    };
    sim::R2GrantPlan damaged = plan(100, "成功", true);
    damaged.dataOverride = "bm90IHRoZSBhY2NvdW50IGF0IGFsbCE=";
    // Valid and account are separate columns because they can differ: code 103 with data yields a
    // readable account, yet the bean is invalid. The refusal text is expected in the store only
    // when the refusal came with data; the same 103 without data leaves no reason.
    const Case cases[] = {
        {"China Mobile grant", plan(100, "成功", true), "CMCC", true, true, none},
        {"China Telecom grant", plan(200, "成功", true), "ChinaNet", true, true, none},
        {"grant 102", plan(102, "成功", true), "CMCC", true, true, none},
        {"refusal with data", plan(103, "今日额度已用完", true), "CMCC", false, true, "今日额度已用完"},
        {"refusal without data", plan(103, "今日额度已用完", false), "CMCC", false, false, none},
        {"grant without data", plan(100, "成功", false), "CMCC", false, false, none},
        // A grant whose account cannot be read is refused: nothing stored.
        {"data that does not decipher", damaged, "CMCC", false, false, none},
    };
    for (const Case& c : cases) {
        world.r2().setPlan(c.plan);
        // Counted beforehand to learn whether the server opened a session for this request; only
        // then is there a session to compare the stored ids with.
        const size_t sessionsBefore = world.r2().sessions().size();
        auto bean = grant(c.carrier);
        EXPECT_EQ(bean->code, c.plan.code) << c.what;
        EXPECT_EQ(bean->valid(), c.valid) << c.what;
        const sim::CarrierAccount& expected = std::string(c.carrier) == "CMCC" ? c.plan.cmcc : c.plan.chinaNet;
        if (c.account) {
            ASSERT_TRUE(bean->countBean) << c.what;
            EXPECT_EQ(bean->countBean->username, expected.username) << c.what;
            EXPECT_EQ(bean->countBean->password, expected.password) << c.what;
            EXPECT_EQ(bean->countBean->code, c.plan.code) << c.what;
        } else {
            // Either no account record at all or one without a user name is accepted here.
            EXPECT_FALSE(bean->countBean && bean->countBean->username) << c.what;
        }
        // The row after the refusal with data expects no reason, which holds only because making
        // its request cleared the text stored by the row before.
        EXPECT_EQ(QNSettingData::getR2FailedReason(), c.failureReason) << c.what;
        if (world.r2().sessions().size() > sessionsBefore && c.plan.withData) {
            const sim::R2Session s = world.r2().sessions().back();
            // The server may have opened a session although the client refuses the reply, as with
            // the damaged data. The newest session's id must then not be the stored one, and the
            // checks for a stored grant are skipped.
            if (!c.valid) {
                EXPECT_NE(QNSettingData::getR2SessionID(), s.sessionId) << c.what << ": refused, nothing stored";
                continue;
            }
            // A stored grant: its session, ids and minutes.
            EXPECT_EQ(QNSettingData::getR2SessionID(), s.sessionId) << c.what;
            EXPECT_EQ(QNSettingData::getR2Rid(), std::to_string(s.rid)) << c.what;
            EXPECT_EQ(QNSettingData::getR2CountDataCode(), c.plan.code) << c.what;
            EXPECT_EQ(QNSettingData::getR2Duration(), "120") << c.what;
        }
    }
}

TEST_F(ServerTest, ALentSessionFromGrantToStop) {
    registerInstallation();
    sim::R2GrantPlan plan;
    plan.duration = 120;
    plan.totalDuration = 3600;
    plan.allowLocation = "zj,js";
    world.r2().setPlan(plan);
    // A start result of "N" is put in place first, so that the empty result expected after the
    // grant proves that storing a grant resets it.
    QNCarrierSession::Event known{QNCarrierSession::EventKind::StartResultKnown};
    known.startResult = "N";
    session_keys::fire(known);

    auto bean = grant("CMCC");
    ASSERT_TRUE(bean->valid());
    // The plan speaks in seconds and the store answers in both units: 120 seconds read back as
    // "120" and as "2" minutes, and the total of 3600 seconds as "60" minutes.
    EXPECT_EQ(QNSettingData::getR2DurationSeconds(), "120");
    EXPECT_EQ(QNSettingData::getR2Duration(), "2");
    EXPECT_EQ(QNSettingData::getR2TotalDuration(), "60");
    EXPECT_EQ(QNSettingData::getAllowLocation(), "zj,js");
    EXPECT_EQ(QNSettingData::getR2StartResult(), "");

    // The card keeps the account enciphered; the login flow reads it back.
    session_keys::saveR2CountDataTypeCode(bean->data, std::string("CMCC"), bean->code);
    auto account = QNSettingData::getCMCCR2CountBean();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->username, plan.cmcc.username);
    EXPECT_EQ(account->password, plan.cmcc.password);

    auto started = send(std::make_shared<QNCMCCR2StartProtocol>(bean->sessionId, none, "CMCC", ""));
    EXPECT_EQ(started->lastCode(), 100);
    EXPECT_TRUE(world.r2().session(*bean->sessionId)->running);

    // The stop report, its host down, is repeated on the backup.
    world.maker().fault("", sim::Fault::primaryDown());
    // The same stop object is sent twice, since the switch to the backup host is made on the
    // request itself. The first sending must fail before the switch means anything, hence the
    // ASSERT.
    auto stop = std::make_shared<QNCMCCR2StopProtocol>(bean->sessionId, true);
    auto stopped = send(stop);
    ASSERT_EQ(stopped->failed.size(), 1u);
    stop->changeHostToBak();
    stopped = send(stop);
    EXPECT_EQ(stopped->lastCode(), 100);
    sim::R2Session s = *world.r2().session(*bean->sessionId);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.lastStopByUser, "Y");
    // The last report the server received must have come in on the backup host, which shows that
    // the second sending did not go to the primary again.
    EXPECT_EQ(world.r2().reports().back().host, "backupTls");
}

TEST_F(ServerTest, GrantRecordKeepsOrReplacesTheAllowLists) {
    registerInstallation();
    // The account data is made for this very installation, from its id text, the app build and its
    // public key, so the registration has to come first for the bean to be able to read it.
    auto installation = world.maker().installation(std::stoll(QNSettingData::getCID()));
    ASSERT_TRUE(installation);
    auto data = sim::lentAccountData({"u", "p"}, installation->cidText(), QNCommon::getAppBuild(),
                                     installation->publicKeyPem);
    ASSERT_TRUE(data);
    struct Case {
        const char* what;
        Json extra;
        std::string rid, location, host;
    };
    // A list missing from the reply keeps the stored one. The two lists differ on null: the
    // location stays "bj", while the host is emptied. An empty location replaces the stored one. A
    // missing rid is stored as "0", and both 12 and "13" end up as text.
    const Case cases[] = {
        {"no lists, no rid", Json::object(), "0", "bj", "h1"},
        {"null lists", Json{{"allowLocation", nullptr}, {"allowHost", nullptr}, {"rid", 12}}, "12", "bj", ""},
        {"empty lists", Json{{"allowLocation", ""}, {"allowHost", "10.1.1.1"}, {"rid", "13"}}, "13", "", "10.1.1.1"},
    };
    for (const Case& c : cases) {
        QNSettingData::saveAllowLocation(std::string("bj"));
        QNSettingData::saveAllowHost(std::string("h1"));
        Json reply{{"code", 100}, {"data", *data}, {"sessionId", 77}, {"duration", 60}};
        // The row's keys are laid over the common reply, so a row without extras tests the bare
        // grant.
        reply.update(c.extra);
        auto bean = keptAsTheOwnerKeepsIt(QNBaseBean::createWithJsonString<QNR2Bean>(platform::dumpJson(reply)));
        EXPECT_TRUE(bean->valid()) << c.what;
        EXPECT_EQ(bean->countBean->username, "u") << c.what;
        EXPECT_EQ(QNSettingData::getR2Rid(), c.rid) << c.what;
        EXPECT_EQ(QNSettingData::getR2SessionID(), "77") << c.what;
        EXPECT_EQ(QNSettingData::getAllowLocation(), c.location) << c.what;
        EXPECT_EQ(QNSettingData::getAllowHost(), c.host) << c.what;
    }
    // JSON that is an array and not an object still gives a bean, but an invalid one.
    EXPECT_FALSE(QNBaseBean::createWithJsonString<QNR2Bean>(std::string("[1]"))->valid());
}

// A grant the session's reports could not name, or whose account could not
// log in, is a refusal: the record is invalid and nothing of it is stored.
TEST_F(ServerTest, GrantsWithoutASessionOrAnAccountAreRefused) {
    registerInstallation();
    auto installation = world.maker().installation(std::stoll(QNSettingData::getCID()));
    ASSERT_TRUE(installation);
    // If the data cannot be made, an empty string is used, and the rows that expect a stored grant
    // then fail.
    auto data = [&](const std::string& user, const std::string& password) {
        return sim::lentAccountData({user, password}, installation->cidText(), QNCommon::getAppBuild(),
                                    installation->publicKeyPem)
            .value_or("");
    };
    struct Case {
        const char* what;
        Json reply;
        std::optional<std::string> stored;  // the session id kept; nothing: refused
    };
    const Case cases[] = {
        {"a whole grant", Json{{"sessionId", "R2S-9"}, {"data", data("u", "p")}}, "R2S-9"},
        {"a numeric session id", Json{{"sessionId", 9}, {"data", data("u", "p")}}, "9"},
        {"no session id", Json{{"data", data("u", "p")}}, none},
        {"an empty session id", Json{{"sessionId", ""}, {"data", data("u", "p")}}, none},
        {"a null session id", Json{{"sessionId", nullptr}, {"data", data("u", "p")}}, none},
        {"an account without a user name", Json{{"sessionId", "R2S-9"}, {"data", data("", "p")}}, none},
        {"an account without a password", Json{{"sessionId", "R2S-9"}, {"data", data("u", "")}}, none},
        {"data that does not decipher", Json{{"sessionId", "R2S-9"}, {"data", "bm90IGFuIGFjY291bnQ="}}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier session of 3600 seconds is stored first. A refusal must leave both its id and
        // its duration, and a grant must replace both, the duration with 60.
        session_keys::saveR2SessionID(std::string("R2S-before"));
        session_keys::saveR2Duration(std::string("3600"));
        Json reply{{"code", 100}, {"duration", 60}};
        reply.update(c.reply);
        auto bean = keptAsTheOwnerKeepsIt(QNBaseBean::createWithJsonString<QNR2Bean>(platform::dumpJson(reply)));
        EXPECT_EQ(bean->valid(), c.stored.has_value());
        // The code is 100 in each of these replies, so the refusal comes from reading the content,
        // and refusedGrant is what tells it from a refusal by the server.
        EXPECT_EQ(bean->refusedGrant, !c.stored);
        EXPECT_EQ(QNSettingData::getR2SessionID(), c.stored.value_or("R2S-before"));
        EXPECT_EQ(QNSettingData::getR2DurationSeconds(), c.stored ? "60" : "3600");
    }
}

// A grant whose durations no session could run on is a refusal: the record
// is invalid and nothing of it is stored, so the session of the grant before
// stays as it was. A total of 0, or none, is no total.
TEST_F(ServerTest, GrantsOfNoUsableTimeAreRefused) {
    registerInstallation();
    constexpr int64_t kWeek = 7 * 24 * 3600;
    struct Case {
        const char* what;
        int64_t duration;
        std::optional<int64_t> total;  // nothing: left out of the reply
        bool usable;
    };
    // The rows mark the limits: a duration of 604800 seconds, one week, is still usable and 604801
    // is not. Zero is treated differently in the two columns, being refused as a duration but
    // accepted as a total, while -1 is refused in either.
    const Case cases[] = {
        {"two hours", 7200, 7200, true},
        {"part of the total used before", 1800, 7200, true},
        {"no total", 7200, std::nullopt, true},
        {"a total of 0", 7200, 0, true},
        {"a week", kWeek, kWeek, true},
        {"the largest number", INT64_MAX, INT64_MAX, false},
        {"a week and a second", kWeek + 1, kWeek + 1, false},
        {"a sane grant of an absurd total", 7200, INT64_MAX, false},
        {"minus one", -1, -1, false},
        {"a sane total of minus one", 7200, -1, false},
        {"nothing granted", 0, 0, false},
        {"nothing granted of a total", 0, 7200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_keys::saveR2SessionID(std::string("R2S-before"));
        session_keys::saveR2Duration(std::string("3600"));
        session_keys::saveR2TotalDuration(std::string("3600"));
        sim::R2GrantPlan plan;
        plan.duration = c.duration;
        // The 0 is only a filler when the row has no total: withTotalDuration is then false, which
        // tests a reply without the field and not one with a total of 0.
        plan.totalDuration = c.total.value_or(0);
        plan.withTotalDuration = c.total.has_value();
        world.r2().setPlan(plan);

        auto bean = grant("CMCC");
        EXPECT_EQ(bean->code, 100);
        EXPECT_EQ(bean->valid(), c.usable);
        EXPECT_EQ(bean->refusedGrant, !c.usable);
        if (c.usable) {
            EXPECT_EQ(QNSettingData::getR2SessionID(), world.r2().sessions().back().sessionId);
            EXPECT_EQ(QNSettingData::getR2DurationSeconds(), std::to_string(c.duration));
        } else {
            // The id, the duration and the total must all survive, so that no part of a refused
            // grant is mixed into the earlier session.
            EXPECT_EQ(QNSettingData::getR2SessionID(), "R2S-before");
            EXPECT_EQ(QNSettingData::getR2DurationSeconds(), "3600");
            EXPECT_EQ(QNSettingData::getR2TotalDurationSeconds(), "3600");
        }
    }
}
