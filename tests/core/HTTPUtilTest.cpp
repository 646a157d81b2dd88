/*
 * Runs the QNHTTPUtil helpers against servers inside the test process and checks both what they
 * report and what they put on the wire. The Portal gives fixed answers and echoes posted forms, a
 * RawSite serves where the exact request text or a dropped connection matters, and a TLS server
 * covers certificates. The fixture makes a new Portal for each test. The cookie jar and the extra
 * CA file are shared by the process, so tests set them before the calls that depend on them.
 */
#include "core/QNHTTPUtil.h"
#include "platform/net/CookieJar.h"
#include "platform/text/Url.h"
#include "sim/CertAuthority.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/platform/TestServer.h"
#include "tests/portal/RawSite.h"

namespace {

// The agent expected from form posts of network types 2 and 3, and the one handed to helpers that
// take an agent from their caller.
constexpr const char* kDesktop = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

// A portal that redirects "/a" to "/b", fails on "/boom", and tells back the
// form, User-Agent and Cookie of a post to "/form".
class Portal {
public:
    // Sets up the routes and then starts the server. The outcome is kept in started because a
    // GoogleTest ASSERT cannot be used in a constructor; SetUp checks it.
    Portal() {
        auto& s = server.server();
        // The redirect has a body of its own, so a test can tell a redirect that was reported
        // ("moved") from one that was followed ("B page").
        s.Get("/a", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/b");
            res.set_content("moved", "text/plain");
        });
        s.Get("/b", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("B page", "text/html; charset=utf-8");
        });
        s.Get("/boom", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        // A successful status other than 200, with no body.
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"province":"浙江","city":"杭州"})", "application/json");
        });
        // The byte 0xE3 is "ã" in ISO-8859-1, but followed by "o" it is not valid UTF-8, so the
        // city comes out right only if the text is converted.
        s.Get("/json-latin1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"city\":\"S\xE3o Paulo\"}", "application/json; charset=iso-8859-1");
        });
        // Makes a handler that answers with what it received, plus a hop name telling which URL
        // answered. Hop and status are captured by value because the handlers run after this
        // constructor has returned.
        auto echo = [](const char* hop, int status) {
            return [hop, status](const httplib::Request& req, httplib::Response& res) {
                platform::Json seen = {{"hop", hop},
                                       {"ua", req.get_header_value("User-Agent")},
                                       {"cookie", req.get_header_value("Cookie")},
                                       {"body", req.body}};
                res.status = status;
                // Sends the client on to "/echo", whose answer then shows the agent and cookie of
                // the second request.
                if (status == 302) res.set_header("Location", "/echo");
                res.set_content(platform::dumpJson(seen), "application/json");
            };
        };
        s.Post("/form", echo("form", 302));
        s.Get("/echo", echo("echo", 200));
        started = server.start();
    }
    std::string url(const std::string& path) const { return server.url(path); }

    TestServer server;
    bool started = false;
};

class HTTPUtil : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_TRUE(portal.started);
    }

    Portal portal;
};

}  // namespace

// A completed exchange is no error, whatever its status: 302 and 500 both come back with their
// codes. Just the dropped connection sets error.
TEST_F(HTTPUtil, CompletedExchangesWhateverTheirStatus) {
    QNHTTPResult moved = QNHTTPUtil::requestFromUrl(portal.url("/a"));
    // The message is read only if the check fails, so the empty error of a good result is not
    // dereferenced.
    EXPECT_FALSE(moved.hasError()) << moved.error->message;
    EXPECT_EQ(moved.responseStatusCode, "302");
    EXPECT_EQ(moved.header("location"), "/b");
    EXPECT_EQ(moved.responseString, "moved");

    // The same address as above, but this helper follows the redirect and reports the final page.
    QNHTTPResult followed = QNHTTPUtil::requestFromUrlChinaNet(portal.url("/a"));
    EXPECT_EQ(followed.responseStatusCode, "200");
    EXPECT_EQ(followed.responseString, "B page");

    QNHTTPResult broken = QNHTTPUtil::requestFromUrl(portal.url("/boom"));
    EXPECT_FALSE(broken.hasError()) << broken.error->message;
    EXPECT_EQ(broken.statusCode(), 500);

    RawSite closed;
    closed.answerHttp(RawSite::close());
    QNHTTPResult failed = QNHTTPUtil::requestFromUrl(closed.base() + "/");
    ASSERT_TRUE(failed.hasError());
    // With no reply there is neither status, body nor headers, so callers must look at hasError
    // before using them.
    EXPECT_FALSE(failed.responseStatusCode || failed.responseString || failed.responseHeaders);

    // The logout helper hands back the body alone: status and headers stay empty even though the
    // page arrived.
    QNHTTPResult logout = QNHTTPUtil::logoutChinaNetRequestWithUrl(portal.url("/b"));
    EXPECT_EQ(logout.responseString, "B page");
    EXPECT_FALSE(logout.error || logout.responseStatusCode || logout.responseHeaders);
}

