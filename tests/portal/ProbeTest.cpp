/*
 * Checks how the client decides whether the network is open or held by a portal. A probe asks for
 * the public site's icon over HTTP and, when that gives nothing usable, over a raw socket. Its
 * answer is a text: "0" for online, a number for a failure, otherwise the portal's address or
 * page. The tests take this from both ends: whole probes over canned replies, a raw loopback site
 * and the simulated world, then the reply reader and the answer reader alone. Between them they
 * cover the operation that runs a probe on a queue and the reachability flags.
 */
#include <atomic>
#include <functional>
#include <memory>

#include "core/QNCommon.h"
#include "platform/loop/OperationQueue.h"
#include "platform/store/FileUtil.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "portal/Reachability.h"
#include "sim/World.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/portal/CannedProbe.h"
#include "tests/portal/RawSite.h"
#include "tests/core/LogFile.h"

namespace {

// Used as a redirect target and expected back character for character, query included. A probe
// that followed the redirect instead of reporting it would fail these tests.
constexpr const char* kPortal = "http://211.136.1.1:8080/portal?wlanacname=1037.0571.571.00&wlanuserip=10.2.3.4";

class Probe : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Points the probe at the loopback site in place of the configured one. The load hands
        // back a value when it fails, so an empty result is the good case; going on after a
        // failure would test the wrong address.
        ASSERT_FALSE(platform::AppConfig::loadWithOverlay({{"services", {{"probeSites", {site.base()}}}}}).has_value());
    }

    RawSite site;
};

class CannedProbeTest : public CoreTest {
protected:
    CannedProbe probe;
};

}  // namespace

// The HTTP fetch first, the raw socket only when that gave nothing usable:
// the decisions over canned replies.
TEST_F(CannedProbeTest, OutcomesByWhatTheSiteAnswers) {
    const std::string page = "<html><body>请登录 China Mobile</body></html>";
    using C = CannedProbe;
    // One answer for each transport and the text the whole probe must give. socketUsed tells
    // whether the second fetch may happen at all, so a needless fallback fails even when the text
    // is right.
    struct Case {
        const char* what;
        C::Answer http;
        C::Answer socket;
        std::string expected;
        bool socketUsed;
    };
    // Only a 200 with a body or a 302 with a target settles the matter over HTTP. The icon's type
    // must match exactly: with a charset added, the body "ICO" comes back as a page. A 301, a 307,
    // a 404, an empty page or a bare 302 goes on to the socket, whose own failure then ends as
    // "1". The socket page keeps all that follows the first blank line, later line breaks
    // included.
    const Case cases[] = {
        {"icon", C::icon(), C::nothing(), "0", false},
        {"icon type with a parameter", C::reply(200, {{"Content-Type", "image/x-icon; charset=utf-8"}}, "ICO"),
         C::nothing(), "ICO", false},
        {"portal page", C::reply(200, {{"Content-Type", "text/html; charset=utf-8"}}, page), C::nothing(), page,
         false},
        {"empty page", C::reply(200, {{"Content-Type", "text/html"}}), C::reply(302, {{"Location", kPortal}}), kPortal,
         true},
        {"absolute redirect kept as sent", C::reply(302, {{"Location", kPortal}}), C::nothing(), kPortal, false},
        {"relative redirect", C::reply(302, {{"Location", "/portal/login?ac=1&x=%2F"}}), C::nothing(),
         "/portal/login?ac=1&x=%2F", false},
        {"redirect without a target", C::reply(302), C::reply(302, {{"Location", kPortal}}), kPortal, true},
        {"301 falls back", C::reply(301, {{"Location", "http://elsewhere/"}}), C::icon(), "0", true},
        {"307 falls back", C::reply(307, {{"Location", "http://elsewhere/"}}), C::reply(404), "1", true},
        {"404 then silence", C::reply(404), C::nothing(), "1", true},
        {"HTTP dropped, socket redirect", C::nothing(), C::reply(302, {{"Location", kPortal}}), kPortal, true},
        {"socket page", C::nothing(),
         C::bytes("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>portal</html>\r\nend\r\n"),
         "<html>portal</html>\r\nend\r\n", true},
        {"socket header names are exact", C::nothing(),
         C::bytes("HTTP/1.1 302 Found\r\nlocation: " + std::string(kPortal) + "\r\n\r\n"), "1", true},
        {"nothing answers", C::nothing(), C::nothing(), "1", true},
    };
    const std::vector<std::string> icon = {QNHTTPUtil::publicSiteIconUrl()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.answer(c.http, c.socket);
        EXPECT_EQ(QNCMCCProtocol::isNetworkAuthentication(probe.transport()), c.expected);
        // Exactly one HTTP request in every case: a failed fetch is not retried, and nothing asked
        // in an earlier case may still be in the list.
        EXPECT_EQ(probe.httpAsked, icon);
        EXPECT_EQ(probe.socketAsked, c.socketUsed ? icon : std::vector<std::string>{});
    }
}

