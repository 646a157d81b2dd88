/*
 * Runs the HTTP client against a real loopback server and checks both ends: the HttpResponse the
 * caller gets and the requests the server recorded. The fixture starts a server for each test, and
 * a handler that runs before routing stores every request in seen_, which tests read through
 * seen() and last(). Handlers run on the server's threads, so seen_ and pages_ are shared under
 * one mutex. Where the exact bytes of a request matter, a RawPeer takes the server's place. Tests
 * without the fixture cover error classification and name lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestServer.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Dns.h"
#include "platform/net/Http.h"

using namespace platform;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A copy of the parts of a request that tests look at, because httplib's own request object does
// not outlive its handler.
struct Seen {
    std::string method, path, body;
    httplib::Headers headers;
    std::optional<std::string> header(const std::string& name) const {
        auto it = headers.find(name);  // httplib compares names without case
        if (it == headers.end()) return std::nullopt;
        return it->second;
    }
};

// The value of a field in a raw request head, blanks trimmed.
std::optional<std::string> fieldOf(const std::string& head, const std::string& name) {
    // The line break before the name and the colon after it keep the name from matching inside
    // another field or a value. Unlike Seen::header, this search respects case.
    size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::nullopt;
    // Skips the line break, the name and the colon. In "\r\nCookie: a=1" with the match at 0, that
    // is 0 + 3 + 6 = 9, the blank before the value.
    size_t from = at + 3 + name.size();
    // If no line break follows, find() gives npos, the length becomes huge and substr() stops at
    // the end of the head.
    std::string v = head.substr(from, head.find("\r\n", from) - from);
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
}

// A loopback server whose routes cover redirects, cookies, charsets, sizes
// and slowness, recording every request it gets.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = srv_.server();
        // Recorded before the reply goes out, so a client that has its reply
        // finds its request here.
        s.set_pre_routing_handler([this](const httplib::Request& rq, httplib::Response&) {
            std::lock_guard<std::mutex> lock(mu_);
            seen_.push_back({rq.method, rq.path, rq.body, rq.headers});
            // Tells httplib to go on to the normal routes; the handler just records.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        auto redirect = [](int status, std::string to) {
            // The status and target are captured by value because the handler runs long after
            // SetUp has returned.
            return [status, to](const httplib::Request&, httplib::Response& r) {
                r.status = status;
                r.set_header("Location", to);
                r.set_content("moved", "text/plain");
            };
        };
        s.Get("/r1", redirect(302, "/r2"));
        s.Post("/r1", redirect(302, "/r2"));
        s.Post("/r303", redirect(303, "/r2"));
        s.Post("/r307", redirect(307, "/r2"));
        s.Get("/ftp", redirect(302, "ftp://127.0.0.1/file"));
        s.Get("/loop", redirect(302, "/loop"));
        auto final = [](const httplib::Request&, httplib::Response& r) { r.set_content("final", "text/plain"); };
        s.Get("/r2", final);
        s.Post("/r2", final);
        s.Get("/echo", [](const httplib::Request&, httplib::Response& r) { r.set_content("echo", "text/plain"); });
        s.Post("/echo", [this](const httplib::Request& rq, httplib::Response& r) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                // back() is this request's own record as long as no other request arrives in
                // between. The tests that post here do so one at a time, so a test with parallel
                // posts would need another way to find it.
                seen_.back().body = rq.body;  // read after routing began
            }
            r.set_content("echo", "text/plain");
        });
        s.Get("/set", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Set-Cookie", "sid=abc; Path=/");
            // httplib adds a field here rather than replacing the first, so the reply carries two
            // Set-Cookie lines. This cookie has no Path and takes the default for /set, which is
            // the root, so /echo gets it too.
            r.set_header("Set-Cookie", "theme=dark");
            r.set_content("set", "text/plain");
        });
        s.Get("/login", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Set-Cookie", "sess=1; Path=/");
            r.set_header("Location", "/echo");
        });
        s.Get(R"(/page/(\d+))", [this](const httplib::Request& rq, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mu_);
            // The number in the path is an index into pages_, so a test has to fill pages_ before
            // it asks. The lock is held until the page has been copied into the reply.
            const auto& page = pages_.at(std::stoul(rq.matches[1]));
            r.set_content(page.second, page.first.c_str());
        });
        s.Get("/big", [](const httplib::Request& rq, httplib::Response& r) {
            r.set_content(std::string(std::stoul(rq.get_param_value("n")), 'x'), "text/plain");
        });
        s.Get("/slow", [](const httplib::Request& rq, httplib::Response& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rq.get_param_value("ms"))));
            r.set_content("late", "text/plain");
        });
        // Routes are registered before the server starts. If the start fails, the fatal assert
        // keeps the test body from running.
        ASSERT_TRUE(srv_.start());
    }

    // A request with a five second limit and everything else at its default, which means no cookie
    // jar; tests then change what they are about.
    HttpRequest get(const std::string& path) {
        HttpRequest rq;
        rq.url = srv_.url(path);
        rq.timeoutSeconds = 5;
        return rq;
    }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_;
    }
    // Works on a copy taken under the lock. Before the first request it returns an empty Seen, so
    // a comparison fails instead of reading past the end.
    Seen last() {
        auto all = seen();
        return all.empty() ? Seen{} : all.back();
    }

    void TearDown() override { srv_.stop(); }  // handlers use the members below

    // Content-Type and body of /page/N.
    std::vector<std::pair<std::string, std::string>> pages_;
    std::mutex mu_;  // guards pages_ and seen_, which the server's threads read
    std::vector<Seen> seen_;
    // Declared last and so destroyed first, before the records and the mutex that its handlers
    // use.
    TestServer srv_;
};

TEST_F(HttpServerTest, RedirectsAreFollowedOrNotAndStayOnHttp) {
    struct Case {
        const char* name;
        std::string method, path;
        bool follow;
        int maxRedirects;
        long status;          // 0: an error is expected
        std::string body;
        std::string lastMethod;  // method of the last request the server saw
        std::string errorDomain;
        long errorCode;
    };
    const std::vector<Case> cases = {
        {"followed", "GET", "/r1", true, 10, 200, "final", "GET", "", 0},
        {"not followed", "GET", "/r1", false, 10, 302, "moved", "GET", "", 0},
        {"302 turns POST into GET", "POST", "/r1", true, 10, 200, "final", "GET", "", 0},
        {"303 turns POST into GET", "POST", "/r303", true, 10, 200, "final", "GET", "", 0},
        {"307 repeats the POST", "POST", "/r307", true, 10, 200, "final", "POST", "", 0},
        {"no scheme but http(s)", "GET", "/ftp", true, 10, 0, "", "GET", kHttpErrorDomainHttp, kHttpErrorRedirectRefused},
        {"bounded", "GET", "/loop", true, 3, 0, "", "GET", kHttpErrorDomainCurl, 47 /* CURLE_TOO_MANY_REDIRECTS */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest rq = get(c.path);
        rq.method = c.method;
        // The form field gives the POST a body, which a 302 or 303 must drop along with the method
        // and a 307 must send again.
        if (c.method == "POST") rq.formFields = Fields{{"a", "1"}};
        rq.followRedirects = c.follow;
        rq.maxRedirects = c.maxRedirects;
        HttpResponse r = Http::perform(rq);
        if (c.status == 0) {
            ASSERT_TRUE(r.error.has_value());
            EXPECT_EQ(r.error->domain, c.errorDomain);
            EXPECT_EQ(r.error->code, c.errorCode);
            // A refused or endless redirect leaves no status behind, although the server did
            // answer with 302.
            EXPECT_EQ(r.status, 0);
        } else {
            ASSERT_TRUE(r.ok()) << r.error->message;
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body, c.body);
            // For a followed redirect the last request seen is the one to /r2, so this shows the
            // method after the hop and not the one asked for.
            EXPECT_EQ(last().method, c.lastMethod);
        }
    }
    // The loop went no further than its bound: the first request and 3 more.
    auto loops = seen();
    EXPECT_EQ(std::count_if(loops.begin(), loops.end(), [](const Seen& s) { return s.path == "/loop"; }), 4);

    HttpRequest rq = get("/r1");
    rq.followRedirects = false;
    HttpResponse r = Http::perform(rq);
    EXPECT_EQ(r.headers.get("LOCATION"), "/r2");
    // effectiveUrl names the address that gave the reply: the requested one when the redirect is
    // not followed, the target when it is.
    EXPECT_EQ(r.effectiveUrl, srv_.url("/r1"));
    EXPECT_EQ(Http::perform(get("/r1")).effectiveUrl, srv_.url("/r2"));
}

