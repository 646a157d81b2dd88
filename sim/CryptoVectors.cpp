/*
 * Derives the keys of a client build from configured constants, and makes or checks the
 * ciphertexts and signatures that go with them. serverLocalKey() is the root: the seeded key ends
 * with it, and encipherForInstall() puts it in the password of its outer AES layer. Nothing is
 * kept between calls, and failures come back as an empty optional, false or an empty string.
 */
#include "sim/CryptoVectors.h"

#include <vector>

#include "platform/config/AppConfig.h"
#include "platform/crypto/Aes.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Md5.h"
#include "platform/crypto/Rsa.h"

namespace sim {

namespace {

// Decimal digits of a non-negative number held as text, multiplied by a
// small factor: no overflow whatever the bound.
std::string timesSmall(const std::string& digits, int factor) {
    // Works from the last digit: "85" times 7 writes 5 and carries 3, then 8 * 7 + 3 = 59 writes 9
    // and carries 5, which the second loop puts in front: "595".
    std::string out(digits.size(), '0');
    int carry = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        int d = (digits[i] - '0') * factor + carry;
        out[i] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    while (carry > 0) {
        out.insert(out.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
    return out;
}

// Without leading zeros the shorter number is the smaller, so "99" comes before "100"; text order
// decides only between equal lengths.
bool lessThan(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// "007b12" gives "7". No digits or only zeros give "1", because a zero would never grow in
// serverLocalKey()'s loop.
std::string leadingNumber(const std::string& build) {
    std::string digits;
    for (char c : build) {
        if (c < '0' || c > '9') break;
        digits += c;
    }
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "1";
    return digits.substr(first);
}

}  // namespace

std::string serverLocalKey(const std::string& build) {
    const platform::AppConfig& config = platform::AppConfig::get();
    std::string table = config.string("keys.localKeyTable");
    int factor = static_cast<int>(config.integer("keys.localKeyFactor"));
    std::string bound = std::to_string(config.integer("keys.localKeyBound"));
    // Multiplied until it is no longer below the bound: 12 with factor 5 and bound 1000 goes 60,
    // 300, 1500. A factor under 2 could not reach the bound, so the number is then left alone.
    std::string value = leadingNumber(build);
    while (factor >= 2 && lessThan(value, bound)) value = timesSmall(value, factor);
    std::string key;
    for (char d : value) {
        size_t index = static_cast<size_t>(d - '0');
        // A digit beyond the end of the table is skipped, which makes the key shorter than the
        // number.
        if (index < table.size()) key += table[index];
    }
    return key;
}

std::string serverSeededKey(const std::string& seed, const std::string& build) {
    if (seed.size() < 30) return "";
    std::string picked;
    // Characters are picked in the order configured; entries that are not unsigned or not below 30
    // are passed over, and the length check above keeps the rest inside the seed.
    for (const platform::Json& p : platform::AppConfig::get().value("keys.seedPositions")) {
        if (p.is_number_unsigned() && p.get<size_t>() < 30) picked += seed[p.get<size_t>()];
    }
    return picked + seed + serverLocalKey(build);
}

std::optional<std::string> aesEncipher(std::string_view plain, std::string_view password) {
    // The raw MD5 digest is 16 bytes, just the key length AES-128 takes.
    std::optional<std::string> cipher =
        platform::aes128CbcEncrypt(plain, platform::md5Raw(password), std::string(16, '\0'));
    if (!cipher) return std::nullopt;
    return platform::base64Encode(*cipher);
}

std::optional<std::string> aesDecipher(std::string_view cipherB64, std::string_view password) {
    std::optional<std::string> cipher = platform::base64Decode(cipherB64);
    if (!cipher) return std::nullopt;
    return platform::aes128CbcDecrypt(*cipher, platform::md5Raw(password), std::string(16, '\0'));
}

std::optional<InstallKeyPair> generateInstallKey(int bits) {
    std::optional<platform::RsaPrivateKey> key = platform::RsaPrivateKey::generate(bits);
    if (!key) return std::nullopt;
    return InstallKeyPair{key->toPkcs8Pem(), key->publicKeyPem()};
}

std::optional<std::string> rsaEncipher(std::string_view plain, std::string_view publicKeyPem) {
    std::optional<platform::RsaPublicKey> key = platform::RsaPublicKey::fromPem(publicKeyPem);
    if (!key) return std::nullopt;
    return key->encryptBase64(plain, platform::RsaBlockOrder::LittleEndian, platform::RsaPadding::Pkcs1);
}

bool verifySignature(std::string_view text, std::string_view signatureB64, std::string_view publicKeyPem) {
    std::optional<platform::RsaPublicKey> key = platform::RsaPublicKey::fromPem(publicKeyPem);
    return key && key->verifyMd5Base64(text, signatureB64);
}

std::optional<std::string> encipherForInstall(std::string_view plain, const std::string& cid,
                                              const std::string& build, std::string_view publicKeyPem) {
    std::optional<std::string> rsa = rsaEncipher(plain, publicKeyPem);
    if (!rsa) return std::nullopt;
    // The AES layer covers the Base64 text of the RSA blocks, not their raw bytes, so a reader
    // decodes Base64 once for each layer.
    return aesEncipher(*rsa, cid + serverLocalKey(build));
}

}  // namespace sim
