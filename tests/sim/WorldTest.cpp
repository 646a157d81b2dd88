/*
 * Sends real HTTP and TLS requests to a simulated world of servers and compares status, headers
 * and reply code with what a client should meet. The fixture starts a world for each of its tests
 * and installs it, so the process-wide configuration names that world's servers before a request
 * goes out. A typical request takes its pairs from commonParams(), is joined and signed by query()
 * with the key of an installation registered in the same world, goes out through get() and is
 * judged by codeOf(). What the servers recorded is read back through world.requests(). The two
 * WorldLogs tests start no server and check only how the bounded lists drop old entries.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/config/AppConfig.h"
#include "platform/crypto/Rsa.h"
#include "platform/net/Http.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/text/Json.h"
#include "platform/text/Url.h"
#include "sim/MakerRoutesCore.h"
#include "sim/MakerRoutesR2.h"
#include "sim/MakerRoutesScreens.h"
#include "sim/World.h"

using namespace sim;

namespace {

// Compared with a response's error code, to tell a request that ran out of time from one that was
// refused.
constexpr long kCurlTimedOut = 28;  // CURLE_OPERATION_TIMEDOUT

// Redirects are not followed, so a 302 and its Location reach the test as sent. With tlsHost set,
// the URL can hold one address while the certificate is checked against another name, as when the
// backup is reached by its own address.
platform::HttpResponse get(const std::string& url, double timeout = 5, std::optional<std::string> tlsHost = {}) {
    platform::HttpRequest r;
    r.url = url;
    r.timeoutSeconds = timeout;
    r.followRedirects = false;
    r.tlsHostName = std::move(tlsHost);
    return platform::Http::perform(r);
}

std::optional<platform::Json> jsonOf(const platform::HttpResponse& r) { return platform::parseJson(r.text); }

// A body that is not JSON, is no object or has no code gives -1, so an HTML page or a missing
// reply simply compares unequal to the expected code. A code held as a string would throw instead.
int codeOf(const platform::HttpResponse& r) {
    auto j = jsonOf(r);
    return j && j->is_object() && j->contains("code") ? j->at("code").get<int>() : -1;
}

// The query a client builds: the pairs escaped in order; signed, the
// checksum over them plus a trailing "&" is appended last.
std::string query(const sim::Pairs& pairs, const std::string* privateKeyPem, const char* signedSuffix = "&") {
    std::string q;
    // Only values are escaped, and the escaped text is what gets signed. For cid=5 and pv=7 this
    // gives "cid=5&pv=7", the signature covers "cid=5&pv=7&", and the result is
    // "cid=5&pv=7&checksum=...".
    for (const auto& [k, v] : pairs) q += (q.empty() ? "" : "&") + k + "=" + platform::escapeQueryValue(v);
    if (!privateKeyPem) return q;
    auto key = platform::RsaPrivateKey::fromPkcs8(*privateKeyPem);
    // A key that does not parse, or a signature that fails, ends as an empty checksum and no error
    // here; the test then sees it as a refusal by the server.
    std::string sig = key ? key->signMd5Base64(q + signedSuffix).value_or("") : "";
    return q + "&checksum=" + platform::escapeQueryValue(sig);
}

// An empty cid leaves the pair out instead of sending it without a value, which is how the tests
// ask for a request with no client id. When present it comes first, and the signature test expects
// it at the front of the pairs received.
sim::Pairs commonParams(const std::string& cid) {
    sim::Pairs p;
    if (!cid.empty()) p.emplace_back("cid", cid);
    // The refusal cases search a finished query for texts such as pv=7 and rnd=0.417000, so a
    // value changed here has to be changed there too.
    p.insert(p.end(), {{"versionCode", "320"},
                       {"pv", "7"},
                       {"osVersion", "9.3.5"},
                       {"platform", "IOS"},
                       {"publishType", "appstore"},
                       {"operatorName", "N/A"},
                       {"t", "1700000000123"},
                       {"rnd", "0.417000"}});
    return p;
}

// The threads of this process that the system lists under name.
size_t threadsNamed(const std::string& name) {
    // Linux lists a process's threads under /proc/self/task, and comm holds at most 15 characters
    // of a name, so a longer name would never match. A thread that ends between the listing and
    // the read fails getline() and is not counted. If the directory cannot be opened, ec takes the
    // error and the result is 0.
    size_t n = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

// On which threads the TLS contexts of servers are freed, while a test looks.
struct ServerContextFrees {
    // Set before the watch begins, since the callback reads it without a lock.
    std::thread::id watcher;
    // The counters are atomic because contexts may be freed on several threads at once.
    std::atomic<int> onWatcher{0};
    std::atomic<int> elsewhere{0};
};
// Null while no test looks. The callback stays registered with the TLS library for the rest of the
// process, so it reaches the counters through this pointer, which must be reset before the struct
// it points to goes out of scope.
std::atomic<ServerContextFrees*> gWatchedFrees{nullptr};

// The static index registers the callback on the first call only; later calls just swap the
// pointer, and null ends the watch. Registering anew on each call would count every free several
// times.
void watchServerContextFrees(ServerContextFrees* frees) {
    // Called for every context freed, whether it holds data of the index or not.
    static const int index = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
            // Loaded once, so that the null check and the counting use the same pointer even if
            // the watch ends in between.
            ServerContextFrees* f = gWatchedFrees.load();
            // The callback also runs for client contexts, such as those of the requests sent by
            // the tests. Comparing the method leaves them out.
            if (!f || SSL_CTX_get_ssl_method(static_cast<SSL_CTX*>(parent)) != TLS_server_method()) return;
            ++(std::this_thread::get_id() == f->watcher ? f->onWatcher : f->elsewhere);
        });
    (void)index;
    gWatchedFrees = frees;
}

class WorldTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use the
    // world without checking again that it runs.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
    }
    // A request is recorded even when a fault keeps it from being answered, so this count tells
    // how many clients have arrived and are being held.
    size_t seenHeld() { return world.requests().forPath("/cs/held").size(); }
    World world;
};

}  // namespace

TEST(WorldLogs, RequestsAndReportsAreKeptInAWindow) {
    RequestLog log;
    MakerR2Data r2;
    const size_t extra = 5;
    for (size_t i = 0; i < RequestLog::kWindow + extra; ++i) {
        SeenRequest r;
        r.path = "/p" + std::to_string(i);
        log.add(std::move(r));
    }
    // None of the sessions S0, S1 and so on was ever lent, yet with false as the last argument
    // their reports are kept. The next test passes true for a session that was dropped and gets
    // false back.
    for (size_t i = 0; i < MakerR2Data::kReportWindow + extra; ++i) r2.report(R2Report{"start", "apiTls", "S" + std::to_string(i), {}}, false);

    const std::vector<SeenRequest> seen = log.all();
    ASSERT_EQ(seen.size(), RequestLog::kWindow);
    // Numbers start at 1, so with 5 entries dropped the oldest one kept has number 6 and path /p5.
    EXPECT_EQ(seen.front().seq, extra + 1);  // numbered across the whole run
    EXPECT_EQ(seen.back().path, "/p" + std::to_string(RequestLog::kWindow + extra - 1));
    EXPECT_EQ(log.forPath("/p0").size(), 0u);
    log.setWindow(2);  // a narrower window keeps the newest
    ASSERT_EQ(log.all().size(), 2u);
    // The newest number is kWindow + 5, so the two left are kWindow + 4 and kWindow + 5. The
    // narrower window takes effect without another add().
    EXPECT_EQ(log.all().front().seq, RequestLog::kWindow + extra - 1);
    const std::vector<R2Report> reports = r2.reports();
    ASSERT_EQ(reports.size(), MakerR2Data::kReportWindow);
    EXPECT_EQ(reports.front().sessionId, "S" + std::to_string(extra));
}

// Each list the maker's server keeps of its clients holds its last entries
// only, oldest first, whatever the number added.
TEST(WorldLogs, TheServersListsAreKeptInAWindow) {
    MakerCoreData core;
    core.setShareConfig(platform::Json{{"shareEventId", "E1"}});
    MakerScreensData screens;
    MakerR2Data r2;
    // Each row reduces one list to the same two calls, adding a number and reading the entries
    // back as text, so a single loop can check lists of different element types.
    struct List {
        const char* what;
        size_t window;
        std::function<void(int64_t)> add;
        std::function<std::vector<std::string>()> read;
    };
    auto texts = [](const auto& entries, auto text) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(text(e));
        return out;
    };
    // The number given to add() must come back as the text from read(). A share grant carries four
    // characters ahead of its number, which substr(4) drops. The ASSERT_TRUE in that row leaves
    // only the lambda, not the test.
    const List lists[] = {
        {"registrations", MakerCoreData::kRegistrationWindow, [&](int64_t i) { core.addRegistration(i); },
         [&] { return texts(core.registrations(), [](int64_t cid) { return std::to_string(cid); }); }},
        {"share grants", MakerCoreData::kShareGrantWindow,
         [&](int64_t i) { ASSERT_TRUE(core.grantShareCoupon("E1", std::nullopt, i)); },
         [&] { return texts(core.shareGrants(), [](const std::string& r) { return r.substr(4); }); }},
        {"feedback", MakerScreensData::kFeedbackWindow,
         [&](int64_t i) {
             FeedbackReport report;
             report.content = std::to_string(i);
             screens.addFeedback(report);
         },
         [&] { return texts(screens.feedback(), [](const FeedbackReport& f) { return f.content; }); }},
        {"lent sessions", MakerR2Data::kSessionWindow, [&](int64_t i) { r2.addSession("CMCC", i, R2GrantPlan{}); },
         [&] { return texts(r2.sessions(), [](const R2Session& s) { return std::to_string(s.cid); }); }},
    };
    const size_t extra = 7;
    for (const List& list : lists) {
        for (size_t i = 0; i < list.window + extra; ++i) list.add(static_cast<int64_t>(i));
        const std::vector<std::string> kept = list.read();
        ASSERT_EQ(kept.size(), list.window) << list.what;
        // The numbers run from 0 to window + 6. The first seven, 0 to 6, are pushed out, so the
        // oldest kept is 7 and the newest is window + 6.
        EXPECT_EQ(kept.front(), std::to_string(extra)) << list.what;
        EXPECT_EQ(kept.back(), std::to_string(list.window + extra - 1)) << list.what;
    }
    // A session past the window is no longer known to the routes.
    EXPECT_EQ(r2.session("R2S70001"), std::nullopt);
    EXPECT_FALSE(r2.report(R2Report{"stop", "apiTls", "R2S70001", {}}, true));
    EXPECT_TRUE(r2.session(r2.sessions().back().sessionId));
}

// Both worlds run in one process with addresses and directories of their own. Only a is installed,
// so AppConfig has to name the servers of a and not those of b.
TEST(WorldStart, TwoWorldsRunSideBySideAndStopCleanly) {
    World a, b;
    std::string error;
    ASSERT_TRUE(a.start(&error)) << error;
    ASSERT_TRUE(b.start(&error)) << error;

    EXPECT_NE(a.maker().apiUrl(), b.maker().apiUrl());
    EXPECT_NE(a.tempDir(), b.tempDir());
    for (World* w : {&a, &b}) {
        // The backup answers on the primary's port, the client swapping the host alone.
        auto api = platform::Url::parse(w->maker().apiUrl());
        // Asking for a path without a handler is enough here: the 404 with its code shows that a
        // server of the world replied, where a refused connection would give neither.
        auto backup = get("http://" + w->maker().backupAddress() + ":" + std::to_string(api->port) + "/ics/none");
        EXPECT_EQ(codeOf(backup), MakerServer::kCodeNoSuchPath) << backup.text;
        EXPECT_EQ(backup.status, 404);
        // The written configuration is the overlay, and AppConfig takes it.
        std::ifstream in(w->configFile());
        std::stringstream text;
        text << in.rdbuf();
        // Compared as parsed JSON, so the spacing of the written file does not matter.
        EXPECT_EQ(platform::parseJson(text.str()), w->configOverlay());
        EXPECT_TRUE(std::filesystem::exists(w->caFile()));
    }
    ASSERT_TRUE(a.install(&error)) << error;
    EXPECT_EQ(platform::AppConfig::get().string("hosts.apiTls"), a.maker().apiTlsUrl());
    EXPECT_EQ(platform::AppConfig::get().string("tls.caFile"), a.caFile());

    // Copied while a still runs, because the checks after stop() need the directory and address
    // that should be gone.
    std::string aDir = a.tempDir(), aApi = a.maker().apiUrl();
    a.stop();
    EXPECT_FALSE(std::filesystem::exists(aDir));
    EXPECT_FALSE(get(aApi + "/ics/none", 2).ok());
    // Stopping one world must leave the servers of the other answering.
    EXPECT_EQ(codeOf(get(b.maker().apiUrl() + "/ics/none")), MakerServer::kCodeNoSuchPath);
}

// The program and a quit stop the world and exit at once. Nothing of the
// stopped world may still run then: a serving thread that frees its TLS
// context after stop() returned, or any thread of the world that ends later,
// would meet the TLS library's own clean-up at exit.
TEST_F(WorldTest, AStoppedWorldLeavesNoServingThreadToEndLater) {
    // More connections held at once than the threads kept while idle.
    constexpr size_t kHeld = HttpPeer::kIdleWorkers + 2;
    // Requests to this path get no reply, so each client waits until the world stops or its 30
    // seconds run out. With two more than kIdleWorkers held, stop() has to deal with the
    // additional threads as well as those kept while idle.
    world.maker().fault("cs/held", Fault::noAnswer());
    std::vector<std::thread> clients;
    for (size_t i = 0; i < kHeld; ++i) clients.emplace_back([&] { get(world.maker().apiTlsUrl() + "/cs/held", 30); });
    // The wait is bounded, so a request that never arrives ends in a failed check and not in a
    // test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seenHeld() < kHeld && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Not an ASSERT: returning here would destroy client threads that are still joinable, which
    // terminates the whole process.
    EXPECT_EQ(seenHeld(), kHeld);

    ServerContextFrees frees;
    // stop() is called on this thread, so every server context it frees should count as onWatcher.
    frees.watcher = std::this_thread::get_id();
    watchServerContextFrees(&frees);
    world.stop();
    // Looked up straight after stop() with no pause, so a thread that was only told to end and is
    // still running would show up.
    EXPECT_EQ(threadsNamed("sim-worker"), 0u);
    EXPECT_EQ(threadsNamed("sim-accept"), 0u);
    watchServerContextFrees(nullptr);
    // Without this check the zero below would also hold if no server context had been freed at
    // all.
    EXPECT_GT(frees.onWatcher.load(), 0);
    EXPECT_EQ(frees.elsewhere.load(), 0);
    // Joined after stop(), since before it no reply comes and each join could last until the
    // client's own timeout.
    for (std::thread& c : clients) c.join();
}

TEST_F(WorldTest, ProbeSiteAnswersByTheDevicesNetwork) {
    const std::string portal = "http://127.0.0.50:8080/portal/login?wlanuserip=10.1.2.3&ssid=CMCC";
    world.addHotspot({"CMCC", HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.1.2.3", portal, false});
    // Uses the second of the probe's URLs; at() throws if there are fewer than two.
    const std::string icon = world.probe().urls().at(1) + ProbeSite::kIconPath;

    struct Case {
        const char* name;
        std::function<void()> setUp;
        long status;  // 0: no answer at all
        // Empty where neither type nor body is checked, as for the redirect to the portal.
        const char* contentType;
        std::string location;
        platform::WifiState network;
    };
    // The cases must run in this order, as each changes the network the one before left: "let
    // through" and "held again" never join CMCC themselves. The expected network state is the same
    // whether the portal holds the device or not, so only the probe's reply, 302 or 200, tells the
    // two apart.
    const Case cases[] = {
        {"nowhere", [&] { world.leaveNetwork(); }, 0, "", "", {}},
        {"home Wi-Fi", [&] { world.joinNetwork(WifiEnvironment::kHomeSsid); }, 200, "image/x-icon", "",
         {"HomeWiFi", "a0:b1:c2:d3:e4:f5", "192.168.1.23", true, true, false}},
        {"held by the portal", [&] { world.joinNetwork("CMCC"); }, 302, "", portal,
         {"CMCC", "00:11:22:33:44:55", "10.1.2.3", true, true, false}},
        {"let through", [&] { world.letThrough("CMCC", true); }, 200, "image/x-icon", "",
         {"CMCC", "00:11:22:33:44:55", "10.1.2.3", true, true, false}},
        {"held again", [&] { world.letThrough("CMCC", false); }, 302, "", portal,
         {"CMCC", "00:11:22:33:44:55", "10.1.2.3", true, true, false}},
        {"cellular only", [&] { world.leaveNetwork(); world.setCellular(true); }, 200, "image/x-icon", "",
         {"", "", "", true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        EXPECT_EQ(platform::NetworkEnvironment::shared().state(), c.network);
        auto r = get(icon, 3);
        if (c.status == 0) {
            // Handled apart, because without a reply there is no status or header to compare.
            EXPECT_FALSE(r.ok());
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error->message;
        EXPECT_EQ(r.status, c.status);
        if (*c.contentType) {
            EXPECT_EQ(r.headers.get("Content-Type"), c.contentType);
            EXPECT_EQ(r.body, ProbeSite::iconBytes());
        }
        if (!c.location.empty()) {
            EXPECT_EQ(r.headers.get("Location"), c.location);
        }
    }
    // Set to false in "held again" and still false after the device left that network in the last
    // case.
    EXPECT_FALSE(world.isLetThrough("CMCC"));

    // A test may script any other reply in place of the verdict.
    world.probe().fault(ProbeSite::kIconPath, Fault::statusReply(200, "<html>portal</html>", "image/x-icon; charset=utf-8"));
    // The device is on cellular, where the real icon was served a moment ago, so the fault takes
    // precedence over the verdict. Status and image type look like success here, and only the body
    // shows the portal's page.
    auto scripted = get(icon, 3);
    EXPECT_EQ(scripted.headers.get("Content-Type"), "image/x-icon; charset=utf-8");
    EXPECT_EQ(scripted.text, "<html>portal</html>");
}

TEST_F(WorldTest, SignedRequestsAreVerifiedBeforeTheirHandler) {
    std::vector<MakerRequest> handled;
    // Handlers run on the world's serving threads while the test reads the list on its own, so
    // both sides take this lock.
    std::mutex mu;
    auto echo = [&](const MakerRequest& r) {
        std::lock_guard<std::mutex> lock(mu);
        handled.push_back(r);
        return MakerReply::code(MakerServer::kCodeOk, "ok");
    };
    world.maker().on("ics/echo", echo);
    // The leading slash is optional when a route is registered. RouteOptions{false} lifts the need
    // for a signature but not the check of the common parameters, as the last case shows.
    world.maker().on("/ics/iosinstall", echo, RouteOptions{false});

    Installation inst = world.maker().registerInstallation("udid-1");
    ASSERT_GT(inst.cid, 0);
    // A second real client: its key is valid, but not for the cid of inst.
    Installation other = world.maker().registerInstallation();
    auto withOwn = [](sim::Pairs p, const sim::Pairs& extra) {
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    // The space, &, = and / have a meaning in URLs and the last character is not ASCII, so a slip
    // in escaping on either side would split the pair or spoil the checksum.
    const sim::Pairs own = {{"sessionId", "a b&c=d/中"}, {"uid", "42"}};
    const std::string signedQuery = query(withOwn(commonParams(inst.cidText()), own), &inst.privateKeyPem);
    // Edits the query after it was signed, so the checksum no longer fits it. The text in from
    // must occur, otherwise find() returns npos and replace() throws.
    auto replaced = [&](std::string q, const std::string& from, const std::string& to) {
        return q.replace(q.find(from), from.size(), to);
    };

    struct Case {
        const char* name;
        std::string path;
        std::string query;
        int code;
    };
    // The expected codes also fix the order of the checks. With pv=6, platform=ios or rnd=0.417
    // the checksum is wrong as well, yet the answer is kCodeBadParameter, so the common parameters
    // are judged before the signature. The edited uid is not one of them and gets as far as
    // kCodeBadChecksum.
    const Case cases[] = {
        {"signed", "/ics/echo", signedQuery, MakerServer::kCodeOk},
        {"tampered value", "/ics/echo", replaced(signedQuery, "uid=42", "uid=43"), MakerServer::kCodeBadChecksum},
        {"signed without the trailing &", "/ics/echo", query(commonParams(inst.cidText()), &inst.privateKeyPem, ""),
         MakerServer::kCodeBadChecksum},
        {"signed by another key", "/ics/echo",
         query(withOwn(commonParams(inst.cidText()), own), &other.privateKeyPem), MakerServer::kCodeBadChecksum},
        {"no checksum", "/ics/echo", query(commonParams(inst.cidText()), nullptr), MakerServer::kCodeBadChecksum},
        {"empty checksum", "/ics/echo", query(commonParams(inst.cidText()), nullptr) + "&checksum=",
         MakerServer::kCodeBadChecksum},
        {"unknown client", "/ics/echo", query(commonParams("999"), &inst.privateKeyPem), MakerServer::kCodeUnknownClient},
        {"no client id", "/ics/echo", query(commonParams(""), &inst.privateKeyPem), MakerServer::kCodeUnknownClient},
        {"wrong pv", "/ics/echo", replaced(signedQuery, "pv=7", "pv=6"), MakerServer::kCodeBadParameter},
        {"platform in lower case where the route does not take it", "/ics/echo",
         replaced(signedQuery, "platform=IOS", "platform=ios"), MakerServer::kCodeBadParameter},
        {"rnd not as %f prints it", "/ics/echo", replaced(signedQuery, "rnd=0.417000", "rnd=0.417"),
         MakerServer::kCodeBadParameter},
        {"unsigned registration without cid", "/ics/iosinstall", query(commonParams(""), nullptr), MakerServer::kCodeOk},
        {"unsigned route, no common parameters", "/ics/iosinstall", "macAddress=&openUDID=x", MakerServer::kCodeBadParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = get(world.maker().apiUrl() + c.path + "?" + c.query);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(codeOf(r), c.code) << r.text;
    }

    // The handler saw the signer and the pairs decoded, in the order sent.
    std::lock_guard<std::mutex> lock(mu);
    // Two cases expect kCodeOk, the signed request and the unsigned registration, and only these
    // may have reached the handler. Fatal, because the entries are indexed below.
    ASSERT_EQ(handled.size(), 2u);
    ASSERT_TRUE(handled[0].installation);
    EXPECT_EQ(handled[0].installation->cid, inst.cid);
    EXPECT_EQ(handled[0].installation->openUDID, "udid-1");
    EXPECT_EQ(handled[0].host, "api");
    EXPECT_EQ(handled[0].value("sessionId"), "a b&c=d/中");
    EXPECT_EQ(handled[0].value("operatorName"), "N/A");
    EXPECT_EQ(handled[0].query.front().first, "cid");
    EXPECT_EQ(handled[0].query.back().first, "checksum");
    // The registration carried no cid, so there is no installation to hand to the handler.
    EXPECT_FALSE(handled[1].installation);

    // Every peer records what it received.
    auto seen = world.requests().forPath("/ics/echo");
    ASSERT_FALSE(seen.empty());
    // The log is oldest first, so front() is the untouched request with uid=42; the one altered to
    // uid=43 came after it.
    EXPECT_EQ(seen.front().peer, "api");
    EXPECT_EQ(seen.front().method, "GET");
    EXPECT_EQ(seen.front().param("uid"), "42");
}

TEST_F(WorldTest, ScriptedFaultsPerPath) {
    Installation inst = world.maker().registerInstallation();
    world.maker().on("ics/heartbeat", [](const MakerRequest&) { return MakerReply::code(MakerServer::kCodeOk, "ok"); });
    // The same signed query is accepted each time it is sent, so one string serves the whole test
    // and only the fault differs between steps.
    const std::string path = "/ics/heartbeat?" + query(commonParams(inst.cidText()), &inst.privateKeyPem);
    auto api = platform::Url::parse(world.maker().apiUrl());
    const std::string backupUrl = "http://" + world.maker().backupAddress() + ":" + std::to_string(api->port);

    world.maker().fault("ics/heartbeat", Fault::statusReply(503, "busy"));
    auto r = get(world.maker().apiUrl() + path);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.text, "busy");

    // Replaces the 503 set before on the same path; no clearFaults() is needed in between.
    world.maker().fault("ics/heartbeat", Fault::notJson());
    r = get(world.maker().apiUrl() + path);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(jsonOf(r));

    world.maker().fault("ics/heartbeat", Fault::noAnswer());
    r = get(world.maker().apiUrl() + path, 0.5);
    ASSERT_FALSE(r.ok());
    // Checks the kind of failure too: the connection was accepted and then left silent, which a
    // refused connection would not show.
    EXPECT_EQ(r.error->code, kCurlTimedOut);

    world.maker().fault("ics/heartbeat", Fault::delay(0.3));
    // A delay holds the normal reply back and does not replace it: a client that waits 0.1 s gives
    // up before the 0.3 s are over, while one that waits 5 s gets the handler's answer.
    EXPECT_FALSE(get(world.maker().apiUrl() + path, 0.1).ok());
    EXPECT_EQ(codeOf(get(world.maker().apiUrl() + path, 5)), MakerServer::kCodeOk);

    // Other paths are untouched by a fault of one path.
    EXPECT_EQ(codeOf(get(world.maker().apiUrl() + "/ics/other")), MakerServer::kCodeNoSuchPath);

    world.maker().clearFaults();
    // The empty path ties the fault to no single route. The primary stops answering while the
    // backup, on the same port, still takes the same signed query.
    world.maker().fault("", Fault::primaryDown());
    EXPECT_FALSE(get(world.maker().apiUrl() + path).ok());
    EXPECT_EQ(codeOf(get(backupUrl + path)), MakerServer::kCodeOk);

    world.maker().clearFaults();
    EXPECT_EQ(codeOf(get(world.maker().apiUrl() + path)), MakerServer::kCodeOk);
}

TEST_F(WorldTest, TlsHostVerifiesWithTheWorldsCaAlsoThroughTheBackup) {
    // Registered without a signature, so the test needs no installation and only TLS decides the
    // outcome.
    world.maker().on("cs/ping", [](const MakerRequest&) { return MakerReply::code(MakerServer::kCodeOk, "ok"); },
                     RouteOptions{false});
    const std::string path = "/cs/ping?" + query(commonParams(""), nullptr);
    auto tls = platform::Url::parse(world.maker().apiTlsUrl());
    ASSERT_TRUE(tls);

    auto direct = get(world.maker().apiTlsUrl() + path);
    ASSERT_TRUE(direct.ok()) << direct.error->message;
    EXPECT_EQ(codeOf(direct), MakerServer::kCodeOk);

    // Connects to the backup's address but checks the certificate against the primary's host name.
    // Without the last argument it would be checked against the address in the URL.
    auto viaBackup = get("https://" + world.maker().backupAddress() + ":" + std::to_string(tls->port) + path, 5, tls->host);
    ASSERT_TRUE(viaBackup.ok()) << viaBackup.error->message;
    EXPECT_EQ(codeOf(viaBackup), MakerServer::kCodeOk);
    // Shows that the request really arrived at the backup and was not served by the primary.
    EXPECT_EQ(world.requests().forPeer("backupTls").size(), 1u);

    // Without the world's CA the same host is refused.
    platform::Http::setExtraCaFile("/nonexistent/ca.pem");
    // Only the CA file differs from the first request, which succeeded, so the failure comes from
    // verifying the certificate.
    EXPECT_FALSE(get(world.maker().apiTlsUrl() + path).ok());
    // The setting belongs to the process and not to the world, so the made-up path is not left
    // behind for later tests.
    platform::Http::setExtraCaFile("");
}

TEST_F(WorldTest, IpLocationAnswersTheSetProvinceAndCity) {
    const std::string url = world.ipLocation().url() + IpLocationService::kPath + "?format=json";
    auto j = jsonOf(get(url));
    ASSERT_TRUE(j);
    // A missing key reads as an empty string, so it fails the comparison instead of throwing.
    EXPECT_EQ(j->value("province", ""), "浙江");
    EXPECT_EQ(j->value("city", ""), "杭州");

    // The first answer was what a new world gives by default; a change applies to the next request
    // without a restart.
    world.ipLocation().setLocation("江西", "南昌");
    j = jsonOf(get(url));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->value("province", ""), "江西");
    EXPECT_EQ(j->value("city", ""), "南昌");
}
