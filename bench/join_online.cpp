// Join to online on the generic China Mobile portal with a lent account, as
// a user makes it: the carrier card has just granted a fresh account (a new
// session, so the start report is due), and the user joins "CMCC" and comes
// back to the application. Each join is timed from joining "CMCC" until the
// connection screen shows status 2, against a bare libcurl replay of the
// same exchanges on the same simulated world: the probes, the login page,
// the login post and the signed start report ("ics/r2start") on the way
// online, then what the application makes beside them or right after (the
// package sync, the coupon configuration, the pictures). The grant itself
// is made before the timer starts, for the join and for the replay alike.
// The session before it was ended as the card ends it before a grant (its
// stop report answered), and what the writer thread was asked to put down
// before is down, so the window holds the join alone.
// The replay is a fair client: like the application it builds its CA store
// once and lets every TLS connection share it, and it asks the probe sites
// at once, as the application does. The screen's deliberate waits run on a
// manual clock and cost nothing, and the benchmark's own waiting for the
// loop's work costs the application nothing either: the loop sleeps until
// work comes. `--grant-each 0` times a later join of a session whose start
// was reported already (no start report on the way).
//
// Joins and replays run in turn, and each figure is a ratio of medians:
//   loopback ratio  wall time of a join over a replay's
//   delayed ratio   the same with the world answering every exchange 5 ms late
//   cpu ratio       the application's CPU (all its threads) from the join to
//                   50 ms after status 2, over the replay's client CPU for
//                   every exchange the application made in that time
//   real clock ratio  in a second process on the real clock, with every
//                   exchange answered 20 ms late: a join to status 2, its
//                   automatic login's 0.1 s wait included, over 0.1 s plus
//                   the replay's way online (`--real-pairs 0` leaves it out)
// The world runs in this process; its threads' CPU is left out of both.

#include <curl/curl.h>
#include <dirent.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LentGrant.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNInitClientInfo.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/Allocator.h"
#include "platform/loop/MainLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sim/World.h"

namespace {

struct Setup {
    std::string home;
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    std::unique_ptr<sim::World> world;
    // The application's owner of the carrier session, which the screen and
    // the card use.
    std::shared_ptr<connection::CarrierSessionOwner> owner = std::make_shared<connection::CarrierSessionOwner>();
    std::shared_ptr<QNNewMainViewController> screen;
    // The exchanges of one join's window, as the world saw them, for the
    // replay: first those the way online waits for, in their order, then
    // the rest (made beside them, or in the 50 ms after: the coupon
    // configuration, the pictures, the package sync).
    std::vector<sim::SeenRequest> exchanges;
    size_t toOnline = 0;
    // The exchanges in the steps the application makes them: a step of
    // more than one is made at once (the probes of the probe sites).
    struct Step {
        size_t first = 0, count = 1;
    };
    std::vector<Step> steps;
    // How many exchanges the last measured join's window held.
    size_t lastJoinExchanges = 0;
};

Setup* gSetup = nullptr;

// A fresh grant before every join (the user's join), or one for all.
bool gGrantEach = true;

// --- CPU time from the kernel's per-thread clocks.

// The CPU clock of one thread of this process, by its kernel id (what
// pthread_getcpuclockid gives for a thread one holds a handle of).
clockid_t threadClock(pid_t tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6); }

double clockSeconds(clockid_t id) {
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<pid_t> threadIds() {
    std::vector<pid_t> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') out.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
    }
    closedir(dir);
    return out;
}

