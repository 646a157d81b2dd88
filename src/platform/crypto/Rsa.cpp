/*
 * Reads, makes and writes RSA keys, and uses them to sign, verify, encrypt and decrypt, with
 * Base64 text on the outside. Key objects hold the OpenSSL key through a shared pointer, so a
 * public key taken from a private one uses the same handle. Long texts are cut into blocks that
 * are processed one by one and joined, each optionally byte-reversed. Failed OpenSSL calls leave
 * through a helper that clears the thread's error queue.
 */
#include "platform/crypto/Rsa.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "platform/crypto/Base64.h"

namespace platform {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct P8Free {
    void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

std::shared_ptr<EVP_PKEY> share(EVP_PKEY* k) { return std::shared_ptr<EVP_PKEY>(k, PkeyFree()); }

// Failures leave entries on the thread's OpenSSL error queue, where they would
// confuse the next TLS call made on the same thread.
template <typename T>
T fail(T value) {
    ERR_clear_error();
    return value;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Accepts null, so callers can check for a failed parse and for another key type in one test.
bool isRsa(EVP_PKEY* k) { return k && EVP_PKEY_get_base_id(k) == EVP_PKEY_RSA; }

// The Base64 body between the armour lines of a PEM block with the given
// label, or the whole text when it carries no armour at all; nothing when it
// is armoured with another label.
std::optional<std::string_view> pemBody(std::string_view text, std::string_view label) {
    size_t begin = text.find("-----BEGIN ");
    // Text without armour is handed on whole; whether it really is Base64 is left to the decoder.
    if (begin == std::string_view::npos) return text;
    // 11 is the length of "-----BEGIN ", and the 5 further down that of the closing dashes.
    size_t labelStart = begin + 11;
    size_t labelEnd = text.find("-----", labelStart);
    if (labelEnd == std::string_view::npos || text.substr(labelStart, labelEnd - labelStart) != label)
        return std::nullopt;
    size_t bodyStart = labelEnd + 5;
    std::string footer = "-----END " + std::string(label) + "-----";
    size_t end = text.find(footer, bodyStart);
    if (end == std::string_view::npos) return std::nullopt;
    // A view into the caller's text, valid only as long as that text is.
    return text.substr(bodyStart, end - bodyStart);
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO and goes with it, so it is copied out.
    return (data && len > 0) ? std::string(data, size_t(len)) : std::string();
}

// Returns null on failure without clearing the error queue; the callers do that through fail.
PkeyCtx cipherCtx(EVP_PKEY* key, bool encrypt, RsaPadding padding) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx) return nullptr;
    if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1) return nullptr;
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding == RsaPadding::Oaep ? RSA_PKCS1_OAEP_PADDING
                                                                               : RSA_PKCS1_PADDING) != 1)
        return nullptr;
    if (!encrypt && padding == RsaPadding::Pkcs1) {
        // From OpenSSL 3.2 a bad PKCS#1 block decrypts to random bytes instead
        // of failing, which would hide OAEP blocks from the fallback. Older
        // versions do not know the switch and fail plainly anyway.
        if (EVP_PKEY_CTX_ctrl_str(ctx.get(), "rsa_pkcs1_implicit_rejection", "0") <= 0) ERR_clear_error();
    }
    return ctx;
}

std::optional<std::string> decryptBlock(EVP_PKEY* key, std::string_view block, RsaPadding padding) {
    PkeyCtx ctx = cipherCtx(key, false, padding);
    if (!ctx) return fail(std::optional<std::string>());
    size_t outLen = 0;
    // With no output buffer this call only asks for the largest possible size. The second call
    // stores the true length, to which the text is then cut.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLen, bytes(block), block.size()) != 1)
        return fail(std::optional<std::string>());
    std::string out(outLen, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, bytes(block),
                         block.size()) != 1)
        return fail(std::optional<std::string>());
    out.resize(outLen);
    return out;
}

}  // namespace

