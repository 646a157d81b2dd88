// Reading a 100 KB GB18030 portal page: decoding it and extracting its login
// form with the page parser, against libxml2 parsing the same page's UTF-8
// bytes alone. Prints the ratio of the two. The diagnostic log is closed, so
// that only the reading is measured (bench_addlog measures the log).
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/QNSettingData.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "portal/QNHtmlParser.h"
#include "sim/PortalPages.h"

namespace {

constexpr size_t kPageBytes = 100u * 1024u;

const std::string& utf8Page() {
    static const std::string page =
        sim::PortalPages::largeCmccLoginPage(kPageBytes, "http://211.136.1.1/portal/login.do", "1037.0571.571.00");
    return page;
}

const std::string& gbPage() {
    static const std::string bytes = sim::PortalPages::gb18030(utf8Page());
    return bytes;
}

void BM_DecodeAndExtractLoginForm(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<std::string> text = platform::Charset::toUtf8(gbPage(), "gbk");
        platform::Json form = QNHtmlParser::parseFormContent("loginform", text);
        if (!form.contains("USER")) state.SkipWithError("login form not found");
        benchmark::DoNotOptimize(form);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbPage().size()));
}
BENCHMARK(BM_DecodeAndExtractLoginForm);

void BM_Libxml2ParseAlone(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(utf8Page());
        if (!doc) state.SkipWithError("page did not parse");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8Page().size()));
}
BENCHMARK(BM_Libxml2ParseAlone);

}  // namespace

int main(int argc, char** argv) {
    char home[] = "/tmp/qn-bench-portal-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    platform::AppPaths::setHome(home);
    platform::UserDefaults::resetStandard();
    QNSettingData::saveLogOpenFlag(false);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("decode and extract the login form / libxml2 parse alone", "BM_DecodeAndExtractLoginForm",
                        "BM_Libxml2ParseAlone");
    benchmark::Shutdown();

    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
