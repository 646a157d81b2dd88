#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Appends the code point in UTF-8; one past the last code point (0x10FFFF)
// appends nothing.
void appendUtf8(std::string& out, uint32_t codePoint);

// The parts between the separators, empty ones included: "a::b" is
// {"a", "", "b"}, "" is {""}.
std::vector<std::string> splitAt(const std::string& text, char separator);

}  // namespace platform