TEST_F(HttpServerTest, CookieJarIsSharedOrBypassed) {
    auto jar = std::make_shared<CookieJar>();
    HttpRequest set = get("/set");
    set.cookieJar = jar;
    HttpResponse r = Http::perform(set);
    ASSERT_TRUE(r.ok());
    // Both Set-Cookie fields survive in the headers, joined for get().
    EXPECT_EQ(r.headers.values("set-cookie").size(), 2u);
    EXPECT_EQ(r.headers.get("Set-Cookie"), "sid=abc; Path=/, theme=dark");

    HttpRequest echo = get("/echo");
    echo.cookieJar = jar;
    Http::perform(echo);
    // Both cookies have the path / and so go out in the order they were stored.
    EXPECT_EQ(last().header("Cookie"), "sid=abc; theme=dark");

    // No jar: nothing sent, nothing stored.
    auto before = jar->all().size();
    Http::perform(get("/echo"));
    EXPECT_FALSE(last().header("Cookie"));
    // This request is redirected to /echo, so last() is the second hop. Without a jar, even the
    // cookie set by the first reply must not be carried along.
    Http::perform(get("/login"));
    EXPECT_FALSE(last().header("Cookie"));
    EXPECT_EQ(jar->all().size(), before);

    // A cookie set by a redirect's reply goes out on the next hop.
    auto fresh = std::make_shared<CookieJar>();
    HttpRequest login = get("/login");
    login.cookieJar = fresh;
    Http::perform(login);
    EXPECT_EQ(last().path, "/echo");
    EXPECT_EQ(last().header("Cookie"), "sess=1");

    // An explicit Cookie field replaces the jar's; an empty one goes out empty.
    for (const std::string explicitCookie : {"a=1", ""}) {
        // A raw peer shows the request head as sent. fieldOf() then tells an empty Cookie field
        // from a missing one, since a missing one gives no value and does not equal "".
        RawPeer peer;
        HttpRequest rq;
        rq.url = peer.url();
        rq.cookieJar = jar;
        rq.cookieHeader = explicitCookie;
        EXPECT_TRUE(Http::perform(rq).ok());
        EXPECT_EQ(fieldOf(peer.head(), "Cookie"), explicitCookie);
    }
}

