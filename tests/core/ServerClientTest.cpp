#include <algorithm>

#include "core/QNConfigProtocol.h"
#include "core/QNHeartbeatProtocol.h"
#include "core/QNInitProtocol.h"
#include "core/QNLoginProtocol.h"
#include "core/QNPListProtocol.h"
#include "core/QNUploadToken.h"
#include "platform/device/DeviceInfo.h"
#include "platform/net/Http.h"
#include "platform/text/Url.h"
#include "sim/CryptoVectors.h"
#include "tests/core/ServerTestEnv.h"

namespace {

using platform::Json;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A route that echoes the decoded value of "v" and the "t" it received.
void addEchoRoute(sim::World& world) {
    world.maker().on("ics/echo", [](const sim::MakerRequest& r) {
        return sim::MakerReply::json(Json{{"code", 100}, {"v", r.value("v")}, {"t", r.value("t")}});
    });
}

}  // namespace

TEST_F(ServerTest, FreshInstallationRegistersAndSignsItsNextRequests) {
    // A token from before registration waits for a client id.
    QNUploadToken::UploadTokenWithToken(std::string("a1b2c3"));
    EXPECT_EQ(seen("/ics/pushToken"), 0u);

    auto driver = registerInstallation();
    ASSERT_EQ(world.makerData().registrations().size(), 1u);
    const int64_t cid = world.makerData().registrations().front();
    EXPECT_EQ(QNSettingData::getCID(), std::to_string(cid));
    auto installation = world.maker().installation(cid);
    ASSERT_TRUE(installation);
    EXPECT_EQ(QNSettingData::getPrivateKey(), installation->privateKeyPem);
    EXPECT_TRUE(QNSettingData::isPrivateKeyValid());
    EXPECT_EQ(QNSettingData::getInitFailTimes(), 0);
    EXPECT_EQ(QNSettingData::getUserProvince(), "浙江");
    EXPECT_EQ(QNSettingData::getUserCity(), "杭州市");
    EXPECT_TRUE(contains(events(), "ios_install_success"));

    // The registration itself goes out unsigned, over TLS, with its own AES checksum.
    auto install = world.requests().forPath("/ics/iosinstall");
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(install[0].peer, "apiTls");
    EXPECT_EQ(install[0].param("openUDID"), platform::DeviceInfo::current().openDeviceIdentifier());
    EXPECT_FALSE(install[0].param("cid"));

    // The push token follows the registration and is delivered.
    ASSERT_TRUE(pump([] { return QNSettingData::getPushTokenFlag(); }));
    EXPECT_EQ(world.makerData().pushTokens()[cid], "a1b2c3");

    // The next signed request verifies.
    ASSERT_TRUE(pump([&] { return seen("/ics/configSync") == 1; }));
    auto recorder = std::make_shared<ReplyRecorder>();
    auto config = std::make_shared<QNConfigProtocol>();
    config->setDelegate(recorder);
    config->startRequest(true);
    ASSERT_TRUE(pump([&] { return recorder->replies() == 1; }));
    EXPECT_EQ(recorder->lastCode(), 100) << recorder->finished.back()->responseString;
}