std::string threadName(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The world's threads: those its start made, and the ones its peers name
// as theirs later. Everything else in the process is the application.
std::set<pid_t> gWorldStartThreads;

bool isWorldThread(pid_t tid) {
    return gWorldStartThreads.count(tid) != 0 || threadName(tid).rfind("sim-", 0) == 0;
}

// The world's threads as last seen, and what those that have ended used:
// its serving threads beyond the idle ones end seconds after their last
// work, so the time last seen is all they used.
std::map<pid_t, double> gWorldSeen;
double gWorldEnded = 0;

// With --threads, each join's CPU split by the application's thread names.
bool gSplitThreads = false;
std::map<std::string, double> gThreadSplit;
std::map<pid_t, double> gSpanStart;

void splitSpan(bool spanStart) {
    for (pid_t tid : threadIds()) {
        if (isWorldThread(tid)) continue;
        const double now = clockSeconds(threadClock(tid));
        if (spanStart) {
            gSpanStart[tid] = now;
        } else {
            auto it = gSpanStart.find(tid);
            gThreadSplit[threadName(tid)] += now - (it == gSpanStart.end() ? 0 : it->second);
        }
    }
}

// The CPU the application has used so far: the whole process (threads that
// have ended included) less the world's threads. Looking at the threads
// costs this thread time too: at the start of a span it is done before the
// process's clock is read, at the end after, so that it is never counted.
double applicationCpu(bool spanStart) {
    double process = spanStart ? 0 : clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::map<pid_t, double> now;
    for (pid_t tid : threadIds()) {
        if (isWorldThread(tid)) now[tid] = clockSeconds(threadClock(tid));
    }
    for (const auto& [tid, seconds] : gWorldSeen) {
        if (now.count(tid) == 0) gWorldEnded += seconds;
    }
    gWorldSeen = std::move(now);
    double world = gWorldEnded;
    for (const auto& [tid, seconds] : gWorldSeen) world += seconds;
    if (spanStart) process = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    return process - world;
}

// With QN_PERF_CTL naming perf's control fifo (perf record -D -1
// --control fifo:PATH), the profile holds only the windows QN_PERF_WINDOWS
// names: "join" (the default) or "replay". perf takes a command a while
// after it is written, long enough to miss most of a window of a few
// milliseconds and to take in what follows it; with QN_PERF_ACK naming the
// acknowledgement fifo too (--control fifo:PATH,ACK), each window waits
// until perf has taken its command.
struct PerfControl {
    FILE* fifo = nullptr;
    FILE* ack = nullptr;
    std::string windows = "join";
    PerfControl() {
        if (const char* path = std::getenv("QN_PERF_CTL")) fifo = std::fopen(path, "w");
        if (const char* path = std::getenv("QN_PERF_ACK"); path && fifo) ack = std::fopen(path, "r");
        if (const char* w = std::getenv("QN_PERF_WINDOWS")) windows = w;
    }
    void set(const char* window, bool on) {
        if (!fifo || windows != window) return;
        std::fputs(on ? "enable\n" : "disable\n", fifo);
        std::fflush(fifo);
        char line[16];
        if (ack && !std::fgets(line, sizeof line, ack)) {
            std::fclose(ack);
            ack = nullptr;
        }
    }
};
PerfControl& perfControl() {
    static PerfControl c;
    return c;
}

bool pump(const std::function<bool()>& pred, double seconds = 10) { return gSetup->loop->runUntil(pred, seconds); }

// Off the hotspot again, logged out, with the portal closed: the state
// before a join. Lets the previous join's last replies arrive first.
void leaveHotspot() {
    Setup& s = *gSetup;
    pump([] { return false; }, 0.02);
    QNCarrierSession().apply(QNCarrierSession::Event{QNCarrierSession::EventKind::MarksCleared});
    s.world->leaveNetwork();
    s.world->letThrough("CMCC", false);
    pump([&] { return s.screen->pendingChecks() == 0 && !s.screen->isGettingStattus(); });
    s.loop->runUntilIdle();
}

// What the writer thread was asked to put down before (the grant's and the
// last leave's settings, log lines and analytics) is down before a join or
// a replay begins: a user joins seconds after the grant, long after it.
void settle() {
    platform::UserDefaults::standard().waitForWrites();
    QNCommon::flushLog();
    platform::Analytics::shared().waitForWrites();
}

// What the carrier card does: the stop the maker is owed for the session
// before goes out first (the card waits for its exchange), then a lent
// China Mobile account with a session of its own, whose start is yet to be
// reported. So the previous session's stop is never in the next join's
// window: a user's join does not carry it.
bool grantAccount(std::string* error) {
    bool stopped = false;
    gSetup->owner->beforeNewGrant([&stopped] { stopped = true; });
    if (!pump([&] { return stopped; }, 30)) return *error = "the previous session's stop", false;
    if (!bench::grantCmccAccount()) return *error = "grant", false;
    return true;
}

// Off the hotspot with the lent account the next join uses: granted afresh
// when each join is a user's first after the grant. What the grant leaves
// for the loop (its settings write-out) is done before the join.
bool readyToJoin(std::string* error) {
    leaveHotspot();
    if (gGrantEach) {
        if (!grantAccount(error)) return false;
        pump([] { return false; }, 0.02);
        gSetup->loop->runUntilIdle();
    }
    settle();
    return true;
}

// The user joins "CMCC" and comes back to the application: detection, the
// automatic login 0.1 s later on the clock, the start report's reply. On
// the real clock the 0.1 s pass for real.
bool joinToOnline() {
    Setup& s = *gSetup;
    s.world->joinNetwork("CMCC");
    platform::NotificationCenter::defaultCenter().post(platform::ui::kApplicationDidBecomeActiveNotification);
    if (s.clock) {
        s.loop->runUntilIdle();
        s.loop->advance(0.1);
    }
    // Stops at the task that sets the status: what it leaves for later
    // turns (the package sync) is not part of getting online.
    return s.loop->runUntilTaskMakes([&] { return s.screen->curStatus() == STATUS_NETWORK_OK; });
}

// The application sends its probes at once: a run of probes on the way
// online is one step.
bool isProbe(const sim::SeenRequest& r) { return r.peer.rfind("probe", 0) == 0; }

void groupSteps(Setup& s) {
    s.steps.clear();
    for (size_t i = 0; i < s.exchanges.size();) {
        Setup::Step step{i, 1};
        while (i + step.count < s.toOnline && isProbe(s.exchanges[i]) && isProbe(s.exchanges[i + step.count]))
            ++step.count;
        s.steps.push_back(step);
        i += step.count;
    }
}

bool setUp(Setup& s, bool realClock, std::string* error) {
    char pattern[] = "/tmp/qn-bench-join-XXXXXX";
    if (!mkdtemp(pattern)) return *error = "no home", false;
    s.home = pattern;
    platform::AppPaths::setHome(s.home);
    platform::UserDefaults::resetStandard();
    if (platform::AppConfig::load().has_value()) return *error = "configuration", false;
    if (realClock) {
        s.loop = std::make_shared<platform::MainLoop>(std::make_shared<platform::RealClock>());
    } else {
        s.clock = std::make_shared<platform::ManualClock>(1700000000.0);
        s.loop = std::make_shared<platform::MainLoop>(s.clock);
    }
    platform::MainLoop::setMain(s.loop);
    s.loop->bindToCurrentThread();
    s.world = std::make_unique<sim::World>();
    const std::vector<pid_t> before = threadIds();
    if (!s.world->start(error) || !s.world->install(error)) return false;
    for (pid_t tid : threadIds()) {
        if (std::find(before.begin(), before.end(), tid) == before.end()) gWorldStartThreads.insert(tid);
    }

    auto registration = QNInitClientInfo::init();
    if (!pump([&] { return registration->isInitSuccess(); }, 30)) return *error = "registration", false;

    // A lent China Mobile account, as the carrier card obtains it.
    if (!grantAccount(error)) return false;

    s.screen = QNNewMainViewController::create(s.owner);
    s.screen->view();
    s.loop->runUntilIdle();

    // Two joins as warm-up (the first fetches what later ones find kept);
    // every exchange of the second's window, as the cpu figure counts it,
    // is the replay's script.
    for (int i = 0; i < 2; ++i) {
        if (!readyToJoin(error)) return false;
        s.world->requests().clear();
        if (!joinToOnline()) return *error = "the warm-up join did not get online", false;
        s.loop->runFor(0.05);
    }
    std::vector<sim::SeenRequest> beside;
    for (const sim::SeenRequest& r : s.world->requests().all()) {
        const bool onTheWay =
            r.path == "/favicon.ico" || r.path == "/portal" || r.path == "/login" || r.path == "/ics/r2start";
        (onTheWay ? s.exchanges : beside).push_back(r);
    }
    s.toOnline = s.exchanges.size();
    s.exchanges.insert(s.exchanges.end(), beside.begin(), beside.end());
    groupSteps(s);
    return true;
}

// --- The fair replay.

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

struct X509StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The system's CAs and the world's, read once, as the application keeps them.
std::unique_ptr<X509_STORE, X509StoreFree> gCaStore;

bool buildCaStore(std::string* error) {
    std::string pem;
    for (const std::string& path : {std::string("/etc/ssl/certs/ca-certificates.crt"), gSetup->world->caFile()}) {
        std::ifstream in(path, std::ios::binary);
        pem.append(std::istreambuf_iterator<char>(in), {});
        pem += '\n';
    }
    gCaStore.reset(X509_STORE_new());
    X509_STORE_set_flags(gCaStore.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos) return *error = "CA bundle", false;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509) X509_STORE_add_cert(gCaStore.get(), info->x509);
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return true;
}

