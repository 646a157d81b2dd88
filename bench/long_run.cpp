// A long run: the composed application on the simulated world, driven
// through the terminal front end ("join CMCC", online for a while, "leave")
// for many cycles with a lent China Mobile account. Prints how much the
// process's resident memory and the application's home grow per cycle, so
// that anything kept without end shows: from launch (what a user's
// process grows by, first cycles included), and after the first cycles
// (what keeps growing). The growth from launch is split into the heap and
// stacks and the pages of files (the libraries' code and tables a join is
// the first to use), and the live heap is printed beside it: what the
// allocator's blocks in use hold, which tells data the process keeps from
// room the allocator holds free. The clock is a manual one moved along: the
// screen's waits cost no real time.
//
// The analytics file (a cap of its own) is printed beside: a run long
// enough shows the cap trimming it; --analytics-start KB starts it that
// full (lines of an earlier run), so that a shorter run reaches the cap.
//
//   bench_long_run [--cycles N] [--warm-up N] [--analytics-start KB]
//                                    (300 cycles by default, after 10 to warm up)

#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FrontEnd.h"
#include "LentGrant.h"
#include "application/QNAppDelegateImpl.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/loop/MainLoop.h"
#include "platform/services/Analytics.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "shell/QNAppDelegate.h"
#include "sim/World.h"

namespace {

// A line of the process's status, in kB: the resident memory in all
// ("VmRSS"), or its part that is the heap and stacks ("RssAnon") or pages
// of files, the program's code among them ("RssFile").
long statusKb(const std::string& field = "VmRSS") {
    std::ifstream in("/proc/self/status");
    const std::string key = field + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return 0;
}

long residentKb() { return statusKb(); }

// What the allocator's blocks in use hold, in all its arenas: the part of
// the heap that is live data rather than free room the allocator keeps.
double liveHeapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

uintmax_t treeBytes(const std::string& dir) {
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) total += it->file_size(ec);
    }
    return total;
}

struct Run {
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    sim::World world;
    std::shared_ptr<QNNewMainViewController> screen;

