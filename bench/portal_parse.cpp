// Reading a 100 KB GB18030 portal page as the engines read it: the body
// decoded by the charset its <meta> tag names (as the HTTP layer does for a
// reply whose header names none), then the login form read by the form
// reader the engines call, with the diagnostic log open as in the
// application (the reader logs the page). Set beside libxml2 parsing the
// same page's UTF-8 bytes alone.
//
// The two run in turn, alternating which goes first, so that a loaded
// machine weighs on both alike. Each is timed twice: by the wall clock, and
// by the process's CPU time, which a loaded machine disturbs far less and
// which counts the log's own thread writing the page (the reader's turn
// ends once the log has written it). The figures are ratios of medians;
// the last line, "reader ratio X", is the CPU one.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "portal/PortalCore.h"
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

    auto reader = [&] {
        const std::string charset = platform::Charset::metaCharset(gb).value_or("");
        const std::string text = platform::Charset::toUtf8(gb, charset).value_or(std::string());
        const portal::PortalForm form = QNHtmlParser::readNamedForm("loginform", text);
        if (form.action.empty() || form.fields.empty()) {
            std::fprintf(stderr, "login form not found\n");
            std::exit(1);
        }
        QNCommon::flushLog();
    };
    auto bare = [&] {
        if (!platform::HtmlDocument::parse(utf8)) {
            std::fprintf(stderr, "page did not parse\n");
            std::exit(1);
        }
    };

    for (int i = 0; i < 5; ++i) {
        reader();
        bare();
    }
    Times readerTimes, bareTimes;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            readerTimes.measure(reader);
            bareTimes.measure(bare);
        } else {
            bareTimes.measure(bare);
            readerTimes.measure(reader);
        }
    }
    if (!std::filesystem::exists(QNCommon::logFilePath())) {
        std::fprintf(stderr, "the log was not written\n");
        return 1;
    }

    const double rw = median(readerTimes.wall), bw = median(bareTimes.wall);
    const double rc = median(readerTimes.cpu), bc = median(bareTimes.cpu);
    std::printf("page %zu bytes (GB18030), %d rounds\n", gb.size(), rounds);
    std::printf("decode and read the login form, log open: median %.3f ms wall, %.3f ms CPU\n", rw * 1e3, rc * 1e3);
    std::printf("libxml2 parse of the UTF-8 page alone:    median %.3f ms wall, %.3f ms CPU\n", bw * 1e3, bc * 1e3);
    std::printf("wall ratio %.2f\n", bw > 0 ? rw / bw : 0.0);
    std::printf("reader ratio %.2f\n", bc > 0 ? rc / bc : 0.0);

    QNSettingData::saveLogOpenFlag(false);
    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