// A request made while the first registration is still on its way goes
// with the client id it brings: a sign-in sent without one would read the
// server's "unknown client" as a disabled user.
TEST_F(ServerTest, SignedRequestsWaitForTheRegistrationUnderWay) {
    world.addDemoAccount();
    world.maker().fault("ics/iosinstall", sim::Fault::delay(0.4));
    auto driver = QNInitClientInfo::init();
    ASSERT_TRUE(QNManager::registrationUnderWay());
    auto recorder = std::make_shared<ReplyRecorder>();
    auto signIn = std::make_shared<QNLoginProtocol>(std::string("13800138000"), std::string("123456"));
    signIn->setDelegate(recorder);
    signIn->startRequest(true);
    // Stopped while it waits: it never goes, and nothing answers.
    auto stopped = std::make_shared<QNConfigProtocol>();
    auto stoppedRecorder = std::make_shared<ReplyRecorder>();
    stopped->setDelegate(stoppedRecorder);
    stopped->startRequest(true);
    stopped->stopRequest();

    ASSERT_TRUE(pump([&] { return recorder->replies() == 1; }));
    ASSERT_FALSE(QNManager::registrationUnderWay());
    const std::string cid = QNSettingData::getCID();
    ASSERT_FALSE(cid.empty());
    auto sent = world.requests().forPath("/auth/login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("cid"), cid);
    EXPECT_EQ(recorder->lastCode(), 100) << recorder->finished.back()->responseString;
    pump([] { return false; }, 0.3);
    EXPECT_EQ(stoppedRecorder->replies(), 0u);
    EXPECT_EQ(seen("/ics/configSync"), 1u);  // the registration run's own

    // A registration that never answers holds a request no longer than its
    // own time-out.
    QNSettingData::setCID("");
    world.maker().fault("ics/iosinstall", sim::Fault::noAnswer(2));
    QNManager::initializeApplication();
    auto late = std::make_shared<QNConfigProtocol>();
    auto lateRecorder = std::make_shared<ReplyRecorder>();
    late->setDelegate(lateRecorder);
    late->startRequestWithTimeOutSeconds(5);
    ASSERT_TRUE(pump([&] { return seen("/ics/iosinstall") == 2; }));
    platform::MainLoop::main().advance(5);
    ASSERT_TRUE(pump([&] { return lateRecorder->replies() == 1; }));
    EXPECT_EQ(lateRecorder->lastCode(), sim::MakerServer::kCodeUnknownClient);
}

// A handler usually keeps its request. A request waiting for the client id
// keeps neither its handler nor what the handler holds (the screen, at
// launch): they go with their owner, and when the process quits under the
// registration the wait never ends and the request goes too.
TEST_F(ServerTest, ARequestThatNeverStopsWaitingLetsItsDelegateGo) {
    struct KeepsItsRequest : QNHTTPRequestDelegate {
        std::shared_ptr<QNConfigProtocol> request;
    };
    world.maker().fault("ics/iosinstall", sim::Fault::noAnswer(30));
    auto driver = QNInitClientInfo::init();
    ASSERT_TRUE(QNManager::registrationUnderWay());
    std::weak_ptr<KeepsItsRequest> handler;
    std::weak_ptr<QNConfigProtocol> request;
    {
        auto keeps = std::make_shared<KeepsItsRequest>();
        keeps->request = std::make_shared<QNConfigProtocol>();
        keeps->request->setDelegate(keeps);
        keeps->request->startRequest(true);
        handler = keeps;
        request = keeps->request;
    }
    EXPECT_TRUE(handler.expired()) << "the wait keeps no handler";
    EXPECT_FALSE(request.expired()) << "the wait keeps its request until it ends";

    // What quitting does to the wait: its timer goes with the loop and the
    // registration's waiters are dropped unrun.
    platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(clock_));
    QNManager::resetForTests();
    EXPECT_TRUE(request.expired());
}

TEST_F(ServerTest, StoredInstallationSkipsRegistrationUntilANewBuild) {
    registerInstallation();
    const std::string firstCid = QNSettingData::getCID();

    // Key, client id and province stored: the report arrives inside startInit.
    auto again = QNInitClientInfo::init();
    EXPECT_TRUE(again->isInitSuccess());
    EXPECT_EQ(seen("/ics/iosinstall"), 1u);
    EXPECT_EQ(seen("/iplookup/iplookup.php"), 1u);
    ASSERT_TRUE(pump([&] { return seen("/ics/configSync") == 2; }));

    runBuild("321");
    EXPECT_EQ(QNSettingData::getCID(), "");
    auto newBuild = registerInstallation();
    EXPECT_EQ(seen("/ics/iosinstall"), 2u);
    EXPECT_NE(QNSettingData::getCID(), firstCid);
    EXPECT_FALSE(QNSettingData::getPrivateKey().empty());
    EXPECT_EQ(world.requests().forPath("/ics/iosinstall").back().param("versionCode"), "321");
}

TEST_F(ServerTest, ValuesArriveIntactAndVerify) {
    registerInstallation();
    addEchoRoute(world);
    const std::string values[] = {
        "pass#word", "100%", "a&b=c", "1+1 2", "中国移动 CMCC-WEB", "[x]{y}<z>", "N/A;/?:@$,", "", "~!*'()-._",
    };
    for (const std::string& value : values) {
        auto recorder = std::make_shared<ReplyRecorder>();
        auto request = std::make_shared<QNInitProtocol>();
        request->setBaseUrlWithHostPath(QNHostKind::Api, "ics/echo");
        request->addParamValue("v", value);
        request->addParamValue("t", std::string("1"));  // the send's own time replaces it
        request->setDelegate(recorder);
        request->startRequest(true);
        ASSERT_TRUE(pump([&] { return recorder->replies() == 1; })) << value;
        ASSERT_EQ(recorder->finished.size(), 1u) << value;
        auto reply = platform::parseJson(recorder->finished[0]->responseString);
        ASSERT_TRUE(reply) << value;
        EXPECT_EQ(reply->value("code", 0), 100) << value << ": " << recorder->finished[0]->responseString;
        EXPECT_EQ(reply->value("v", "?"), value);
        EXPECT_NE(reply->value("t", "1"), "1");

        // The signed text is the sent pairs, in order, each followed by "&".
        const std::string url = recorder->finished[0]->url;
        const std::string query = url.substr(url.find('?') + 1);
        EXPECT_EQ(query.substr(0, query.rfind("&checksum=")) + "&", request->getQueryString());
    }
}