// The network type picks the agent, whether redirects are followed and whether the shared cookies
// go along. Type 2 alone stays on the redirect and sends no cookie, and types 2 and 3 use the
// desktop agent. The values 0, 6 and -1 must behave like type 1.
TEST_F(HTTPUtil, FormPostsByNetworkType) {
    platform::CookieJar::shared()->setFromHeader(portal.url("/"), "sid=abc");
    // The password holds a blank and an ampersand to test the encoding: "p q&r" must be sent as
    // "p+q%26r", or the ampersand would start another field.
    const platform::Json form = {{"action", portal.url("/form")}, {"USER", "138"}, {"PWD", "p q&r"}};
    struct Case {
        int netType;
        const char* agent;
        bool followed;
        bool sharedCookies;
    };
    const Case cases[] = {
        {1, "G3WLAN", true, true}, {2, kDesktop, false, false}, {3, kDesktop, true, true},
        {4, "G3WLAN", true, true}, {5, "G3WLAN", true, true},   {0, "G3WLAN", true, true},
        {6, "G3WLAN", true, true}, {-1, "G3WLAN", true, true},
    };
    for (const Case& c : cases) {
        QNHTTPResult r = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(portal.url("/form"), form, std::nullopt,
                                                                               c.netType);
        ASSERT_FALSE(r.hasError()) << c.netType;
        std::optional<platform::Json> seen = platform::parseJson(r.responseString.value_or(""));
        ASSERT_TRUE(seen) << c.netType;
        // The hop tells the two paths apart: "form" is the redirect's own body, "echo" the page
        // behind it.
        EXPECT_EQ((*seen)["hop"], c.followed ? "echo" : "form") << c.netType;
        EXPECT_EQ((*seen)["ua"], c.agent) << c.netType;
        EXPECT_EQ((*seen)["cookie"], c.sharedCookies ? "sid=abc" : "") << c.netType;
        // The form's target is never a field.
        if (!c.followed) {
            // Checked just for the unfollowed post, because a followed redirect arrives at "/echo"
            // as a GET without the form.
            EXPECT_EQ((*seen)["body"], "PWD=p+q%26r&USER=138") << c.netType;
        }
    }
}

// Compares the raw request text, so header spelling, line ends and the place where the body starts
// count too. The jar holds a cookie from the outset, which makes it visible when a helper sends it
// uninvited.
TEST_F(HTTPUtil, HeadersAsEachHelperSendsThem) {
    RawSite site;
    site.answerHttp(RawSite::http(200, {}, "ok"));
    platform::CookieJar::shared()->setFromHeader(site.base() + "/", "sid=abc");
    const std::string url = site.base() + "/p";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // No cookie and an empty cookie are different requests: the first has no Cookie line, the
    // second an empty one, and neither takes "sid=abc" from the jar. In the login post "a=1" must
    // come right after the blank line, which shows that the action entry was dropped from the
    // body.
    const Case cases[] = {
        {"no cookie given", [&] { QNHTTPUtil::requestSynWithUrlCookieUserAgent(url, std::nullopt, "G3WLAN"); },
         {"User-Agent: G3WLAN\r\n"}, {"Cookie:"}},
        {"empty cookie given", [&] { QNHTTPUtil::requestSynWithUrlCookieUserAgent(url, "", kDesktop); },
         {"\r\nCookie:\r\n", std::string("User-Agent: ") + kDesktop}, {"sid=abc"}},
        {"login post with its cookie",
         [&] { QNHTTPUtil::requestForLoginByFormWithFormFieldsCookie(url, {{"action", url}, {"a", "1"}}, "k=v"); },
         {"POST /p ", "User-Agent: G3WLAN\r\n", "Cookie: k=v\r\n", "\r\n\r\na=1"}, {"action="}},
        {"WISPr login post",
         [&] { QNHTTPUtil::requestLoginByFormChinaNetUserAgentWithUsernameWithPassword(url, kDesktop, "u@x", "pw"); },
         {"FNAME=0", "Username=u%40x", "Password=pw", "button=Login",
          "OriginatingServer=" + platform::formEncodeComponent(
                                     platform::AppConfig::get().string("services.originatingServer"))},
         {}},
        {"China Telecom logout", [&] { QNHTTPUtil::logoutChinaNetRequestWithUrl(url); },
         {"User-Agent: CDMA+WLAN\r\n", "Cookie: sid=abc"}, {}},
        {"the client's own agent", [&] { QNHTTPUtil::requestFromUrl(url); },
         {"User-Agent: " + QNHTTPUtil::clientUserAgent() + "\r\n"}, {}},
    };
    for (const Case& c : cases) {
        // Forgets the earlier calls, so the single request expected below is this row's.
        site.clear();
        c.call();
        std::vector<std::string> heads = site.heads();
        ASSERT_EQ(heads.size(), 1u) << c.what;
        for (const std::string& p : c.present) EXPECT_NE(heads[0].find(p), std::string::npos) << c.what << ": " << p;
        for (const std::string& a : c.absent) EXPECT_EQ(heads[0].find(a), std::string::npos) << c.what << ": " << a;
    }
}