TEST_F(Probe, SocketFetchSendsTheAbsoluteFormRequest) {
    // Closing the connection without a reply makes the HTTP fetch fail, which is what sends the
    // probe on to the socket.
    site.answerHttp(RawSite::close());
    site.answerSocket(RawSite::http(302, {{"Location", kPortal}}));
    EXPECT_EQ(QNCMCCProtocol::isNetworkAuthentication(), kPortal);
    std::vector<std::string> heads = site.heads();
    // The failed HTTP request is recorded too, so the socket's request is the second head. The
    // assertion also guards the index used below.
    ASSERT_EQ(heads.size(), 2u);
    const std::string expected = "GET " + site.base() +
                                 "/favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)\r\n"
                                 "Connection: keepalive\r\n\r\n";
    // Compared byte for byte: the whole address stands on the request line, Host has no port, and
    // the Connection value is spelled as one word. Any change to the request text shows here.
    EXPECT_EQ(heads[1], expected);
    std::string log = writtenLog();
    EXPECT_NE(log.find("[QNCMCCProtocol][initNetworkRequestBD] error["), std::string::npos);
    EXPECT_NE(log.find("[QNSocketUtil]send data success"), std::string::npos);
}

TEST_F(Probe, AgainstTheWorld) {
    sim::World world;
    std::string error;
    ASSERT_TRUE(world.start(&error)) << error;
    ASSERT_TRUE(world.install(&error)) << error;
    world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4", kPortal, false});
    const std::string page = "<html><body>CMCC portal</body></html>";

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string http;    // the whole probe
        std::string socket;  // the socket fetch alone
    };
    // The order matters, because each step changes the same world and the next one builds on it:
    // the two portal replies need the device still joined to CMCC from the second case. The
    // columns differ only on failure, where the socket fetch alone says "-1" and the whole probe
    // turns that into "1".
    const Case cases[] = {
        {"home network", [&] { world.joinNetwork(sim::WifiEnvironment::kHomeSsid); }, "0", "0"},
        {"held by the portal", [&] { world.joinNetwork("CMCC"); }, kPortal, kPortal},
        {"portal answers with its page",
         [&] { world.probe().portalReply("CMCC", sim::Fault::statusReply(200, page, "text/html; charset=utf-8")); },
         page, page},
        {"portal answers 404", [&] { world.probe().portalReply("CMCC", sim::Fault::statusReply(404, "no")); }, "1",
         "-1"},
        {"let through", [&] { world.letThrough("CMCC", true); }, "0", "0"},
        {"no network", [&] { world.leaveNetwork(); }, "1", "-1"},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(QNCMCCProtocol::isNetworkAuthentication(), c.http) << c.what;
        EXPECT_EQ(QNCMCCProtocol::initNetworkRequestBDBySocket(), c.socket) << c.what;
    }
    world.stop();
}