TEST_F(ServerTest, WithoutAKeyTheChecksumIsEmptyAndTheKeyMarkedInvalid) {
    auto request = std::make_shared<QNConfigProtocol>();
    EXPECT_FALSE(request->param("cid"));
    const std::string url = request->getFinalUrl();
    const std::string tail = "&checksum=";
    EXPECT_EQ(url.substr(url.size() - tail.size()), tail);
    EXPECT_EQ(url.find("&&"), std::string::npos);
    EXPECT_FALSE(QNSettingData::isPrivateKeyValid());

    // Sent all the same; the server's refusal is a reply like any other.
    auto recorder = std::make_shared<ReplyRecorder>();
    request->setDelegate(recorder);
    request->startRequest(true);
    ASSERT_TRUE(pump([&] { return recorder->replies() == 1; }));
    EXPECT_EQ(recorder->lastCode(), sim::MakerServer::kCodeUnknownClient);

    // An unsigned send has no checksum at all.
    auto plainRecorder = std::make_shared<ReplyRecorder>();
    auto plain = std::make_shared<QNConfigProtocol>();
    plain->setDelegate(plainRecorder);
    plain->startRequest(false);
    ASSERT_TRUE(pump([&] { return plainRecorder->replies() == 1; }));
    ASSERT_EQ(plainRecorder->finished.size(), 1u);
    EXPECT_EQ(plainRecorder->finished[0]->url.find("checksum"), std::string::npos);
    EXPECT_EQ(world.requests().forPath("/ics/configSync").back().param("checksum"), std::nullopt);
}

TEST_F(ServerTest, StopRequestMeansNoCallback) {
    auto recorder = std::make_shared<ReplyRecorder>();
    std::weak_ptr<ReplyRecorder> watch = recorder;

    auto idle = std::make_shared<QNConfigProtocol>();
    idle->stopRequest();  // never started: nothing happens

    world.maker().fault("ics/configSync", sim::Fault::delay(0.3));
    auto request = std::make_shared<QNConfigProtocol>();
    request->setDelegate(recorder);
    request->startRequest(true);
    // Stopped while the server holds its answer.
    ASSERT_TRUE(pump([&] { return seen("/ics/configSync") == 1; }));
    request->stopRequest();
    pump([] { return false; }, 0.8);  // the answer came and went meanwhile
    EXPECT_EQ(recorder->replies(), 0u);
    // The stopped request no longer keeps its delegate alive.
    recorder.reset();
    pump([&] { return watch.expired(); }, 2);
    EXPECT_TRUE(watch.expired());
}

TEST_F(ServerTest, PrimaryHostDownTheBackupAnswersOverTls) {
    registerInstallation();
    world.maker().fault("", sim::Fault::primaryDown());

    auto recorder = std::make_shared<ReplyRecorder>();
    auto request = std::make_shared<QNPListProtocol>();
    const auto primary = platform::Url::parse(request->baseUrl());
    ASSERT_TRUE(primary);
    // The caller's retry: move to the backup inside the failure callback.
    recorder->onFailed = [request](const std::shared_ptr<QNHTTPRequest>&) {
        request->changeHostToBak();
        request->startRequest(true);
    };
    request->setDelegate(recorder);
    request->startRequest(true);
    ASSERT_TRUE(pump([&] { return recorder->finished.size() == 1; }));
    EXPECT_EQ(recorder->failed.size(), 1u);

    const std::string backup = world.maker().backupAddress();
    EXPECT_EQ(request->baseUrl(), "https://" + backup + ":" + std::to_string(primary->port) + "/cs/plist");
    EXPECT_EQ(request->tlsHostName(), primary->host);
    auto products = platform::parseJson(recorder->finished[0]->responseString);
    ASSERT_TRUE(products && products->is_array()) << recorder->finished[0]->responseString;
    auto seenPlist = world.requests().forPath("/cs/plist");
    ASSERT_FALSE(seenPlist.empty());
    EXPECT_EQ(seenPlist.back().peer, "backupTls");

    // The synchronous send takes the same way.
    EXPECT_TRUE(request->startSyncRequest(true).has_value());
    EXPECT_EQ(recorder->finished.size(), 2u);

    // Nothing to move: an empty base address stays empty.
    auto empty = std::make_shared<QNInitProtocol>();
    empty->setBaseUrl("");
    empty->changeHostToBak();
    EXPECT_EQ(empty->baseUrl(), "");
}

