/*
 * Encrypts and decrypts whole buffers through one shared OpenSSL routine, which differs between
 * the two directions only in a flag and an extra length check. Any failure gives nothing, without
 * partial output.
 */
#include "platform/crypto/Aes.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>

namespace platform {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<std::string> run(bool encrypt, std::string_view in, std::string_view key, std::string_view iv) {
    // OpenSSL takes lengths as int; the margin keeps the enlarged output buffer within that range
    // too.
    if (key.size() != 16 || iv.size() != 16 || in.size() > size_t(INT_MAX) - 32) return std::nullopt;
    if (!encrypt && (in.empty() || in.size() % 16 != 0)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) return std::nullopt;
    std::string out(in.size() + 32, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()), int(in.size())) != 1)
        return std::nullopt;
    // Writes the last block, and when decrypting also checks the padding. Encrypting 20 bytes
    // gives n1 = 16 and n2 = 16; decrypting those 32 gives 16 and 4.
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) return std::nullopt;
    out.resize(size_t(n1) + size_t(n2));
    return out;
}

}  // namespace

std::optional<std::string> aes128CbcEncrypt(std::string_view plain, std::string_view key16, std::string_view iv16) {
    return run(true, plain, key16, iv16);
}

std::optional<std::string> aes128CbcDecrypt(std::string_view cipher, std::string_view key16, std::string_view iv16) {
    return run(false, cipher, key16, iv16);
}

}  // namespace platform