CURLcode shareCaStore(CURL*, void* sslContext, void*) {
    if (X509_STORE_up_ref(gCaStore.get()) != 1) return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), gCaStore.get());
    return CURLE_OK;
}

// On the hotspot, with the portal not yet passed: the state the replay
// starts from.
void prepareReplay() {
    Setup& s = *gSetup;
    leaveHotspot();
    s.world->joinNetwork("CMCC");
    pump([&] { return s.screen->pendingChecks() == 0 && !s.screen->isGettingStattus(); });
    s.loop->runUntilIdle();
    settle();
}

// One exchange set up on a bare libcurl handle: same method, address, user
// agent, cookies and body, redirects not followed. The header list is the
// caller's to free once the exchange is done.
curl_slist* prepareExchange(CURL* h, const sim::SeenRequest& r, std::string* url) {
    const bool tls = r.peer.find("Tls") != std::string::npos;
    *url = std::string(tls ? "https://" : "http://") + r.header("Host").value_or("") + r.path;
    if (!r.rawQuery.empty()) *url += "?" + r.rawQuery;
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url->c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, shareCaStore);
    curl_slist* headers = nullptr;
    // What the application sends beyond libcurl's own (the world's log
    // adds the connection's addresses as headers of its own).
    for (const char* name : {"Accept", "User-Agent", "Cookie", "Content-Type"}) {
        if (auto v = r.header(name)) headers = curl_slist_append(headers, (std::string(name) + ": " + *v).c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (r.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    return headers;
}

// The replay's handles: the first makes every step of one exchange, the
// others join it in a step made at once, driven by one multi handle.
struct ReplayClient {
    std::vector<CURL*> handles;
    CURLM* multi = nullptr;

    ReplayClient() : handles{curl_easy_init()}, multi(curl_multi_init()) {}
    ~ReplayClient() {
        for (CURL* h : handles) curl_easy_cleanup(h);
        curl_multi_cleanup(multi);
    }

    const char* one(const sim::SeenRequest& r) {
        std::string url;
        curl_slist* headers = prepareExchange(handles[0], r, &url);
        const CURLcode rc = curl_easy_perform(handles[0]);
        curl_slist_free_all(headers);
        return rc == CURLE_OK ? nullptr : curl_easy_strerror(rc);
    }

    const char* atOnce(const sim::SeenRequest* first, size_t count) {
        while (handles.size() < count) handles.push_back(curl_easy_init());
        std::vector<std::string> urls(count);
        std::vector<curl_slist*> headers(count);
        for (size_t k = 0; k < count; ++k) {
            headers[k] = prepareExchange(handles[k], first[k], &urls[k]);
            curl_multi_add_handle(multi, handles[k]);
        }
        int running = 1;
        CURLMcode mc = CURLM_OK;
        while (running > 0 && mc == CURLM_OK) {
            mc = curl_multi_perform(multi, &running);
            if (running > 0 && mc == CURLM_OK) mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        const char* error = mc == CURLM_OK ? nullptr : curl_multi_strerror(mc);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->data.result != CURLE_OK && !error) error = curl_easy_strerror(m->data.result);
        }
        for (size_t k = 0; k < count; ++k) {
            curl_multi_remove_handle(multi, handles[k]);
            curl_slist_free_all(headers[k]);
        }
        return error;
    }
};

// The same exchanges, in the application's steps. `online` is called once
// those that get the application online are done.
const char* replayOnce(ReplayClient& client, const std::function<void()>& online) {
    Setup& s = *gSetup;
    for (const Setup::Step& step : s.steps) {
        if (step.first == s.toOnline) online();
        const char* error =
            step.count == 1 ? client.one(s.exchanges[step.first]) : client.atOnce(&s.exchanges[step.first], step.count);
        if (error) return error;
    }
    if (s.toOnline == s.exchanges.size()) online();
    return nullptr;
}

// Every peer a join talks to answers each exchange `seconds` late (0: at once).
void delayEveryExchange(double seconds) {
    sim::World& w = *gSetup->world;
    const std::vector<std::function<void(sim::Fault)>> peers = {
        [&](sim::Fault f) { w.maker().fault("", f); },          [&](sim::Fault f) { w.probe().fault("", f); },
        [&](sim::Fault f) { w.cmcc().generic().fault("", f); }, [&](sim::Fault f) { w.ipLocation().fault("", f); },
        [&](sim::Fault f) { w.web().fault("", f); },
    };
    for (const auto& set : peers) set(sim::Fault::delay(seconds));
    if (seconds > 0) return;
    w.maker().clearFaults();
    w.probe().clearFaults();
    w.cmcc().generic().clearFaults();
    w.ipLocation().clearFaults();
    w.web().clearFaults();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Samples {
    std::vector<double> joinWall, replayWall, joinCpu, replayCpu;
};

// Joins and replays in turn, so that both meet the same machine: a loaded
// host slows runs seconds apart by more than the difference measured. The
// ratios are of the medians, which a few runs held up by the host leave alone.
bool measure(int pairs, Samples* out) {
    Setup& s = *gSetup;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    ReplayClient client;
    bool ok = true;
    for (int i = 0; i < pairs && ok; ++i) {
        prepareReplay();
        double cpu = applicationCpu(true);
        perfControl().set("replay", true);
        auto start = Clock::now();
        const char* error = replayOnce(client, [&] { out->replayWall.push_back(ms(Clock::now() - start)); });
        perfControl().set("replay", false);
        out->replayCpu.push_back((applicationCpu(false) - cpu) * 1000);
        if (error) {
            std::fprintf(stderr, "replay failed: %s\n", error);
            ok = false;
            break;
        }

        std::string failure;
        if (!readyToJoin(&failure)) {
            std::fprintf(stderr, "%s failed\n", failure.c_str());
            ok = false;
            break;
        }
        const std::vector<sim::SeenRequest> seen = s.world->requests().all();
        const uint64_t lastSeen = seen.empty() ? 0 : seen.back().seq;
        if (gSplitThreads) splitSpan(true);
        cpu = applicationCpu(true);
        perfControl().set("join", true);
        start = Clock::now();
        const bool online = joinToOnline();
        out->joinWall.push_back(ms(Clock::now() - start));
        // What the application does right after getting online counts too.
        s.loop->runFor(0.05);
        perfControl().set("join", false);
        out->joinCpu.push_back((applicationCpu(false) - cpu) * 1000);
        if (gSplitThreads) splitSpan(false);
        const std::vector<sim::SeenRequest> window = s.world->requests().all();
        s.lastJoinExchanges = static_cast<size_t>(
            std::count_if(window.begin(), window.end(), [&](const sim::SeenRequest& r) { return r.seq > lastSeen; }));
        if (!online) {
            std::fprintf(stderr, "the join did not get online\n");
            ok = false;
        }
    }
    return ok;
}

// The replay's way online alone, `pairs` times (for the real clock's figure:
// the world's delays are real whatever the application's clock).
bool measureReplayToOnline(int pairs, std::vector<double>* out) {
    using Clock = std::chrono::steady_clock;
    ReplayClient client;
    for (int i = 0; i < pairs; ++i) {
        prepareReplay();
        const auto start = Clock::now();
        const char* error = replayOnce(client, [&] {
            out->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        });
        if (error) {
            std::fprintf(stderr, "replay failed: %s\n", error);
            return false;
        }
    }
    leaveHotspot();
    return true;
}

// On the real clock: joins to status 2, `pairs` times, with a fresh grant
// before each as for the others.
bool measureRealJoins(int pairs, std::vector<double>* out) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < pairs; ++i) {
        std::string error;
        if (!readyToJoin(&error)) {
            std::fprintf(stderr, "%s failed\n", error.c_str());
            return false;
        }
        const auto start = Clock::now();
        if (!joinToOnline()) {
            std::fprintf(stderr, "the join did not get online\n");
            return false;
        }
        out->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        gSetup->loop->runFor(0.05);
    }
    return true;
}