// Signing state kept between calls, so that the context is set up once per key and not for each
// signature.
struct RsaPrivateKey::Signer {
    std::mutex mu;
    PkeyCtx ctx;  // set up for RSASSA-PKCS1-v1_5 over an MD5 digest; under mu
};

RsaPrivateKey::RsaPrivateKey(std::shared_ptr<EVP_PKEY> key)
    : key_(std::move(key)), signer_(std::make_shared<Signer>()) {}

std::optional<RsaPrivateKey> RsaPrivateKey::fromPkcs8(std::string_view text) {
    auto body = pemBody(text, "PRIVATE KEY");
    if (!body) return std::nullopt;
    auto der = base64Decode(*body);
    if (!der || der->empty() || der->size() > size_t(LONG_MAX)) return std::nullopt;
    const unsigned char* p = bytes(*der);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der->size())));
    // The parser moves p past what it read; bytes left over after the key structure make the input
    // invalid.
    if (!info || p != bytes(*der) + der->size()) return fail(std::optional<RsaPrivateKey>());
    EVP_PKEY* key = EVP_PKCS82PKEY(info.get());
    // Reached with null as well when the conversion failed; freeing null does nothing.
    if (!isRsa(key)) {
        EVP_PKEY_free(key);
        return fail(std::optional<RsaPrivateKey>());
    }
    return RsaPrivateKey(share(key));
}

std::optional<RsaPrivateKey> RsaPrivateKey::generate(int bits) {
    if (bits < 512 || bits > 16384) return std::nullopt;
    EVP_PKEY* key = EVP_RSA_gen(unsigned(bits));
    if (!key) return fail(std::optional<RsaPrivateKey>());
    return RsaPrivateKey(share(key));
}

int RsaPrivateKey::sizeInBytes() const { return EVP_PKEY_get_size(key_.get()); }

std::optional<std::string> RsaPrivateKey::signMd5Base64(std::string_view data) const {
    // Fetched once: an implicit fetch per digest goes through the provider's
    // method store and its locks.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    // Hashing is done before the lock is taken, so threads sharing a key wait for each other only
    // during the private-key operation.
    if (!md5 || EVP_Digest(data.data(), data.size(), digest, &digestLen, md5, nullptr) != 1)
        return fail(std::optional<std::string>());

    // OpenSSL may report a size that is not positive; it becomes zero here instead of a huge
    // unsigned number, and the empty buffer is refused before signing.
    std::string sig(size_t(std::max(sizeInBytes(), 0)), '\0');
    size_t len = sig.size();
    {
        // An OpenSSL key context must not be used by two threads at once, and its first-time setup
        // is guarded by the same lock.
        std::lock_guard<std::mutex> lock(signer_->mu);
        PkeyCtx& ctx = signer_->ctx;
        if (!ctx) {
            // Set up in a local and moved into place only when each step has succeeded; after a
            // failure the stored context stays empty and the next call tries again.
            PkeyCtx fresh(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
            if (!fresh || EVP_PKEY_sign_init(fresh.get()) != 1 ||
                EVP_PKEY_CTX_set_rsa_padding(fresh.get(), RSA_PKCS1_PADDING) != 1 ||
                EVP_PKEY_CTX_set_signature_md(fresh.get(), md5) != 1)
                return fail(std::optional<std::string>());
            ctx = std::move(fresh);
        }
        if (sig.empty() ||
            EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, digest, digestLen) != 1)
            return fail(std::optional<std::string>());
    }
    sig.resize(len);
    return base64Encode(sig);
}