// The helper returns a body for status 200 alone, but the delegate hears of each exchange that
// completed, whatever its status. The address "/a" redirects, and the final page and its 200 are
// what count.
TEST_F(HTTPUtil, SyncRequestBodyOnlyFor200AndDelegateHearsOfIt) {
    struct Recorder : QNHTTPRequestDelegate {
        void requestFinished(const std::shared_ptr<QNHTTPRequest>& r) override { finished.push_back(r); }
        void requestFailed(const std::shared_ptr<QNHTTPRequest>& r) override { failed.push_back(r); }
        std::vector<std::shared_ptr<QNHTTPRequest>> finished, failed;
    };
    auto delegate = std::make_shared<Recorder>();
    platform::MainLoop::main().bindToCurrentThread();

    EXPECT_EQ(QNHTTPUtil::requestSyncWithURLStringDelegateUserInfo(portal.url("/a"), delegate, {{"RequestType", "7"}}),
              "B page");
    // Read right after the call with no pumping of the loop, so the delegate must have been told
    // before the helper returned.
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(delegate->finished[0]->userInfo["RequestType"], "7");
    EXPECT_EQ(delegate->finished[0]->responseStatusCode, 200);

    // Both 204 and 500 return nothing and still count as finished, which brings the total to
    // three.
    EXPECT_EQ(QNHTTPUtil::requestSyncWithURLStringDelegateUserInfo(portal.url("/empty"), delegate, nullptr), std::nullopt);
    EXPECT_EQ(QNHTTPUtil::requestSyncWithURLStringDelegateUserInfo(portal.url("/boom"), delegate, nullptr), std::nullopt);
    EXPECT_EQ(delegate->finished.size(), 3u);

    RawSite closed;
    closed.answerHttp(RawSite::close());
    // A connection dropped without a reply is the case that reaches requestFailed.
    EXPECT_EQ(QNHTTPUtil::requestSyncWithURLStringDelegateUserInfo(closed.base() + "/", delegate, nullptr), std::nullopt);
    EXPECT_EQ(delegate->failed.size(), 1u);
}

TEST_F(HTTPUtil, LocationReplyAndNameResolution) {
    std::optional<platform::Json> place = QNHTTPUtil::initUserLocationRequest(portal.url("/json"));
    ASSERT_TRUE(place);
    EXPECT_EQ((*place)["city"], "杭州");  // JSON is UTF-8 whatever the reply's charset says
    place = QNHTTPUtil::initUserLocationRequest(portal.url("/json-latin1"));
    ASSERT_TRUE(place);
    EXPECT_EQ((*place)["city"], "São Paulo");
    // An HTML page is not JSON, so there is no location, although the request itself succeeds.
    EXPECT_EQ(QNHTTPUtil::initUserLocationRequest(portal.url("/b")), std::nullopt);

    // A literal address comes back as it is, a name resolves to an IPv4 address, and an empty name
    // gives nothing.
    EXPECT_EQ(QNHTTPUtil::convertHostToIPAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(QNHTTPUtil::convertHostToIPAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(QNHTTPUtil::convertHostToIPAddress(""), std::nullopt);
}

// The server's certificate comes from an authority made for this test, so both helpers must refuse
// it until that authority is added.
TEST_F(HTTPUtil, CertificatesAreCheckedEvenWherePortalsWouldNotAsk) {
    auto ca = sim::CertAuthority::create();
    ASSERT_TRUE(ca);
    // The certificate covers both local names, so the refusals below are due to its issuer and not
    // to a wrong host. The files lie in the test's home and go with it in TearDown.
    sim::CertAuthority::Files files = ca->writeFiles(home_, ca->issue({"localhost"}, {"127.0.0.1"}));
    TestServer tls(files.certFile, files.keyFile);
    tls.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    ASSERT_TRUE(tls.start());

    EXPECT_TRUE(QNHTTPUtil::requestWithUrlChinaNetUserAgent(tls.url("/"), kDesktop).hasError());
    EXPECT_TRUE(QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(tls.url("/"), {}, std::nullopt, 1).hasError());

    // The same request now succeeds, which shows that the server was reachable and that trust
    // alone had been lacking.
    platform::Http::setExtraCaFile(files.caFile);
    EXPECT_EQ(QNHTTPUtil::requestWithUrlChinaNetUserAgent(tls.url("/"), kDesktop).responseString, "hi");
    // The setting holds for the whole process, so it is cleared for the tests that follow. The
    // check before it is an EXPECT, so this line runs even when that check fails.
    platform::Http::setExtraCaFile("");
}
