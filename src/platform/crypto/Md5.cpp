/*
 * Hashes bytes with OpenSSL's MD5 and writes bytes as hex text, two digits each.
 */
#include "platform/crypto/Md5.h"

#include <openssl/evp.h>

namespace platform {

std::string md5Raw(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest gives the empty text, which md5Hex passes on as empty, so a result of length
    // zero means failure.
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr) != 1) return std::string();
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string md5Hex(std::string_view data) { return toHex(md5Raw(data)); }

std::string toHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
    return out;
}

}  // namespace platform
