#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Standard alphabet (RFC 4648) with "=" padding and no line breaks.
std::string base64Encode(std::string_view bytes);

// Forgiving decoder for what servers and stored settings hand us: white space
// (space, \t, \n, \v, \f, \r) and "=" are skipped wherever they stand, so line
// breaks and stray padding do no harm. Any other character outside the
// alphabet, or a lone character in the last group, gives nothing.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace platform