TEST_F(HttpServerTest, BodyTextIsDecodedByTheContentTypeCharset) {
    struct Case {
        // bytes is what the server sends, text the expected UTF-8, and charset the name from the
        // header in lower case. The last stays empty even when a meta decided the decoding.
        std::string contentType, bytes, text, charset;
    };
    const std::string zhong = "\xe4\xb8\xad\xe6\x96\x87";  // 中文 in UTF-8
    // With no usable charset the bytes are read as Latin letters: E9 becomes é. The last row shows
    // that a meta counts in HTML only: as text/plain, D6 D0 becomes ÖÐ and not 中.
    const std::vector<Case> cases = {
        // 𠀀 (U+20000) has only a four-byte form, which GBK lacks.
        {"text/html; charset=GB18030", "\xd6\xd0\xce\xc4\x95\x32\x82\x36", zhong + "\xf0\xa0\x80\x80", "gb18030"},
        {"text/html; charset=gbk", "\xd6\xd0\xce\xc4", zhong, "gbk"},
        {"text/html;charset=\"GB2312\"", "\xd6\xd0\xce\xc4", zhong, "gb2312"},
        {"text/html; charset=utf-8", zhong, zhong, "utf-8"},
        {"text/html", "caf\xe9", "caf\xc3\xa9", ""},
        {"text/html; charset=x-no-such-charset", "caf\xe9", "caf\xc3\xa9", "x-no-such-charset"},
        // A page that names its charset only in <meta> is read by it, as a
        // browser reads it; the header's charset, when there is one, wins.
        {"text/html", "<meta charset=\"gb2312\">\xd6\xd0\xce\xc4", "<meta charset=\"gb2312\">" + zhong, ""},
        {"text/html; charset=utf-8", "<meta charset=gbk>" + zhong, "<meta charset=gbk>" + zhong, "utf-8"},
        {"text/plain", "<meta charset=gbk>\xd6\xd0", "<meta charset=gbk>\xc3\x96\xc3\x90", ""},
    };
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const Case& c : cases) pages_.emplace_back(c.contentType, c.bytes);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].contentType);
        // Row i is page i because the fixture is new for this test and pages_ was empty before the
        // loop above.
        HttpResponse r = Http::perform(get("/page/" + std::to_string(i)));
        ASSERT_TRUE(r.ok());
        // body keeps the bytes as received whatever the charset; only text is converted.
        EXPECT_EQ(r.body, cases[i].bytes);
        EXPECT_EQ(r.text, cases[i].text);
        EXPECT_EQ(r.charset, cases[i].charset);
    }
}