TEST_F(ServerTest, SyncHeartbeatGivesTheBodyOnlyForStatus200) {
    registerInstallation();
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        bool body;
        bool failedCallback;
    };
    const Case cases[] = {
        {"answer", std::nullopt, true, false},
        {"status 503", sim::Fault::statusReply(503, "busy"), false, false},
        {"down", sim::Fault::primaryDown(), false, true},
    };
    for (const Case& c : cases) {
        world.maker().clearFaults();
        if (c.fault) world.maker().fault("ics/heartbeat", *c.fault);
        auto recorder = std::make_shared<ReplyRecorder>();
        auto heartbeat = std::make_shared<QNHeartbeatProtocol>(std::string("no-such-session"));
        heartbeat->setDelegate(recorder);
        std::optional<std::string> body = heartbeat->startSyncRequest(true);
        EXPECT_EQ(body.has_value(), c.body) << c.what;
        EXPECT_EQ(recorder->failed.size(), c.failedCallback ? 1u : 0u) << c.what;
        EXPECT_EQ(recorder->replies(), 1u) << c.what;
    }
}

TEST_F(ServerTest, RegistrationFailuresCountAndARetryRunReports) {
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        bool event;
        int failTimes;
    };
    const Case cases[] = {
        {"host down", [&] { world.maker().fault("ics/iosinstall", sim::Fault::primaryDown()); }, true, 1},
        {"reply not deciphered", [&] { world.makerData().setRefuseRegistration(true); }, false, 0},
        {"not JSON", [&] { world.maker().fault("ics/iosinstall", sim::Fault::notJson()); }, false, 0},
    };
    for (const Case& c : cases) {
        QNSettingData::clearInitFailTimes();
        platform::Analytics::shared().clearForTests();
        c.breakIt();
        auto driver = QNInitClientInfo::init();
        ASSERT_TRUE(pump([&] { return contains(events(), "ios_install_fail"); })) << c.what;
        EXPECT_FALSE(driver->isInitSuccess()) << c.what;
        EXPECT_EQ(contains(events(), "ios_monitor_init_application_fail"), c.event) << c.what;
        EXPECT_EQ(QNSettingData::getInitFailTimes(), c.failTimes) << c.what;
        EXPECT_EQ(QNSettingData::getCID(), "") << c.what;

        // Mended, the next run of the same driver registers and says so.
        world.maker().clearFaults();
        world.makerData().setRefuseRegistration(false);
        driver->startInit();
        ASSERT_TRUE(pump([&] { return driver->isInitSuccess(); })) << c.what;
        EXPECT_NE(QNSettingData::getCID(), "") << c.what;
        EXPECT_EQ(QNSettingData::getInitFailTimes(), 0) << c.what;
        QNSettingData::setCID("");  // register afresh in the next case
        pump([&] { return seen("/ics/configSync") == seen("/ics/iosinstall"); }, 3);
    }
}

TEST_F(ServerTest, ConfigurationIsKeptOnlyWhenUsable) {
    registerInstallation();
    QNManager::initClientConfig();
    ASSERT_TRUE(pump([] { return QNSettingData::getClientConfig().contains("ios.default.fee.duration"); }));
    // The registration asked for the configuration too: both requests are
    // seen and answered before the first case counts its own, or a late one
    // would be taken for it.
    ASSERT_TRUE(pump([&] { return seen("/ics/configSync") >= 2; }));
    pump([] { return false; }, 0.2);
    struct Case {
        const char* what;
        std::string body;
        std::string feeDuration;  // as stored afterwards
    };
    const Case cases[] = {
        {"error code", R"({"code":205,"codeDesc":"busy"})", "90"},
        {"empty object", "{}", "90"},
        {"array", R"([{"ios.default.fee.duration":"10"}])", "90"},
        {"not JSON", "<html></html>", "90"},
        {"no code", R"({"ios.default.fee.duration":"60"})", "60"},
        {"code 100", R"({"code":100,"ios.default.fee.duration":"45"})", "45"},
        // Anyone on the hotspot can answer the plain-HTTP host: a reply
        // nested this deep would overflow the stack when stored.
        {"nested 100,000 levels deep",
         R"({"code":100,"ios.default.fee.duration":"30","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "45"},
    };
    for (const Case& c : cases) {
        world.maker().fault("ics/configSync", sim::Fault::statusReply(200, c.body, "application/json"));
        size_t before = seen("/ics/configSync");
        QNManager::initClientConfig();
        ASSERT_TRUE(pump([&] { return seen("/ics/configSync") >= before + 1; })) << c.what;
        pump([] { return false; }, 0.2);
        Json stored = QNSettingData::getClientConfig();
        ASSERT_TRUE(stored.is_object()) << c.what;
        EXPECT_EQ(stored.value("ios.default.fee.duration", ""), c.feeDuration) << c.what;
    }
}

