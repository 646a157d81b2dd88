// The settings store under the load the application puts on it: many small
// reads (the status clock reads a few keys every second) and saves that write
// the whole store out at once. Each measurement is set beside a baseline from
// the same run: a map lookup for a read, the bare atomic write of the same
// bytes, synced, for a save. The lent account, which the connection screen reads
// several times per status check, is set beside a plain read of the key that
// holds it.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"
#include "sim/CryptoVectors.h"
#include "sim/PackageVectors.h"

namespace fs = std::filesystem;
using platform::Json;
using platform::UserDefaults;

namespace {

constexpr int kKeys = 500;

std::string key(int i) { return "QN_BENCH_KEY_" + std::to_string(i); }

struct Store {
    std::string dir;
    std::unique_ptr<UserDefaults> defaults;
    std::map<std::string, Json> plain;

    Store() {
        dir = (fs::temp_directory_path() / "qn-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data())) std::abort();
        defaults = std::make_unique<UserDefaults>(dir + "/defaults.json");
        for (int i = 0; i < kKeys; ++i) {
            // Values of the sizes the settings hold: ids, tokens, times, flags.
            Json v = (i % 3 == 0) ? Json(std::string(40, 'a' + i % 26)) : (i % 3 == 1) ? Json(int64_t{1700000000000} + i) : Json("Y");
            defaults->set(key(i), v);
            plain[key(i)] = v;
        }
        defaults->synchronize();
    }
    ~Store() {
        defaults.reset();
        fs::remove_all(dir);
    }
};

Store& store() {
    static Store s;
    return s;
}

void BM_Get(benchmark::State& state) {
    UserDefaults& d = *store().defaults;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.stringForKey(key(i)));
        i = (i + 7) % kKeys;
    }
}
BENCHMARK(BM_Get);

void BM_BaselineMapGet(benchmark::State& state) {
    const auto& plain = store().plain;
    int i = 0;
    for (auto _ : state) {
        auto it = plain.find(key(i));
        benchmark::DoNotOptimize(it->second.is_string() ? it->second.get<std::string>() : std::string());
        i = (i + 7) % kKeys;
    }
}
BENCHMARK(BM_BaselineMapGet);

void BM_SetAndSynchronize(benchmark::State& state) {
    UserDefaults& d = *store().defaults;
    int64_t n = 0;
    for (auto _ : state) {
        d.set("QN_USER_LOGIN_TIMESTAMP", std::to_string(1700000000000 + ++n));
        if (!d.synchronize()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SetAndSynchronize);

// What the caller of a save that must survive a kill waits for: the file
// written and renamed, the sync left to the writer thread.
void BM_SetAndWriteThrough(benchmark::State& state) {
    UserDefaults& d = *store().defaults;
    int64_t n = 0;
    for (auto _ : state) {
        d.set("QN_CMCC_R2_SESSIONID", std::to_string(1700000000000 + ++n));
        if (!d.writeThrough()) state.SkipWithError("write failed");
    }
    d.waitForWrites();
}
BENCHMARK(BM_SetAndWriteThrough);

void BM_BaselineAtomicWrite(benchmark::State& state) {
    Store& s = store();
    const std::string bytes = platform::dumpJson(Json(s.plain));
    const std::string path = s.dir + "/baseline.json";
    for (auto _ : state) {
        if (!platform::writeFileAtomic(path, bytes)) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_BaselineAtomicWrite);

// A home with an installation and a lent account, as after a grant.
struct LentAccountHome {
    std::string dir;
    bool ready = false;

    LentAccountHome() {
        dir = (fs::temp_directory_path() / "qn-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data())) std::abort();
        platform::AppPaths::setHome(dir);
        if (platform::AppConfig::load()) return;
        std::optional<sim::InstallKeyPair> keys = sim::generateInstallKey(1024);
        if (!keys) return;
        QNSettingData::setCID("1001");
        QNSettingData::setPrivateKey(keys->privateKeyPem);
        std::optional<std::string> data =
            sim::lentAccountData({"13800000000", "pA55w0rd"}, "1001", QNCommon::getAppBuild(), keys->publicKeyPem);
        if (!data) return;
        // Through the session's own event, the only writer of its keys.
        QNCarrierSession::Event grant{QNCarrierSession::EventKind::GrantSaved};
        grant.grant = {data, "CMCC", 100, QNCommon::getTime(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        QNCarrierSession().apply(grant);
        ready = QNSettingData::getCMCCR2CountBean() != nullptr;
    }
};

LentAccountHome& lentHome() {
    static LentAccountHome h;
    return h;
}

void BM_ReadLentAccount(benchmark::State& state) {
    if (!lentHome().ready) state.SkipWithError("no lent account");
    for (auto _ : state) benchmark::DoNotOptimize(QNSettingData::getCMCCR2CountBean());
}
BENCHMARK(BM_ReadLentAccount);

void BM_BaselineReadLentAccountKey(benchmark::State& state) {
    if (!lentHome().ready) state.SkipWithError("no lent account");
    platform::UserDefaultsHandle d = platform::UserDefaults::standard();
    for (auto _ : state) benchmark::DoNotOptimize(d.stringForKey("QN_CMCC_R2COUNTDATA"));
}
BENCHMARK(BM_BaselineReadLentAccountKey);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Get / BM_BaselineMapGet", "BM_Get", "BM_BaselineMapGet");
    reporter.printRatio("BM_SetAndSynchronize / BM_BaselineAtomicWrite", "BM_SetAndSynchronize", "BM_BaselineAtomicWrite");
    reporter.printRatio("BM_SetAndWriteThrough / BM_BaselineAtomicWrite", "BM_SetAndWriteThrough",
                        "BM_BaselineAtomicWrite");
    reporter.printRatio("BM_ReadLentAccount / BM_BaselineReadLentAccountKey", "BM_ReadLentAccount",
                        "BM_BaselineReadLentAccountKey");
    benchmark::Shutdown();
    platform::UserDefaults::resetStandard();
    fs::remove_all(lentHome().dir);
    return reporter.failed() ? 1 : 0;
}
