// Reading a 100 KB GB18030 portal page as the engines read it: the body
// decoded by the charset its <meta> tag names (as the HTTP layer does for a
// reply whose header names none), then the login form read by the form
// reader the engines call, with the diagnostic log open as in the
// application (the reader logs the page). Set beside libxml2 parsing the
// same page's UTF-8 bytes alone.
//
// The two run in turn, alternating which goes first, so that a loaded
// machine weighs on both alike; the figure is the ratio of their medians.
// The last line reads "reader ratio X".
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

template <typename F>
double secondsOf(F&& f) {
    const Clock::time_point start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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
    std::vector<double> readerTimes, bareTimes;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            readerTimes.push_back(secondsOf(reader));
            bareTimes.push_back(secondsOf(bare));
        } else {
            bareTimes.push_back(secondsOf(bare));
            readerTimes.push_back(secondsOf(reader));
        }
        // The log's writer keeps up between rounds, as between pages in the app.
        if (i % 20 == 19) QNCommon::flushLog();
    }
    QNCommon::flushLog();

    const double r = median(readerTimes), b = median(bareTimes);
    std::printf("page %zu bytes (GB18030), %d rounds\n", gb.size(), rounds);
    std::printf("decode and read the login form, log open: median %.3f ms\n", r * 1e3);
    std::printf("libxml2 parse of the UTF-8 page alone:    median %.3f ms\n", b * 1e3);
    std::printf("reader ratio %.2f\n", b > 0 ? r / b : 0.0);

    QNSettingData::saveLogOpenFlag(false);
    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
