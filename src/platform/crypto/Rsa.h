#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace platform {

// How the RSA cipher blocks of a message are written: each block is one
// number of the modulus' size in bytes, most significant byte first
// (BigEndian) or least significant byte first (LittleEndian, what the
// maker's server sends). The plain text inside each block is never reversed.
enum class RsaBlockOrder { BigEndian, LittleEndian };

// Padding of each block. Decryption tries PKCS#1 v1.5 first and falls back to
// OAEP (SHA-1). About one OAEP block in 700 also passes the PKCS#1 check and
// then reads back as garbage, so peers should send PKCS#1 blocks.
enum class RsaPadding { Pkcs1, Oaep };

class RsaPublicKey;

// An RSA private key. Copies share the key, which is never changed after
// loading, so one key may be used from several threads.
class RsaPrivateKey {
public:
    // Loads an unencrypted PKCS#8 key: PEM ("-----BEGIN PRIVATE KEY-----") or
    // the Base64 body alone. Other formats (PKCS#1, encrypted PKCS#8) and
    // keys that are not RSA give nothing.
    static std::optional<RsaPrivateKey> fromPkcs8(std::string_view text);
    static std::optional<RsaPrivateKey> generate(int bits);

    // RSASSA-PKCS1-v1_5 with MD5 over the bytes, as Base64 of the big-endian signature.
    std::optional<std::string> signMd5Base64(std::string_view data) const;
    // Base64 text of whole cipher blocks back to the plain bytes of all blocks
    // joined. Nothing for malformed Base64, a length that is not a whole number
    // of blocks, or a block that neither padding accepts.
    std::optional<std::string> decryptBase64(std::string_view b64,
                                             RsaBlockOrder order = RsaBlockOrder::LittleEndian) const;

    std::string toPkcs8Pem() const;
    std::string publicKeyPem() const;
    RsaPublicKey publicKey() const;
    int sizeInBytes() const;

private:
    struct Signer;
    explicit RsaPrivateKey(std::shared_ptr<EVP_PKEY> key);
    std::shared_ptr<EVP_PKEY> key_;
    // Setting a key up for signing costs about half a signature; copies
    // share the one set up.
    std::shared_ptr<Signer> signer_;
};

class RsaPublicKey {
public:
    // "-----BEGIN PUBLIC KEY-----" (SubjectPublicKeyInfo) PEM.
    static std::optional<RsaPublicKey> fromPem(std::string_view pem);

    bool verifyMd5Base64(std::string_view data, std::string_view signatureB64) const;
    // The inverse of RsaPrivateKey::decryptBase64: the plain text cut into
    // parts that fit one block with the padding, each enciphered and written
    // in the given order, all joined and Base64-encoded. An empty plain text
    // gives one block.
    std::optional<std::string> encryptBase64(std::string_view plain,
                                             RsaBlockOrder order = RsaBlockOrder::LittleEndian,
                                             RsaPadding padding = RsaPadding::Pkcs1) const;
    int sizeInBytes() const;

private:
    friend class RsaPrivateKey;
    explicit RsaPublicKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace platform
