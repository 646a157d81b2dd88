#pragma once

#include <string>
#include <string_view>

namespace platform {

// The 16-byte MD5 digest of the bytes.
std::string md5Raw(std::string_view data);
// The MD5 digest as 32 lower-case hex digits; the empty input has a digest too.
std::string md5Hex(std::string_view data);

// Lower-case hex of arbitrary bytes.
std::string toHex(std::string_view bytes);

}  // namespace platform