TEST_F(HttpServerTest, RequestFieldsAndBodyGoOutAsAsked) {
    // The first pass leaves the agent unset and expects no User-Agent field at all, not a default
    // one.
    for (const std::optional<std::string>& ua : {std::optional<std::string>(), std::optional<std::string>("G3WLAN")}) {
        HttpRequest rq = get("/echo");
        rq.userAgent = ua;
        rq.headers = {{"X-Named", "v"}};
        // Form fields alone turn the request into a POST; the method is not set here. A blank
        // becomes +, so a real + has to go out as %2B, and & and = inside a value are escaped to
        // keep the pairs apart.
        rq.formFields = Fields{{"user name", "\xe4\xb8\xad"}, {"pwd", "a&b=c+d"}};
        HttpResponse r = Http::perform(rq);
        ASSERT_TRUE(r.ok());
        Seen s = last();
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.header("User-Agent"), ua);
        EXPECT_EQ(s.header("X-Named"), "v");
        EXPECT_EQ(s.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(s.body, "user+name=%E4%B8%AD&pwd=a%26b%3Dc%2Bd");
    }
    RawPeer peer;
    HttpRequest rq;
    rq.url = peer.url();
    // libcurl takes a header with nothing after its colon as a wish to remove it, so an empty
    // value is a case of its own: the field must arrive, and arrive empty.
    rq.headers = {{"X-Empty", ""}};
    EXPECT_TRUE(Http::perform(rq).ok());
    EXPECT_EQ(fieldOf(peer.head(), "X-Empty"), "");
}

TEST_F(HttpServerTest, FailuresComeBackAsErrors) {
    struct Case {
        const char* name;
        HttpRequest request;
        std::string domain;
        long code;
        HttpFailure failure;
    };
    HttpRequest slow = get("/slow?ms=600");
    // The server answers after 0.6 seconds, three times the limit.
    slow.timeoutSeconds = 0.2;
    HttpRequest big = get("/big?n=10000");
    // One byte less than the reply has, so the cap is tested right at its edge.
    big.maxBodyBytes = 9999;
    HttpRequest injected = get("/echo");
    // Sent as it stands, the line break would end the Cookie field and start a second one. The
    // request must fail as a whole, and the check at the end of the test makes sure the server
    // never saw X-Evil.
    injected.cookieHeader = "a=1\r\nX-Evil: 1";
    HttpRequest refused;
    refused.url = "http://127.0.0.1:1/";
    HttpRequest ftp;
    // An ftp address asked for directly fails with curl's own code, while a redirect to one is
    // reported in the HTTP domain as a refused redirect.
    ftp.url = "ftp://127.0.0.1/";
    const std::vector<Case> cases = {
        {"time-out", slow, kHttpErrorDomainCurl, 28 /* CURLE_OPERATION_TIMEDOUT */, HttpFailure::TimedOut},
        {"body over the cap", big, kHttpErrorDomainHttp, kHttpErrorBodyTooLarge, HttpFailure::BodyTooLarge},
        {"line break in a field", injected, kHttpErrorDomainHttp, kHttpErrorBadRequest, HttpFailure::BadRequest},
        {"nobody listening", refused, kHttpErrorDomainCurl, 7 /* CURLE_COULDNT_CONNECT */, HttpFailure::CannotConnect},
        {"not http", ftp, kHttpErrorDomainCurl, 1 /* CURLE_UNSUPPORTED_PROTOCOL */, HttpFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse r = Http::perform(c.request);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error->domain, c.domain);
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_EQ(classifyHttpError(*r.error), c.failure);
        EXPECT_FALSE(r.error->message.empty());
        // A failure carries no partial result: even the reply that broke the size cap leaves
        // status 0 and an empty body.
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.body.empty());
    }
    EXPECT_EQ(Http::perform(get("/big?n=10000")).body.size(), 10000u);  // the default cap is far above
    for (const Seen& s : seen()) EXPECT_FALSE(s.header("X-Evil"));
}

