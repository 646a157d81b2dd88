/*
 * Turns texts into ciphertext, digests and RSA signatures, and derives the local key. A password
 * becomes an AES key through MD5, and ciphertext is handled as Base64 text. The RSA operations
 * share one loader that keeps the last parsed key, and report failure as the empty text or as
 * nothing. The code and QNSettingData call each other: signing reads the stored private key there,
 * and that key is deciphered with getLK and the AES functions here.
 */
#include "core/QNSecureUtil.h"

#include <climits>
#include <cstdint>

#include "core/LastResult.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/crypto/Aes.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Md5.h"
#include "platform/crypto/Rsa.h"
#include "platform/text/Charset.h"

namespace {

// One AES block of 16 bytes, as CBC needs. Encryption and decryption must use the same value, or
// the first block of the plain text comes back garbled.
const std::string kZeroIv(16, '\0');

// The build number as a positive integer; a build that is not a number
// counts as 1, so that the key derivation always ends.
int64_t buildNumber() {
    std::string build = QNCommon::getAppBuild();
    int64_t value = 0;
    for (char c : build) {
        // Reading stops at the first character that is not a digit: "12.3" gives 12, while "b7"
        // gives 0 and so ends up as 1.
        if (c < '0' || c > '9') break;
        // Leaves room for one more digit of up to 9 without overflow. A longer number keeps the
        // digits read so far.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (c - '0');
    }
    return value > 0 ? value : 1;
}

// Parsing a PKCS#8 key costs several times the signature itself, and every
// request to the server is signed with the same key; the last key loaded is
// kept in memory (never written anywhere) and reused while the text matches.
std::optional<platform::RsaPrivateKey> loadPrivateKey(const std::string& text) {
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* last = new core::LastResult<std::string, std::optional<platform::RsaPrivateKey>>;
    return last->get(text, [&] { return platform::RsaPrivateKey::fromPkcs8(text); });
}

}  // namespace

// The digest's 16 bytes are exactly the key length of AES-128, which is why the text cipher below
// calls the aes128 functions. A password of "ab", a zero byte and "cd" gives the same key as "ab".
std::string QNSecureUtil::AESKeyForPassword(const std::string& password) {
    std::string_view bytes(password);
    size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    return platform::md5Raw(bytes);
}

std::optional<std::string> QNSecureUtil::AES256EncryptWithPlainTextPwd(const std::string& plainText,
                                                                       const std::string& password) {
    std::optional<std::string> cipher = platform::aes128CbcEncrypt(plainText, AESKeyForPassword(password), kZeroIv);
    if (!cipher) return std::nullopt;
    return platform::base64Encode(*cipher);
}

std::optional<std::string> QNSecureUtil::AES256DecryptWithCiphertextPwd(const std::optional<std::string>& cipherText,
                                                                        const std::string& password) {
    std::optional<std::string> cipher = dataWithBase64EncodedString(cipherText);
    if (!cipher) return std::nullopt;
    std::optional<std::string> plain = platform::aes128CbcDecrypt(*cipher, AESKeyForPassword(password), kZeroIv);
    // A wrong key usually shows as bad padding, but garbled bytes can end in valid padding by
    // chance. The UTF-8 test is a second filter for that case, not proof that the password was
    // right.
    if (!plain || !platform::Charset::isValidUtf8(*plain)) return std::nullopt;
    return plain;
}

std::string QNSecureUtil::base64Encoding(std::string_view bytes) { return platform::base64Encode(bytes); }

std::optional<std::string> QNSecureUtil::dataWithBase64EncodedString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::base64Decode(*text);
}

std::optional<std::string> QNSecureUtil::stringFromMD5(const std::string& text) {
    // MD5 is defined for the empty text too, so without this test missing input would yield a
    // digest that looks like a real one.
    if (text.empty()) return std::nullopt;
    return platform::md5Hex(text);
}

std::string QNSecureUtil::signedString(const std::string& text) {
    return signedStringPrivatekey(text, QNSettingData::getPrivateKey());
}

std::optional<platform::RsaPrivateKey> QNSecureUtil::storedSigningKey() {
    // An absent key arrives from getPrivateKey as "" and takes the same path as a text that cannot
    // be parsed.
    std::optional<platform::RsaPrivateKey> key = loadPrivateKey(QNSettingData::getPrivateKey());
    if (!key) QNSettingData::savePrivateKeyValid(false);
    return key;
}

