// The lent account as it arrives: AES-enciphered RSA blocks of a JSON
// account, deciphered with the installation's key. Each stage also gets the
// input directly, so that the fuzzer need not get through the ones before.
//
// The key is made and loaded once per run: loading a key from its text goes
// through the crypto library's decoders, which costs far more than a whole
// input, and a run that paid it per input never got past a few bytes.
#include "core/QNCountBean.h"
#include "core/QNSecureUtil.h"
#include "platform/crypto/Rsa.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

const platform::RsaPrivateKey& installationKey() {
    static const platform::RsaPrivateKey key = [] {
        std::optional<platform::RsaPrivateKey> made = platform::RsaPrivateKey::generate(1024);
        if (!made) __builtin_trap();
        return *made;
    }();
    return key;
}

// The account blocks as the stored key opens them.
std::string decipherBlocks(const std::string& blocks) {
    return installationKey().decryptBase64(blocks, platform::RsaBlockOrder::LittleEndian).value_or("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    static const std::string localKey = "1000" + QNSecureUtil::getLK();
    const std::string input = fuzz::text(data, size);
    std::optional<std::string> blocks = QNSecureUtil::AESDecryptKey(input, localKey);
    QNCountBean::fromJsonString(decipherBlocks(blocks.value_or(input)));
    decipherBlocks(input);
    // A damaged stored key: only text that looks like a key is loaded.
    QNSecureUtil::RSADecryptPrivatekey("AAAA", input);
    QNCountBean::fromJsonString(input);
    fuzz::endInput();
    return 0;
}
