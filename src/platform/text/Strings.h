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

// The text with the ASCII letters in lower case; other bytes (UTF-8 of
// other scripts included) stay as they are.
std::string lowercaseAscii(std::string text);

// Whether part occurs in text, ASCII letters compared without regard to
// case. An empty part occurs in every text.
bool containsIgnoringCase(const std::string& text, const std::string& part);

}  // namespace platform