std::optional<std::string> RsaPrivateKey::decryptBase64(std::string_view b64, RsaBlockOrder order) const {
    auto cipher = base64Decode(b64);
    size_t k = size_t(sizeInBytes());
    // The cipher text must be whole blocks of the key's size: with a 2048-bit key k is 256, so 512
    // bytes are two blocks and 300 are refused.
    if (!cipher || k == 0 || cipher->empty() || cipher->size() % k != 0) return std::nullopt;
    std::string plain;
    for (size_t off = 0; off < cipher->size(); off += k) {
        std::string block = cipher->substr(off, k);
        // OpenSSL expects the most significant byte first, so a little-endian block is turned
        // round before decryption.
        if (order == RsaBlockOrder::LittleEndian) std::reverse(block.begin(), block.end());
        // The padding is found out block by block: PKCS#1 first, OAEP if that fails. A block that
        // fits neither discards the plain text gathered so far.
        auto part = decryptBlock(key_.get(), block, RsaPadding::Pkcs1);
        if (!part) part = decryptBlock(key_.get(), block, RsaPadding::Oaep);
        if (!part) return std::nullopt;
        plain += *part;
    }
    return plain;
}

// Written without a passphrase under the "PRIVATE KEY" label, the form that fromPkcs8 reads back.
std::string RsaPrivateKey::toPkcs8Pem() const {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail(std::string());
    return bioText(bio.get());
}

// Written under the "PUBLIC KEY" label, the form that RsaPublicKey::fromPem reads.
std::string RsaPrivateKey::publicKeyPem() const {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) return fail(std::string());
    return bioText(bio.get());
}

// The result shares ownership of the key and stays usable after this object is gone.
RsaPublicKey RsaPrivateKey::publicKey() const { return RsaPublicKey(key_); }

std::optional<RsaPublicKey> RsaPublicKey::fromPem(std::string_view pem) {
    // The memory BIO takes its length as int, and a negative length would make it look for a
    // terminating zero instead.
    if (pem.size() > size_t(INT_MAX)) return std::nullopt;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio) return std::nullopt;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (!isRsa(key)) {
        EVP_PKEY_free(key);
        return fail(std::optional<RsaPublicKey>());
    }
    return RsaPublicKey(share(key));
}

int RsaPublicKey::sizeInBytes() const { return EVP_PKEY_get_size(key_.get()); }

bool RsaPublicKey::verifyMd5Base64(std::string_view data, std::string_view signatureB64) const {
    auto sig = base64Decode(signatureB64);
    if (!sig || sig->empty()) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by md
    if (!md || EVP_DigestVerifyInit(md.get(), &pctx, EVP_md5(), nullptr, key_.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
        return fail(false);
    // A mismatch returns 0 and an error may return a negative number, so only 1 counts as a match;
    // the caller gets false for both.
    if (EVP_DigestVerify(md.get(), bytes(*sig), sig->size(), bytes(data), data.size()) != 1) return fail(false);
    return true;
}

std::optional<std::string> RsaPublicKey::encryptBase64(std::string_view plain, RsaBlockOrder order,
                                                       RsaPadding padding) const {
    size_t k = size_t(sizeInBytes());
    // Bytes each block loses to padding. A 1024-bit key has k = 128, leaving 117 bytes of text
    // with PKCS#1 and 86 with OAEP; 200 bytes under PKCS#1 become parts of 117 and 83, and 256
    // bytes of cipher text.
    size_t overhead = padding == RsaPadding::Oaep ? 42 : 11;  // OAEP with SHA-1: 2 * 20 + 2
    if (k <= overhead) return std::nullopt;
    size_t chunk = k - overhead;
    std::string cipher;
    size_t off = 0;
    // Runs at least once, so that an empty text still yields one block; decryptBase64 refuses
    // empty cipher text.
    do {
        std::string_view part = plain.substr(off, chunk);
        PkeyCtx ctx = cipherCtx(key_.get(), true, padding);
        if (!ctx) return fail(std::optional<std::string>());
        std::string block(k, '\0');
        size_t outLen = k;
        if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &outLen, bytes(part),
                             part.size()) != 1 ||
            outLen != k)
            return fail(std::optional<std::string>());
        // Each block is reversed by itself, before joining; reversing the joined text would also
        // swap the order of the blocks.
        if (order == RsaBlockOrder::LittleEndian) std::reverse(block.begin(), block.end());
        cipher += block;
        off += part.size();
    } while (off < plain.size());
    return base64Encode(cipher);
}

}  // namespace platform