    // Lets replies arrive and moves the clock along until pred holds.
    bool until(const std::function<bool()>& pred, int steps = 200) {
        for (int i = 0; i < steps; ++i) {
            if (pred()) return true;
            loop->runUntil(pred, 0.05);
            loop->advance(0.25);
        }
        return pred();
    }
    void passTime(double seconds) {
        for (double t = 0; t < seconds; t += 0.5) {
            loop->runUntil([] { return false; }, 0.005);
            loop->advance(0.5);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    int cycles = 300, warmUp = 10;
    long analyticsStartKb = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--cycles") cycles = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--warm-up") warmUp = std::max(0, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--analytics-start") analyticsStartKb = std::max(0L, std::atol(argv[i + 1]));
    }
    char pattern[] = "/tmp/qn-bench-long-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string home = pattern;
    platform::AppPaths::setHome(home);
    platform::UserDefaults::resetStandard();
    const std::string analyticsFile = platform::AppPaths::path("Library/Caches/analytics.jsonl");
    if (analyticsStartKb > 0) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(analyticsFile).parent_path(), ec);
        std::ofstream earlier(analyticsFile, std::ios::binary);
        const std::string line = "{\"name\":\"earlier\",\"attributes\":{}}\n";
        for (long written = 0; written + static_cast<long>(line.size()) <= analyticsStartKb * 1024; written += static_cast<long>(line.size()))
            earlier << line;
    }
    auto analyticsKb = [&analyticsFile] {
        platform::Analytics::shared().waitForWrites();
        std::error_code ec;
        const auto size = std::filesystem::file_size(analyticsFile, ec);
        return ec ? 0.0 : static_cast<double>(size) / 1024.0;
    };
    double analyticsMaxKb = 0;

    Run run;
    run.clock = std::make_shared<platform::ManualClock>(1700000000.0);
    run.loop = std::make_shared<platform::MainLoop>(run.clock);
    platform::MainLoop::setMain(run.loop);
    run.loop->bindToCurrentThread();
    std::string error;
    if (!run.world.start(&error) || !run.world.install(&error)) {
        std::fprintf(stderr, "the world did not start: %s\n", error.c_str());
        return 1;
    }
    // The world shares the process but is not the application: the
    // requests it would keep for tests to read are nobody's here.
    run.world.requests().setWindow(0);

    std::ofstream discard("/dev/null");
    FrontEnd::World actions;
    actions.join = [&run](const std::string& ssid, FrontEnd::World::Then then) {
        FrontEnd::World::Answer a;
        if (!run.world.joinNetwork(ssid)) a.error = "no hotspot named \"" + ssid + "\"";
        then(a);
    };
    actions.leave = [&run](FrontEnd::World::Then then) {
        run.world.leaveNetwork();
        then({});
    };
    FrontEnd front(actions, discard, false);
    auto command = [&](const std::string& line) { front.execute(line, nullptr); };

    auto& app = platform::ui::Application::shared();
    app.setDelegate(makeApplicationDelegate());
    app.launch();
    if (!run.until([] { return !QNSettingData::getCID().empty() && !QNSettingData::getUserProvince().empty(); })) {
        std::fprintf(stderr, "the launch did not settle\n");
        return 1;
    }
    run.passTime(3);
    while (app.alerts().top()) command("alert 0");
    auto delegate = QNAppDelegate::getMainAppDelegate();
    auto tabs = delegate ? delegate->getMainTabViewController() : nullptr;
    run.screen = tabs ? std::dynamic_pointer_cast<QNNewMainViewController>(tabs->viewControllers().at(0)) : nullptr;
    if (!run.screen || !bench::grantCmccAccount()) {
        std::fprintf(stderr, "no connection screen or no lent account\n");
        return 1;
    }

    int offline = 0;
    auto cycle = [&] {
        command("join CMCC");
        if (!run.until([&] { return run.screen->curStatus() == STATUS_NETWORK_OK; })) ++offline;
        run.passTime(5);  // online: the clock ticks, the reports go
        command("leave");
        // The portal's session ends with the device gone.
        run.world.letThrough("CMCC", false);
        run.until([&] { return run.screen->pendingChecks() == 0 && !run.screen->isGettingStattus(); });
        run.passTime(2);
        while (app.alerts().top()) command("alert 0");
    };

    // The benchmark's own reading of the home (its file-system code) is not
    // the application's: run once before the first figure.
    treeBytes(home);
    const long launchedKb = residentKb(), launchedAnonKb = statusKb("RssAnon"), launchedFileKb = statusKb("RssFile");
    const double launchedLiveMb = liveHeapMb();
    for (int i = 0; i < warmUp; ++i) cycle();
    const long startKb = residentKb();
    const uintmax_t startBytes = treeBytes(home);
    const double analyticsStart = analyticsKb();
    for (int i = 1; i <= cycles; ++i) {
        cycle();
        if (i % 10 == 0) analyticsMaxKb = std::max(analyticsMaxKb, analyticsKb());
        if (i % 100 == 0 && i < cycles)
            std::printf("after %d cycles: %.1f MB, analytics file %.1f KB\n", i, residentKb() / 1024.0, analyticsKb());
    }
    const long endKb = residentKb(), endAnonKb = statusKb("RssAnon"), endFileKb = statusKb("RssFile");
    const double endLiveMb = liveHeapMb();
    const uintmax_t endBytes = treeBytes(home);

    std::printf("cycles: %d after %d to warm up; joins that did not get online: %d\n", cycles, warmUp, offline);
    std::printf("resident memory: %.1f MB launched, %.1f MB warmed up, %.1f MB at the end\n", launchedKb / 1024.0,
                startKb / 1024.0, endKb / 1024.0);
    std::printf("home: %.1f KB warmed up, %.1f KB at the end\n", startBytes / 1024.0, endBytes / 1024.0);
    const int allCycles = cycles + warmUp;
    std::printf("rss growth from launch %.2f MB over %d cycles, %.2f MB per 300 cycles (target: under 2 MB)\n",
                (endKb - launchedKb) / 1024.0, allCycles,
                static_cast<double>(endKb - launchedKb) / 1024.0 * 300.0 / allCycles);
    std::printf("  of which heap and stacks %.2f MB, pages of files (code included) %.2f MB\n",
                (endAnonKb - launchedAnonKb) / 1024.0, (endFileKb - launchedFileKb) / 1024.0);
    std::printf("  live heap %.2f MB launched, %.2f MB at the end\n", launchedLiveMb, endLiveMb);
    std::printf("rss growth after warm-up %.2f MB over %d cycles, %.1f KB a cycle\n", (endKb - startKb) / 1024.0,
                cycles, static_cast<double>(endKb - startKb) / cycles);
    std::printf("analytics file: %.1f KB warmed up, at most %.1f KB, %.1f KB at the end (its cap: %zu KB, trimmed to half)\n",
                analyticsStart, analyticsMaxKb, analyticsKb(), platform::Analytics::kFileLimit / 1024);
    std::printf("home growth %.1f KB over %d cycles, %.2f KB a cycle\n",
                (static_cast<double>(endBytes) - static_cast<double>(startBytes)) / 1024.0, cycles,
                (static_cast<double>(endBytes) - static_cast<double>(startBytes)) / 1024.0 / cycles);

    run.screen.reset();
    platform::ui::Application::resetShared();
    platform::UserDefaults::resetStandard();
    run.world.stop();
    // The writers run on their own thread: what they still hold would make
    // the home again after it was removed.
    QNCommon::flushLog();
    platform::Analytics::shared().waitForWrites();
    platform::AppPaths::setHome("");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return offline == 0 ? 0 : 1;
}
