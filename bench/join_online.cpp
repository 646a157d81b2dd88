// Join to online on the generic China Mobile portal with a lent account:
// from joining "CMCC" until the connection screen shows status 2, against a
// bare libcurl replay of the same exchanges (the probes, the login page, the
// login post and the start report) on the same simulated world. The
// screen's deliberate waits run on a manual clock and cost nothing. Prints
// the ratio of their median times, measured in turn.

#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNInitClientInfo.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "portal/QNCMCCR2Protocol.h"
#include "portal/QNR2Bean.h"
#include "sim/World.h"

namespace {

struct Setup {
    std::string home;
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    std::unique_ptr<sim::World> world;
    std::shared_ptr<QNNewMainViewController> screen;
    // The exchanges of one join, as the world saw them, for the replay.
    std::vector<sim::SeenRequest> exchanges;
};

Setup* gSetup = nullptr;

bool pump(const std::function<bool()>& pred, double seconds = 10) { return gSetup->loop->runUntil(pred, seconds); }

// Off the hotspot again, logged out, with the portal closed: the state
// before a join. Lets the previous join's last replies arrive first.
void leaveHotspot() {
    Setup& s = *gSetup;
    pump([] { return false; }, 0.02);
    QNSettingData::clearLogined();
    s.world->leaveNetwork();
    s.world->letThrough("CMCC", false);
    pump([&] { return s.screen->pendingChecks() == 0 && !s.screen->isGettingStattus(); });
    s.loop->runUntilIdle();
}

// The user joins "CMCC" and comes back to the application: detection, the
// automatic login 0.1 s later on the clock, the start report's reply.
bool joinToOnline() {
    Setup& s = *gSetup;
    s.world->joinNetwork("CMCC");
    platform::NotificationCenter::defaultCenter().post(platform::ui::kApplicationDidBecomeActiveNotification);
    s.loop->runUntilIdle();
    s.loop->advance(0.1);
    // Stops at the task that sets the status: what it leaves for later
    // turns (the package sync) is not part of getting online.
    return s.loop->runUntilTaskMakes([&] { return s.screen->curStatus() == STATUS_NETWORK_OK; });
}

bool setUp(Setup& s, std::string* error) {
    char pattern[] = "/tmp/qn-bench-join-XXXXXX";
    if (!mkdtemp(pattern)) return *error = "no home", false;
    s.home = pattern;
    platform::AppPaths::setHome(s.home);
    platform::UserDefaults::resetStandard();
    if (platform::AppConfig::load().has_value()) return *error = "configuration", false;
    s.clock = std::make_shared<platform::ManualClock>(1700000000.0);
    s.loop = std::make_shared<platform::MainLoop>(s.clock);
    platform::MainLoop::setMain(s.loop);
    s.loop->bindToCurrentThread();
    s.world = std::make_unique<sim::World>();
    if (!s.world->start(error) || !s.world->install(error)) return false;

    auto registration = QNInitClientInfo::init();
    if (!pump([&] { return registration->isInitSuccess(); }, 30)) return *error = "registration", false;

    // A lent China Mobile account, as the carrier card obtains it.
    auto grant = std::make_shared<QNCMCCR2Protocol>(QNCommon::getLocation(QNSettingData::getUserProvince()),
                                                    std::string("CMCC"), std::string(), std::string(), std::string(),
                                                    std::string(), std::string(), std::string());
    std::optional<std::string> reply = grant->startSyncRequest(true);
    auto bean = QNBaseBean::createWithJsonString<QNR2Bean>(reply.value_or(""));
    if (!bean->valid()) return *error = "grant", false;
    QNSettingData::saveR2CountDataTypeCode(bean->data, std::string("CMCC"), bean->code);
    QNSettingData::saveR2SessionID(bean->sessionId);
    if (!QNSettingData::getCMCCR2CountBean()) return *error = "lent account", false;

    s.screen = QNNewMainViewController::create();
    s.screen->view();
    s.loop->runUntilIdle();

    // One join as warm-up; its exchanges are the replay's script.
    leaveHotspot();
    s.world->requests().clear();
    if (!joinToOnline()) return *error = "the warm-up join did not get online", false;
    for (const sim::SeenRequest& r : s.world->requests().all()) {
        if (r.path == "/favicon.ico" || r.path == "/portal" || r.path == "/login" || r.path == "/ics/r2start") {
            s.exchanges.push_back(r);
        }
    }
    return true;
}

void BM_AppJoinToOnline(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        leaveHotspot();
        state.ResumeTiming();
        if (!joinToOnline()) {
            state.SkipWithError("the join did not get online");
            break;
        }
    }
}
BENCHMARK(BM_AppJoinToOnline)->UseRealTime()->Unit(benchmark::kMillisecond);

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// On the hotspot, with the portal not yet passed: the state the replay
// starts from.
void prepareReplay() {
    Setup& s = *gSetup;
    leaveHotspot();
    s.world->joinNetwork("CMCC");
    pump([&] { return s.screen->pendingChecks() == 0 && !s.screen->isGettingStattus(); });
    s.loop->runUntilIdle();
}

