#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// AES-128 in CBC mode with PKCS#7 padding. The key and the initialisation
// vector must be 16 bytes each, else nothing. Encryption of n bytes gives
// (n / 16 + 1) * 16 bytes.
std::optional<std::string> aes128CbcEncrypt(std::string_view plain, std::string_view key16, std::string_view iv16);
// Nothing on a wrong key or vector size, a length that is not a positive
// multiple of 16, or bad padding (the usual sign of a wrong key).
std::optional<std::string> aes128CbcDecrypt(std::string_view cipher, std::string_view key16, std::string_view iv16);

}  // namespace platform