TEST_F(Probe, OperationCallsExactlyOneCallbackOnce) {
    platform::OperationQueue queue("probe-test");
    site.answerHttp(RawSite::http(302, {{"Location", kPortal}}));

    // Filled in by the callbacks, which may run on the queue's thread: the counters are atomic,
    // and the mutex guards the text. The operation's handlers refer to this object, so it has to
    // outlive their last call.
    struct Calls {
        std::atomic<int> executing{0}, completed{0}, failed{0};
        std::mutex mu;
        std::optional<std::string> result;
    };
    auto watch = [](const std::shared_ptr<QNCheckNetworkAuthenticationOperation>& op, Calls& calls) {
        // The order of the three handlers is finish, fail, executing. They share one signature, so
        // swapping two of them would still compile.
        op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
            [&calls](const std::optional<std::string>& r) {
                std::lock_guard<std::mutex> lock(calls.mu);
                calls.result = r;
                ++calls.completed;
            },
            [&calls](const std::optional<std::string>& r) {
                std::lock_guard<std::mutex> lock(calls.mu);
                calls.result = r;
                ++calls.failed;
            },
            [&calls](const std::optional<std::string>& r) {
                EXPECT_FALSE(r.has_value());
                ++calls.executing;
            });
    };

    // A probe that runs to its end.
    Calls done;
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(0);
    watch(op, done);
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.executing, 1);
    EXPECT_EQ(done.completed, 1);
    EXPECT_EQ(done.failed, 0);
    EXPECT_EQ(done.result, kPortal);
    // The handlers are dropped once the operation has run. That releases what they captured and is
    // why a second run cannot report again.
    EXPECT_FALSE(op->completionHandler());
    EXPECT_FALSE(op->executingHandler());
    op->main();  // run again: nothing left to call
    EXPECT_EQ(done.completed, 1);

    // No probe for other network types.
    site.clear();
    // Type 2 still completes, but without a value, so a caller must tell "no probe made" from an
    // answer text.
    Calls other;
    auto none = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    none->setNetworkType(2);
    watch(none, other);
    queue.addOperation(none);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(other.completed, 1);
    EXPECT_EQ(other.result, std::nullopt);
    EXPECT_TRUE(site.heads().empty());

    // Cancelled before its body starts: the fail callback alone, no request.
    Calls early;
    auto cancelled = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    watch(cancelled, early);
    cancelled->cancel();
    // Called directly, not through the queue, so the body surely runs on an operation that is
    // already cancelled.
    cancelled->main();
    // The executing callback comes even for a cancelled operation, so it is no sign that a request
    // went out.
    EXPECT_EQ(early.executing, 1);
    EXPECT_EQ(early.failed, 1);
    EXPECT_EQ(early.completed, 0);
    EXPECT_EQ(early.result, std::nullopt);
    EXPECT_TRUE(site.heads().empty());

    // Cancelled while the probe runs: the fail callback gets its result.
    Calls late;
    auto racing = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    watch(racing, late);
    // Cancelling from the site's request handler places the cancel after the probe has sent its
    // request and before it has its answer, with no timing to rely on.
    site.onRequest([racing](const std::string&) { racing->cancel(); });
    queue.addOperation(racing);
    queue.waitUntilAllOperationsAreFinished();
    // The handler holds a shared pointer to the operation, and the site outlives this test body.
    // Clearing it lets the operation go before the local counters it refers to.
    site.onRequest(nullptr);
    EXPECT_EQ(late.failed, 1);
    EXPECT_EQ(late.completed, 0);
    EXPECT_EQ(late.result, kPortal);
}

TEST_F(Probe, WifiReachabilityOfThePublicSite) {
    struct Case {
        bool reachable, viaWifi, viaCellular, connected;
        int type;
    };
    // Type 0 stands for cellular and for no connection alike, so the type means something only
    // together with connectedToNetWork().
    const Case cases[] = {
        {true, true, false, true, 2},
        {true, false, true, true, 0},
        {false, false, false, false, 0},
    };
    // One object serves all the cases, so an answer held over from an earlier state would fail the
    // next one.
    Reachability reachability;
    for (const Case& c : cases) {
        platform::WifiState s;
        s.reachable = c.reachable;
        s.viaWifi = c.viaWifi;
        s.viaCellular = c.viaCellular;
        platform::NetworkEnvironment::shared().setState(s);
        EXPECT_EQ(reachability.connectedToNetWork(), c.connected);
        EXPECT_EQ(reachability.checkNetworktype(), c.type);
    }
}