// Works from its arguments alone and reads no settings, so a key fetched earlier by
// storedSigningKey still signs after the stored one has changed. A missing key and a failed
// signature both end as "".
std::string QNSecureUtil::signedStringWithKey(const std::string& text,
                                              const std::optional<platform::RsaPrivateKey>& key) {
    return key ? key->signMd5Base64(text).value_or("") : "";
}

std::string QNSecureUtil::signedStringPrivatekey(const std::string& text, const std::string& privateKey) {
    std::optional<platform::RsaPrivateKey> key = loadPrivateKey(privateKey);
    // The flag is written before signing is tried, and the call still returns normally: the
    // missing key then gives "" in signedStringWithKey.
    if (!key) QNSettingData::savePrivateKeyValid(false);
    return signedStringWithKey(text, key);
}

std::string QNSecureUtil::RSADecrypt(const std::string& cipherText) {
    return RSADecryptPrivatekey(cipherText, QNSettingData::getPrivateKey());
}

std::string QNSecureUtil::RSADecryptPrivatekey(const std::string& cipherText, const std::string& privateKey) {
    std::optional<platform::RsaPrivateKey> key = loadPrivateKey(privateKey);
    // Unlike the signing calls, this leaves the validity flag alone. On the way through RSADecrypt
    // the flag can still be cleared earlier, by getPrivateKey.
    if (!key) return "";
    return key->decryptBase64(cipherText, platform::RsaBlockOrder::LittleEndian).value_or("");
}

std::optional<std::string> QNSecureUtil::AESEncryptKey(const std::string& plainText, const std::string& password) {
    return AES256EncryptWithPlainTextPwd(plainText, password);
}

std::optional<std::string> QNSecureUtil::AESDecryptKey(const std::optional<std::string>& cipherText,
                                                       const std::string& password) {
    return AES256DecryptWithCiphertextPwd(cipherText, password);
}

std::string QNSecureUtil::getLK() {
    // A function of the configuration alone (its key table and the build it
    // names), asked for at every read of the account and the signing key:
    // worked out once for each configuration installed. A configuration once
    // installed is never changed nor freed, so its address names it.
    const platform::AppConfig& config = platform::AppConfig::get();
    static auto* last = new core::LastResult<const platform::AppConfig*, std::string>;
    return last->get(&config, [&] {
        std::string table = config.string("keys.localKeyTable");
        int64_t factor = config.integer("keys.localKeyFactor");
        int64_t bound = config.integer("keys.localKeyBound");

        // Multiplies the build number by the factor until it reaches the bound. For example, build
        // 12 with factor 7 and bound 500 runs 12, 84, 588 and stops. A factor below 2 skips the
        // loop, since it could never reach the bound, and the division test stops the growth
        // before it would overflow.
        int64_t value = buildNumber();
        while (factor >= 2 && value < bound && value <= INT64_MAX / factor) value *= factor;

        std::string key;
        for (char digit : std::to_string(value)) {
            size_t index = static_cast<size_t>(digit - '0');
            // Each decimal digit is an index into the table, and one past its end adds nothing:
            // with the table "abcdefgh", 588 gives just "f". An empty table therefore gives an
            // empty key.
            if (index < table.size()) key += table[index];
        }
        return key;
    });
}

std::string QNSecureUtil::getLK(const std::optional<std::string>& seed) {
    constexpr size_t kSeedSpan = 30;
    // Checked before any picking, so that each position below 30 is a valid index into the seed.
    if (!seed || seed->size() < kSeedSpan) return "";
    std::string picked;
    platform::Json positions = platform::AppConfig::get().value("keys.seedPositions");
    if (positions.is_array()) {
        for (const platform::Json& p : positions) {
            if (!p.is_number_integer()) continue;
            int64_t at = p.get<int64_t>();
            // Order and repeats in the list count, and positions outside the span are skipped: for
            // a seed starting "abcd", the list 3, 0, 3, 40 picks "dad".
            if (at >= 0 && static_cast<size_t>(at) < kSeedSpan) picked += (*seed)[static_cast<size_t>(at)];
        }
    }
    // The seed goes in whole, including what follows its first 30 characters. When the
    // configuration holds no position list, the result is just the seed and the local key.
    return picked + *seed + getLK();
}