TEST_F(ServerTest, PushTokenCountsAsDeliveredOnlyWhenTheServerTookIt) {
    registerInstallation();
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        bool delivered;
    };
    const Case cases[] = {
        {"refused", sim::Fault::statusReply(200, R"({"code":203})", "application/json"), false},
        {"status 500", sim::Fault::statusReply(500, R"({"code":100})", "application/json"), false},
        {"no code", sim::Fault::statusReply(200, "OK", "text/plain"), true},
        {"accepted", std::nullopt, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        world.maker().clearFaults();
        if (c.fault) world.maker().fault("ics/pushToken", *c.fault);
        size_t before = seen("/ics/pushToken");
        QNUploadToken::UploadTokenWithToken("tok" + std::to_string(n++));
        ASSERT_TRUE(pump([&] { return seen("/ics/pushToken") == before + 1; })) << c.what;
        pump([] { return false; }, 0.2);
        EXPECT_EQ(QNSettingData::getPushTokenFlag(), c.delivered) << c.what;
    }
    // Delivered once, the same token is not sent again.
    size_t before = seen("/ics/pushToken");
    QNUploadToken::UploadTokenWithToken("tok3");
    pump([] { return false; }, 0.2);
    EXPECT_EQ(seen("/ics/pushToken"), before);
}

TEST_F(ServerTest, RegistrationReplyNeedsAKeyAndAPositiveClientId) {
    std::string body;  // the deciphered reply the server sends next
    world.maker().on(
        "ics/iosinstall",
        [&body](const sim::MakerRequest& r) {
            std::string password = r.value("openUDID") + sim::serverLocalKey(r.value("versionCode"));
            return sim::MakerReply::text(sim::aesEncipher(body, password).value_or(""), "text/plain");
        },
        sim::RouteOptions{false});
    struct Case {
        const char* body;
        bool success;
        std::string cid;
    };
    const Case cases[] = {
        {R"({"code":100,"cid":0,"key":"k0"})", false, ""},
        {R"({"code":100,"cid":-3,"key":"k0"})", false, ""},
        {R"({"code":100,"cid":12})", false, ""},
        {R"({"cid":"5","key":"k5"})", true, "5"},
    };
    for (const Case& c : cases) {
        body = c.body;
        platform::Analytics::shared().clearForTests();
        auto driver = QNInitClientInfo::init();
        ASSERT_TRUE(pump([&] {
            return contains(events(), "ios_install_fail") || contains(events(), "ios_install_success");
        })) << c.body;
        EXPECT_EQ(driver->isInitSuccess(), c.success) << c.body;
        EXPECT_EQ(QNSettingData::getCID(), c.cid) << c.body;
        EXPECT_FALSE(contains(events(), "ios_monitor_init_application_fail")) << c.body;
        EXPECT_EQ(QNSettingData::getInitFailTimes(), 0) << c.body;
        pump([&] { return seen("/ics/configSync") == seen("/ics/iosinstall"); }, 3);
    }
    EXPECT_EQ(QNSettingData::getPrivateKey(), "k5");
}

TEST_F(ServerTest, LocationReplyWithoutACharsetIsReadAsUtf8) {
    // The start-up lookup reads the province as the other lookup does: JSON
    // is UTF-8 whatever the reply leaves unsaid.
    const std::string reply = R"({"ret":1,"province":"浙江","city":"杭州"})";
    for (const char* type : {"application/json", "text/html", "application/json; charset=utf-8"}) {
        QNSettingData::setUserProvince(std::string());
        world.ipLocation().fault(sim::IpLocationService::kPath, sim::Fault::statusReply(200, reply, type));
        QNManager::sharedInstance()->beginRun({});
        QNManager::initLocationWithNet();
        ASSERT_TRUE(pump([] { return !QNSettingData::getUserProvince().empty(); })) << type;
        EXPECT_EQ(QNSettingData::getUserProvince(), "浙江") << type;
        EXPECT_EQ(QNSettingData::getUserCity(), "杭州市") << type;
    }
}