// The same exchanges with a bare libcurl handle: same methods, addresses,
// user agents, cookies and bodies, redirects not followed.
const char* replayOnce(CURL* h) {
    Setup& s = *gSetup;
    const std::string ca = s.world->caFile();
    for (const sim::SeenRequest& r : s.exchanges) {
        const bool tls = r.peer.find("Tls") != std::string::npos;
        std::string url = std::string(tls ? "https://" : "http://") + r.header("Host").value_or("") + r.path;
        if (!r.rawQuery.empty()) url += "?" + r.rawQuery;
        curl_easy_reset(h);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
        curl_slist* headers = nullptr;
        for (const char* name : {"User-Agent", "Cookie", "Content-Type"}) {
            if (auto v = r.header(name)) headers = curl_slist_append(headers, (std::string(name) + ": " + *v).c_str());
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        if (r.method == "POST") {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.c_str());
        }
        const CURLcode rc = curl_easy_perform(h);
        curl_slist_free_all(headers);
        if (rc != CURLE_OK) return curl_easy_strerror(rc);
    }
    return nullptr;
}

void BM_RawCurlReplay(benchmark::State& state) {
    CURL* h = curl_easy_init();
    for (auto _ : state) {
        state.PauseTiming();
        prepareReplay();
        state.ResumeTiming();
        if (const char* error = replayOnce(h)) {
            state.SkipWithError(error);
            break;
        }
    }
    curl_easy_cleanup(h);
}
BENCHMARK(BM_RawCurlReplay)->UseRealTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Joins and replays in turn, so that both meet the same machine: a loaded
// host slows runs seconds apart by more than the difference measured. The
// ratio is of the medians, which a few runs held up by the host leave alone.
std::optional<double> pairedRatio(int pairs) {
    using Clock = std::chrono::steady_clock;
    CURL* h = curl_easy_init();
    std::vector<double> joins, replays;
    for (int i = 0; i < pairs; ++i) {
        prepareReplay();
        auto start = Clock::now();
        const char* error = replayOnce(h);
        replays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (error) {
            std::fprintf(stderr, "replay failed: %s\n", error);
            curl_easy_cleanup(h);
            return std::nullopt;
        }
        leaveHotspot();
        start = Clock::now();
        const bool online = joinToOnline();
        joins.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!online) {
            std::fprintf(stderr, "the join did not get online\n");
            curl_easy_cleanup(h);
            return std::nullopt;
        }
    }
    curl_easy_cleanup(h);
    std::printf("in turn, %d of each: join median %.2f ms, replay median %.2f ms\n", pairs, median(joins),
                median(replays));
    return median(joins) / median(replays);
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Setup setup;
    gSetup = &setup;
    std::string error;
    if (!setUp(setup, &error)) {
        std::fprintf(stderr, "set-up failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("replayed exchanges per join: %zu\n", setup.exchanges.size());

    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=6", interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {reps.data(), interleave.data()});
    int nargs = static_cast<int>(args.size());
    benchmark::Initialize(&nargs, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.printRatio("ratio of the means above", "BM_AppJoinToOnline/real_time", "BM_RawCurlReplay/real_time");
    const std::optional<double> ratio = pairedRatio(300);
    if (ratio) std::printf("ratio join to online / raw libcurl replay: %.2f (target 1.1 or less)\n", *ratio);
    const int rc = ratio ? 0 : 1;
    leaveHotspot();
    setup.screen.reset();
    setup.loop->runUntilIdle();
    setup.world->stop();
    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(setup.home, ec);
    return rc;
}