// Runs this program again on the real clock for its joins, and gives their
// median: a second process, since the clock is the process's.
std::optional<double> realClockJoinMedian(const char* self, int pairs) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string count = std::to_string(pairs), grant = gGrantEach ? "1" : "0";
    std::vector<std::string> args = {self, "--real-clock-joins", count, "--grant-each", grant};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    double median = 0;
    const size_t at = text.find("real clock join median ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "real clock join median %lf", &median) != 1)
        return std::nullopt;
    return median;
}

// The log's and the analytics' writer threads put their last lines down
// first: written after the removal, they would make the home anew.
void removeHome(const std::string& home) {
    if (home.empty()) return;
    QNCommon::flushLog();
    platform::Analytics::shared().waitForWrites();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

}  // namespace

int main(int argc, char** argv) {
    // The allocator as the application's launch sets it: the join is
    // measured as the application runs it.
    platform::tuneAllocator();
    int pairs = 200, delayedPairs = 60, realPairs = 20, realClockJoins = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--threads") gSplitThreads = std::atoi(argv[i + 1]) != 0;
        if (arg == "--delayed-pairs") delayedPairs = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--grant-each") gGrantEach = std::atoi(argv[i + 1]) != 0;
        if (arg == "--real-pairs") realPairs = std::max(0, std::atoi(argv[i + 1]));
        // The second process of the real clock's figure.
        if (arg == "--real-clock-joins") realClockJoins = std::max(1, std::atoi(argv[i + 1]));
    }
    constexpr double kRealDelay = 0.020, kAutomaticLoginWait = 100;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Setup setup;
    gSetup = &setup;
    std::string error;
    if (!setUp(setup, realClockJoins > 0, &error) || !buildCaStore(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.c_str());
        if (setup.world) setup.world->stop();
        platform::UserDefaults::resetStandard();
        removeHome(setup.home);
        return 1;
    }
    bool ok = true;
    if (realClockJoins > 0) {
        std::vector<double> joins;
        delayEveryExchange(kRealDelay);
        ok = measureRealJoins(realClockJoins, &joins);
        delayEveryExchange(0);
        if (ok) std::printf("real clock join median %.3f ms\n", median(joins));
    } else {
        std::printf("each join %s\n", gGrantEach ? "follows a fresh grant (its start report on the way online)"
                                                  : "is a later one of a reported session (no start report)");
        std::printf("replayed exchanges per join: %zu, %zu of them on the way online\n", setup.exchanges.size(),
                    setup.toOnline);
        for (const Setup::Step& step : setup.steps) {
            for (size_t i = step.first; i < step.first + step.count; ++i) {
                const sim::SeenRequest& r = setup.exchanges[i];
                std::printf("  %s %s %s%s%s\n", r.peer.c_str(), r.method.c_str(), r.path.c_str(),
                            i < setup.toOnline ? "" : " (beside or after)", step.count > 1 ? " (at once)" : "");
            }
        }

        Samples loopback, delayed;
        std::vector<double> realReplays;
        ok = measure(pairs, &loopback);
        if (ok) {
            delayEveryExchange(0.005);
            ok = measure(delayedPairs, &delayed);
            delayEveryExchange(0);
        }
        std::optional<double> realJoin;
        if (ok && realPairs > 0) {
            delayEveryExchange(kRealDelay);
            ok = measureReplayToOnline(realPairs, &realReplays);
            delayEveryExchange(0);
            if (ok) realJoin = realClockJoinMedian("/proc/self/exe", realPairs);
            if (ok && !realJoin) {
                std::fprintf(stderr, "the real clock's joins failed\n");
                ok = false;
            }
        }
        if (ok) {
            std::printf("loopback, %d of each: join median %.2f ms, replay median %.2f ms\n", pairs,
                        median(loopback.joinWall), median(loopback.replayWall));
            std::printf("delayed 5 ms, %d of each: join median %.2f ms, replay median %.2f ms\n", delayedPairs,
                        median(delayed.joinWall), median(delayed.replayWall));
            std::printf("cpu, %d of each: application per join median %.2f ms, replay client median %.2f ms\n", pairs,
                        median(loopback.joinCpu), median(loopback.replayCpu));
            if (realJoin) {
                std::printf("real clock, 20 ms an exchange, %d of each: join to status 2 median %.1f ms, "
                            "0.1 s and the replay's way online median %.1f ms\n",
                            realPairs, *realJoin, kAutomaticLoginWait + median(realReplays));
            }
            for (const auto& [name, seconds] : gThreadSplit) {
                std::printf("  cpu of %s per join: mean %.3f ms\n", name.c_str(), seconds * 1000 / (pairs + delayedPairs));
            }
            if (!gThreadSplit.empty()) {
                // Means beside the means above: the medians take out what a
                // busy host adds to a few runs, the means keep it.
                auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
                const double runs = static_cast<double>(pairs + delayedPairs);
                std::printf("  cpu of the application per join: mean %.3f ms; of the replay client: mean %.3f ms\n",
                            (sum(loopback.joinCpu) + sum(delayed.joinCpu)) / runs,
                            (sum(loopback.replayCpu) + sum(delayed.replayCpu)) / runs);
            }
            std::printf("exchanges in the last join's window: %zu\n", setup.lastJoinExchanges);
            std::printf("targets: loopback 1.2, delayed 1.04, cpu 1.5, real clock 1.02 or less\n");
            std::printf("loopback ratio %.3f\n", median(loopback.joinWall) / median(loopback.replayWall));
            std::printf("delayed ratio %.3f\n", median(delayed.joinWall) / median(delayed.replayWall));
            std::printf("cpu ratio %.3f\n", median(loopback.joinCpu) / median(loopback.replayCpu));
            if (realJoin) std::printf("real clock ratio %.3f\n", *realJoin / (kAutomaticLoginWait + median(realReplays)));
        }
    }
    leaveHotspot();
    setup.screen.reset();
    setup.loop->runUntilIdle();
    setup.world->stop();
    platform::UserDefaults::resetStandard();
    removeHome(setup.home);
    return ok ? 0 : 1;
}
