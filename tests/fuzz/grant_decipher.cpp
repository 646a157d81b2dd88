// The lent account as it arrives: AES-enciphered RSA blocks of a JSON
// account, deciphered with the installation's key. Each stage also gets the
// input directly, so that the fuzzer need not get through the ones before.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/QNCountBean.h"
#include "core/QNSecureUtil.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

// A PKCS#8 private key made once per run.
const std::string& privateKey() {
    static const std::string pem = [] {
        EVP_PKEY* key = EVP_RSA_gen(1024);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* bytes = nullptr;
        long n = BIO_get_mem_data(bio, &bytes);
        std::string out(bytes, static_cast<size_t>(n));
        BIO_free(bio);
        EVP_PKEY_free(key);
        return out;
    }();
    return pem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string input = fuzz::text(data, size);
    std::optional<std::string> blocks = QNSecureUtil::AESDecryptKey(input, "1000" + QNSecureUtil::getLK());
    QNCountBean::fromJsonString(QNSecureUtil::RSADecryptPrivatekey(blocks.value_or(input), privateKey()));
    QNSecureUtil::RSADecryptPrivatekey(input, privateKey());
    QNSecureUtil::RSADecryptPrivatekey(privateKey(), input);  // a damaged stored key
    QNCountBean::fromJsonString(input);
    fuzz::endInput();
    return 0;
}