// The decision alone, over what a reply says; no socket is opened.
TEST(ProbeReader, OneOutcomePerReply) {
    using portal::ProbeError;
    using portal::ProbeOutcome;
    using Text = std::optional<std::string>;
    struct Case {
        const char* what;
        portal::ProbeReply reply;
        ProbeOutcome outcome;
        ProbeError error;
        std::string result;
    };
    // Each reply lists status, content type, redirect address and body. A 302 is judged by its
    // address even when it has the icon's type, and the address stays as sent, space included. The
    // icon's type with a 404 has an error of its own, apart from other unexpected statuses. Every
    // error reads "-1", so only the error value tells them apart.
    const Case cases[] = {
        {"the icon", {200, Text("image/x-icon"), std::nullopt, Text("\1")}, ProbeOutcome::Online, ProbeError::None, "0"},
        {"the icon's type with a charset is a page", {200, Text("image/x-icon; charset=utf-8"), std::nullopt, Text("<p>")},
         ProbeOutcome::PortalPage, ProbeError::None, "<p>"},
        {"a portal page in its place", {200, Text("text/html"), std::nullopt, Text("<html>portal</html>")},
         ProbeOutcome::PortalPage, ProbeError::None, "<html>portal</html>"},
        {"an empty page", {200, Text("text/html"), std::nullopt, Text("")}, ProbeOutcome::Error, ProbeError::EmptyPage,
         "-1"},
        {"a redirect, relative and as sent", {302, std::nullopt, Text("/portal?a=1&b= 2"), Text("")},
         ProbeOutcome::PortalAddress, ProbeError::None, "/portal?a=1&b= 2"},
        {"a redirect with the icon's type", {302, Text("image/x-icon"), Text(kPortal), std::nullopt},
         ProbeOutcome::PortalAddress, ProbeError::None, kPortal},
        {"a redirect without an address", {302, Text("text/html"), Text(""), Text("moved")}, ProbeOutcome::Error,
         ProbeError::NoLocation, "-1"},
        {"the icon with another status", {404, Text("image/x-icon"), std::nullopt, Text("")}, ProbeOutcome::Error,
         ProbeError::IconStatus, "-1"},
        {"a 301 is no redirect here", {301, std::nullopt, Text(kPortal), Text("")}, ProbeOutcome::Error,
         ProbeError::UnexpectedStatus, "-1"},
    };
    for (const Case& c : cases) {
        const portal::ProbeReading reading = portal::readProbeReply(c.reply);
        EXPECT_EQ(reading.outcome, c.outcome) << c.what;
        EXPECT_EQ(reading.error, c.error) << c.what;
        EXPECT_EQ(reading.result(), c.result) << c.what;
    }
    // A raw reply's header names count only as the portal wrote them.
    const platform::Json raw = {{"responseStatusCode", "302"}, {"location", kPortal}};
    std::optional<portal::ProbeReply> reply = portal::ProbeReply::fromSocket(raw);
    ASSERT_TRUE(reply);
    EXPECT_EQ(portal::readProbeReply(*reply).error, ProbeError::NoLocation);
    // Without a status there is no reply to judge, so the result is empty even though an address
    // is present.
    EXPECT_FALSE(portal::ProbeReply::fromSocket(platform::Json{{"Location", kPortal}}));
}

// The engines' answer text, read once: "0", the three failures by number,
// and anything else an address or page, however much it looks like a number.
TEST(ProbeAnswer, ReadsTheEnginesTextOnce) {
    using portal::ProbeFailure;
    struct Case {
        std::string text;
        bool online;
        std::optional<ProbeFailure> failure;
        size_t failureIndex;
    };
    // The index is the number less one, so "3" gives 2. It is 0 for "1" and also when nothing
    // failed, so isFailure() must be asked first. The whole text has to match: "30" and "-1" count
    // as addresses.
    const Case cases[] = {
        {"0", true, std::nullopt, 0},
        {"1", false, ProbeFailure::NoReply, 0},
        {"2", false, ProbeFailure::IconStatus, 1},
        {"3", false, ProbeFailure::ForeignPortal, 2},
        {"30", false, std::nullopt, 0},
        {"-1", false, std::nullopt, 0},
        {kPortal, false, std::nullopt, 0},
        {"<html>portal</html>", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const portal::ProbeAnswer answer = portal::ProbeAnswer::read(c.text);
        EXPECT_EQ(answer.online, c.online);
        EXPECT_EQ(answer.failure, c.failure);
        EXPECT_EQ(answer.isFailure(), c.failure.has_value());
        EXPECT_EQ(answer.failureIndex(), c.failureIndex);
        // The address is filled only when the text is neither "0" nor a failure, while text()
        // gives back the original in every case.
        EXPECT_EQ(answer.address, c.online || c.failure ? "" : c.text);
        EXPECT_EQ(answer.text(), c.text);
    }
}
