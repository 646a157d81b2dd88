// addLog on a long log file against a short one: appending must cost the same
// however long the file has grown. Prints the ratio of the two (target 1.5 or less).
// And addLog of a hostile 1 MB page against a 10 KB one, per byte: redacting
// a page must cost time linear in its size. Prints that ratio too (target 1.5
// or less).
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/QNCommon.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"

namespace {

constexpr size_t kLong = 10u * 1024u * 1024u;
constexpr size_t kShort = 1024u;

// unit repeated to exactly size bytes.
std::string repeated(const std::string& unit, size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    text.resize(size);
    return text;
}

// A fresh application home in /tmp for one benchmark, removed afterwards.
class BenchHome {
public:
    BenchHome() {
        char pattern[] = "/tmp/qn-bench-addlog-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        platform::AppPaths::setHome(dir_);
        platform::UserDefaults::resetStandard();
    }
    ~BenchHome() {
        platform::UserDefaults::resetStandard();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return !dir_.empty(); }

private:
    std::string dir_;
};

void BM_AddLog(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchHome home;
    if (!home.ok()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = QNCommon::logFilePath();
    if (!platform::writeFileAtomic(
            path, repeated("\n\n2024-01-01 08:00:00 +0000:[QNBench filler] detection step done", size))) {
        state.SkipWithError("cannot write the log file");
        return;
    }
    const std::string line = "[QNCMCCProtocol isNetworkAuthentication] probe answered 302, portal login address found";
    int64_t sinceReset = 0;
    for (auto _ : state) {
        QNCommon::addLog(line);
        QNCommon::flushLog();  // the entry's whole cost: the writer's part too
        // Keep the file at its starting size, so the short case stays short.
        if (++sinceReset == 1000) {
            state.PauseTiming();
            if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) state.SkipWithError("truncate failed");
            sinceReset = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AddLog)->Arg(kShort)->Arg(kLong);

constexpr size_t kSmallPage = 10u * 1024u;
constexpr size_t kLargePage = 1024u * 1024u;

// Text that the redaction once took quadratic time over: near-misses of the
// secret field names, header-dump keys without values, hidden inputs
// without an end, all packed without line ends between some of them.
const std::string kHostileUnit =
    "pwdpwdpwdpwd passwordpassword useruserusername key:key:key: "
    "<input hidden pwd <input type=hidden name=PWD value=s3cret>\n"
    "key:Cookie value:sid=1\n\"pwd\"\"user\" UserName=138&userPwd=x\n";

void BM_AddLogHostilePage(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    BenchHome home;
    if (!home.ok()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string page = repeated(kHostileUnit, size);
    const std::string path = QNCommon::logFilePath();
    for (auto _ : state) {
        QNCommon::addLog(page);
        QNCommon::flushLog();
        state.PauseTiming();
        ::unlink(path.c_str());  // each entry lands in a file of the same size
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_AddLogHostilePage)->Arg(kSmallPage)->Arg(kLargePage);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string shortName = "BM_AddLog/" + std::to_string(kShort);
    const std::string longName = "BM_AddLog/" + std::to_string(kLong);
    reporter.printRatio("addLog 10 MB / 1 KB log", longName, shortName, "1.5 or less");
    // Per byte: the large page's time over the small one's, over their sizes.
    const std::string smallPage = "BM_AddLogHostilePage/" + std::to_string(kSmallPage);
    const std::string largePage = "BM_AddLogHostilePage/" + std::to_string(kLargePage);
    if (std::optional<double> r = reporter.ratio(largePage, smallPage)) {
        std::printf("addLog of a hostile page, cost per byte 1 MB / 10 KB: %.2f (target 1.5 or less)\n",
                    *r * double(kSmallPage) / double(kLargePage));
    } else {
        std::printf("addLog of a hostile page, cost per byte 1 MB / 10 KB: not measured\n");
    }
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
