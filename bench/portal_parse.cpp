// Reading a 100 KB GB18030 portal page as the engines read it: the body
// decoded by the charset its <meta> tag names (as the HTTP layer does for a
// reply whose header names none), then the login form read by the reader
// each engine calls, with the diagnostic log open as in the application:
// the generic China Mobile engine's XPath reader, and the Zhejiang engine's
// named-form reader (which logs the page). Each set beside libxml2 parsing
// the same page's UTF-8 bytes alone.
//
// The three run in turn, rotating which goes first, so that a loaded
// machine weighs on all alike. Each is timed twice: by the wall clock, and
// by the process's CPU time, which a loaded machine disturbs far less and
// which counts the log's own thread writing the page (a reader's turn ends
// once the log has written what it logged). The figures are ratios of
// medians; the "reader ratio" lines are the CPU ones.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "portal/PortalCore.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNHtmlParser.h"
#include "sim/PortalPages.h"

namespace {

constexpr size_t kPageBytes = 100u * 1024u;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Times {
    std::vector<double> wall, cpu;

    template <typename F>
    void measure(F&& f) {
        const double cpuStart = processCpuSeconds();
        const Clock::time_point start = Clock::now();
        f();
        wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        cpu.push_back(processCpuSeconds() - cpuStart);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    char home[] = "/tmp/qn-bench-portal-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    platform::AppPaths::setHome(home);
    platform::UserDefaults::resetStandard();
    QNSettingData::saveLogOpenFlag(true);

    const std::string utf8 =
        sim::PortalPages::largeCmccLoginPage(kPageBytes, "http://211.136.1.1/portal/login.do", "1037.0571.571.00");
    const std::string gb = sim::PortalPages::gb18030(utf8);

    auto decoded = [&] {
        const std::string charset = platform::Charset::metaCharset(gb).value_or("");
        return platform::Charset::toUtf8(gb, charset).value_or(std::string());
    };
    auto found = [](const portal::PortalForm& form) {
        if (form.action.empty() || form.fields.empty()) {
            std::fprintf(stderr, "login form not found\n");
            std::exit(1);
        }
    };
    auto xpathReader = [&] {
        const std::string text = decoded();
        std::optional<portal::PortalForm> form =
            QNCMCCBase::readLoginForm("[bench]", text, "//form[@name='loginform']");
        found(form.value_or(portal::PortalForm{}));
        QNCommon::flushLog();
    };
    auto namedReader = [&] {
        const std::string text = decoded();
        found(QNHtmlParser::readNamedForm("loginform", text));
        QNCommon::flushLog();
    };
    auto bare = [&] {
        if (!platform::HtmlDocument::parse(utf8)) {
            std::fprintf(stderr, "page did not parse\n");
            std::exit(1);
        }
    };

    for (int i = 0; i < 5; ++i) {
        xpathReader();
        namedReader();
        bare();
    }
    Times xpathTimes, namedTimes, bareTimes;
    const std::vector<std::pair<Times*, std::function<void()>>> turns = {
        {&xpathTimes, xpathReader}, {&namedTimes, namedReader}, {&bareTimes, bare}};
    for (int i = 0; i < rounds; ++i) {
        for (size_t k = 0; k < turns.size(); ++k) {
            const auto& [times, run] = turns[(i + k) % turns.size()];
            times->measure(run);
        }
    }
    if (!std::filesystem::exists(QNCommon::logFilePath())) {
        std::fprintf(stderr, "the log was not written\n");
        return 1;
    }

    const double bw = median(bareTimes.wall), bc = median(bareTimes.cpu);
    std::printf("page %zu bytes (GB18030), %d rounds\n", gb.size(), rounds);
    std::printf("libxml2 parse of the UTF-8 page alone:        median %.3f ms wall, %.3f ms CPU\n", bw * 1e3,
                bc * 1e3);
    for (const auto& [label, times] : {std::pair<const char*, const Times*>{"generic, XPath reader", &xpathTimes},
                                       std::pair<const char*, const Times*>{"Zhejiang, named-form reader", &namedTimes}}) {
        const double rw = median(times->wall), rc = median(times->cpu);
        std::printf("decode and read the login form (%s), log open: median %.3f ms wall, %.3f ms CPU\n", label,
                    rw * 1e3, rc * 1e3);
        std::printf("wall ratio (%s) %.2f\n", label, bw > 0 ? rw / bw : 0.0);
        std::printf("reader ratio (%s) %.2f\n", label, bc > 0 ? rc / bc : 0.0);
    }

    QNSettingData::saveLogOpenFlag(false);
    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
