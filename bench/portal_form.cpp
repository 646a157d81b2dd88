// Reading a login form of many inputs: the cost per input of a form of
// 50,000 inputs against one of 1,000, for the XPath form reader (the
// generic China Mobile engine's) and the page parser's named-form reader
// (the Zhejiang engine's). A reader that is linear in the inputs prints
// ratios near 1. The cost is the CPU time of a read, after one read of the
// same form that is not timed: the first read of a large form pays for the
// process's heap growing to hold it, once, which says nothing of how the
// reader scales. Each size is read in several repetitions of at least half
// a second, interleaved in a random order, and the ratio is that of the
// fastest repetitions: on a shared machine the neighbours' load only ever
// slows a repetition (the large form, whose tree does not fit in the
// caches, the more), so the fastest is the reader's own cost. The mean's
// ratio is printed beside it. Pin it to one core for a figure:
//   taskset -c 7 bench_portal_form
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/loop/Allocator.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "portal/PortalCore.h"
#include "portal/QNHtmlParser.h"

namespace {

const std::string& pageOf(int64_t inputs) {
    static std::map<int64_t, std::string> pages;
    std::string& page = pages[inputs];
    if (page.empty()) {
        page = "<html><body><form name=\"loginform\" action=\"http://211.136.1.1/login.do\" method=\"post\">\n";
        for (int64_t i = 0; i < inputs; ++i)
            page += "<input type=\"hidden\" name=\"f" + std::to_string(i) + "\" value=\"v" + std::to_string(i) + "\">\n";
        page += "</form></body></html>\n";
    }
    return page;
}

void BM_XPathFormReader(benchmark::State& state) {
    const std::string& page = pageOf(state.range(0));
    benchmark::DoNotOptimize(portal::readFormByXPath(page, "//form[@name='loginform']"));
    for (auto _ : state) {
        portal::FormReading reading = portal::readFormByXPath(page, "//form[@name='loginform']");
        if (reading.form.fields.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("inputs missing");
        benchmark::DoNotOptimize(reading);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_XPathFormReader)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_NamedFormReader(benchmark::State& state) {
    const std::string& page = pageOf(state.range(0));
    benchmark::DoNotOptimize(QNHtmlParser::readNamedForm("loginform", page));
    for (auto _ : state) {
        portal::PortalForm form = QNHtmlParser::readNamedForm("loginform", page);
        // This reader looks for the form in the page's first third only.
        if (form.fields.size() < static_cast<size_t>(state.range(0) / 4)) state.SkipWithError("inputs missing");
        benchmark::DoNotOptimize(form);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NamedFormReader)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The readers run in the allocator's set-up of the application.
    platform::tuneAllocator();
    char home[] = "/tmp/qn-bench-form-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    platform::AppPaths::setHome(home);
    platform::UserDefaults::resetStandard();
    QNSettingData::saveLogOpenFlag(false);

    // Seven repetitions of at least half a second each, interleaved, unless
    // the command line says otherwise (its flags come after these and win).
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=7";
    char minTime[] = "--benchmark_min_time=0.5";
    args.insert(args.begin() + 1, {interleave, repetitions, minTime});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times per run of 50 times the inputs, over 50: the cost per input.
    for (const char* reader : {"BM_XPathFormReader", "BM_NamedFormReader"}) {
        const std::string big = std::string(reader) + "/50000", small = std::string(reader) + "/1000";
        std::optional<double> fastest = reporter.fastestRatio(big, small), mean = reporter.ratio(big, small);
        if (fastest && mean)
            std::printf("%s: cost per input at 50k / at 1k: %.2f (target 1.5; of the means %.2f)\n", reader,
                        *fastest / 50.0, *mean / 50.0);
        else
            std::printf("%s: not measured\n", reader);
    }
    benchmark::Shutdown();

    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return reporter.failed() ? 1 : 0;
}
