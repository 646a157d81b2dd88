// Building and signing a typical ten-parameter request to the maker's server
// (common parameters, time and random values, escaping, the stored key
// deciphered and loaded, the RSA-MD5 signature, Base64 and its escaping),
// against OpenSSL signing the same text alone with a key loaded once.
// Prints both rates and the ratio of their costs.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/QNInitProtocol.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/crypto/Rsa.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"

namespace {

// The size of the keys the maker's server issues to installations.
constexpr int kKeyBits = 1024;

// Both benchmarks draw on this one set-up: a temporary home directory with a freshly generated key
// in its stored settings. Each early return in the constructor leaves ok false, so ok has to be
// checked before the key or the text is used.
struct Installation {
    std::string home;
    std::string privateKeyPem;
    std::string signedText;  // what one typical request signs
    bool ok = false;

    Installation() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qn-bench-sign-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        home = pattern;
        platform::AppPaths::setHome(home);
        platform::UserDefaults::resetStandard();
        if (platform::AppConfig::load().has_value()) return;
        auto key = platform::RsaPrivateKey::generate(kKeyBits);
        if (!key) return;
        privateKeyPem = key->toPkcs8Pem();
        QNSettingData::setCID("10001");
        QNSettingData::setPrivateKey(privateKeyPem);
        // The key and CID are stored first, so that this request is built in the same state as the
        // timed ones.
        signedText = buildRequest()->getQueryString();
        // Reads the key back through the settings, since that is where the requests get it, and
        // not from the PEM kept above.
        ok = !QNSettingData::getPrivateKey().empty();
    }

    ~Installation() {
        platform::UserDefaults::resetStandard();
        std::error_code ec;
        // home stays empty if mkdtemp failed, and then there is nothing to remove. The error_code
        // overload reports a failed removal without throwing, which in a destructor would end the
        // process.
        if (!home.empty()) std::filesystem::remove_all(home, ec);
    }

    // A lent-account request's ten own parameters on top of the common ones.
    static std::shared_ptr<QNInitProtocol> buildRequest() {
        auto request = std::make_shared<QNInitProtocol>();
        request->setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/r2");
        request->addParamValue("ssid", std::string("CMCC"));
        request->addParamValue("location", std::string("zj"));
        request->addParamValue("city", std::string("杭州市"));
        request->addParamValue("uid", std::string("5001"));
        request->addParamValue("r2sessionId", std::string("R2S70001"));
        request->addParamValue("r2rid", std::string("70001"));
        request->addParamValue("opCode", std::string("1"));
        // The space, the # and the brackets, like the Chinese text, give the escaping real work to
        // do.
        request->addParamValue("opReason", std::string("认证失败 #12 [portal]"));
        request->addParamValue("wlanHost", std::string("211.136.1.1:8080"));
        request->addParamValue("loginTime", std::string("1700000000123"));
        request->appendRandParam();
        return request;
    }
};

// Built on the first call, which both benchmarks make ahead of their timed loops, so generating
// the key is not measured. A failed set-up is not tried again.
Installation& installation() {
    static Installation inst;
    return inst;
}

void BM_BuildAndSignRequest(benchmark::State& state) {
    if (!installation().ok) {
        state.SkipWithError("no installation key");
        return;
    }
    // A request that goes out unsigned is refused by the server.
    const std::string url = Installation::buildRequest()->getFinalUrl();
    const size_t checksum = url.find("&checksum=");
    // The searched text is 10 characters long, so a match at 80 in a URL of 90 characters means
    // that the value is empty.
    if (checksum == std::string::npos || checksum + 10 == url.size()) {
        state.SkipWithError("the request carries no signature");
        return;
    }
    // The whole request is rebuilt in each pass, so setting the parameters counts towards the cost
    // as well as signing.
    for (auto _ : state) {
        std::string url = Installation::buildRequest()->getFinalUrl();
        benchmark::DoNotOptimize(url);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndSignRequest);

void BM_OpenSslSignOnly(benchmark::State& state) {
    if (!installation().ok) {
        state.SkipWithError("no installation key");
        return;
    }
    const std::string& pem = installation().privateKeyPem;
    // The BIO reads the PEM in place without copying it, so the string must outlive it; it belongs
    // to the static installation.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) {
        state.SkipWithError("cannot load the key");
        return;
    }
    const std::string& text = installation().signedText;
    // The size is the largest signature the key can give: 1024 bits make 128 bytes.
    std::vector<unsigned char> signature(static_cast<size_t>(EVP_PKEY_get_size(key.get())));
    for (auto _ : state) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // EVP_DigestSign takes the buffer's capacity in length and overwrites it with the bytes
        // written, so it is set afresh in each pass.
        size_t length = signature.size();
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_md5(), nullptr, key.get()) != 1 ||
            EVP_DigestSign(ctx.get(), signature.data(), &length,
                           reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
            state.SkipWithError("signing failed");
            return;
        }
        benchmark::DoNotOptimize(signature.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslSignOnly);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::optional<double> signedNs = reporter.mean("BM_BuildAndSignRequest");
    std::optional<double> signOnlyNs = reporter.mean("BM_OpenSslSignOnly");
    // A mean is absent if its benchmark gave no result, for instance when a command-line filter
    // left it out. The test above zero guards the divisions.
    if (signedNs && signOnlyNs && *signedNs > 0 && *signOnlyNs > 0) {
        // The means are in nanoseconds per request, so 50,000 ns prints as 20,000/s.
        std::printf("signed requests: %.0f/s; OpenSSL RSA-MD5 sign alone: %.0f/s\n", 1e9 / *signedNs, 1e9 / *signOnlyNs);
    }
    reporter.printRatio("cost ratio", "BM_BuildAndSignRequest", "BM_OpenSslSignOnly");
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