// A TLS handshake that the network broke off is a network failure; one that
// the peer's certificate failed is not.
TEST(HttpFailures, TlsHandshakesByTheirMessage) {
    // Code 35 covers both this and the next case, so the message has to decide: a reset connection
    // counts as the network's doing, a handshake alert does not.
    EXPECT_EQ(classifyHttpError({kHttpErrorDomainCurl, 35, "OpenSSL SSL_connect: Connection reset by peer"}),
              HttpFailure::TlsByNetwork);
    EXPECT_EQ(classifyHttpError({kHttpErrorDomainCurl, 35, "error:0A000410:SSL routines::sslv3 alert handshake failure"}),
              HttpFailure::Tls);
    EXPECT_EQ(classifyHttpError({kHttpErrorDomainCurl, 60, "SSL certificate problem"}), HttpFailure::Tls);
    EXPECT_TRUE(isPlainNetworkFailure(HttpFailure::TlsByNetwork));
    EXPECT_FALSE(isPlainNetworkFailure(HttpFailure::Tls));
    // Codes mean something only together with their domain. 7 is a failed connection in curl's
    // domain, but not in this one.
    EXPECT_FALSE(isPlainNetworkFailure(classifyHttpError({kHttpErrorDomainHttp, 7, "not curl's 7"})));
}

TEST_F(HttpServerTest, StartDeliversOnTheMainLoopAndNeverAfterCancel) {
    auto loop = std::make_shared<MainLoop>();
    MainLoop::setMain(loop);
    // The loop has to be the main one and bound to this thread before a task starts, because
    // replies are delivered through it.
    loop->bindToCurrentThread();

    int delivered = 0;
    std::thread::id deliveredOn;
    HttpResponse got;
    auto task = Http::start(get("/r1"), [&](const HttpResponse& r) {
        ++delivered;
        deliveredOn = std::this_thread::get_id();
        got = r;
    });
    // Even if the reply has already arrived, the task cannot be finished yet, since the loop that
    // delivers it has not run.
    EXPECT_FALSE(task->finished());
    ASSERT_TRUE(loop->runUntil([&] { return delivered == 1; }, 5));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(got.body, "final");
    EXPECT_TRUE(task->finished());

    std::atomic<int> lateCalls{0};
    // Cancelled while the exchange runs.
    auto running = Http::start(get("/slow?ms=300"), [&](const HttpResponse&) { ++lateCalls; });
    running->cancel();
    // Cancelled after the reply was handed to the loop, before the loop ran.
    auto delivering = Http::start(get("/echo"), [&](const HttpResponse&) { ++lateCalls; });
    // Waits at most 500 times 2 ms, one second, for the server to record the request. The 200 ms
    // after it give the reply time to reach the loop, which is not running and so cannot deliver
    // it before the cancel.
    for (int i = 0; i < 500 && last().path != "/echo"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    delivering->cancel();
    // The condition never holds, so the loop runs for the full 0.6 seconds, longer than the 300 ms
    // the slow reply takes. A late delivery would have its chance here.
    loop->runUntil([] { return false; }, 0.6);
    EXPECT_EQ(lateCalls.load(), 0);
    // A cancelled task does not count as finished, so finished() stands for a delivered reply and
    // not for a task that has ended.
    EXPECT_FALSE(running->finished());
    EXPECT_FALSE(delivering->finished());
    MainLoop::setMain(nullptr);
}

TEST(Dns, ResolvesIPv4) {
    EXPECT_EQ(resolveIPv4("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
    auto local = resolveIPv4("localhost");
    // Looks for the address among the results instead of comparing the whole list, because a
    // machine may map localhost to further addresses.
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
    EXPECT_TRUE(resolveIPv4("").empty());
    EXPECT_TRUE(resolveIPv4("::1").empty());  // no IPv4 form
}

}  // namespace
