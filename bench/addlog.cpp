// addLog on a long log file against a short one: appending must cost the same
// however long the file has grown. Prints the ratio of the two (target 1.5 or less).
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/QNCommon.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"

namespace {

constexpr size_t kLong = 10u * 1024u * 1024u;
constexpr size_t kShort = 1024u;

std::string filler(size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += "\n\n2024-01-01 08:00:00 +0000:[QNBench filler] detection step done";
    text.resize(size);
    return text;
}

void BM_AddLog(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    char pattern[] = "/tmp/qn-bench-addlog-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    platform::AppPaths::setHome(pattern);
    platform::UserDefaults::resetStandard();
    const std::string path = QNCommon::logFilePath();
    if (!platform::writeFileAtomic(path, filler(size))) {
        state.SkipWithError("cannot write the log file");
        return;
    }
    const std::string line = "[QNCMCCProtocol isNetworkAuthentication] probe answered 302, portal login address found";
    int64_t sinceReset = 0;
    for (auto _ : state) {
        QNCommon::addLog(line);
        // Keep the file at its starting size, so the short case stays short.
        if (++sinceReset == 1000) {
            state.PauseTiming();
            if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) state.SkipWithError("truncate failed");
            sinceReset = 0;
            state.ResumeTiming();
        }
    }
    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(BM_AddLog)->Arg(kShort)->Arg(kLong);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string shortName = "BM_AddLog/" + std::to_string(kShort);
    const std::string longName = "BM_AddLog/" + std::to_string(kLong);
    reporter.printRatio("addLog 10 MB / 1 KB log", longName, shortName, "1.5 or less");
    benchmark::Shutdown();
    return 0;
}
