#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Appends the code point in UTF-8; one past the last code point (0x10FFFF)
// appends nothing.
void appendUtf8(std::string& out, uint32_t codePoint);

// The parts between the separators, empty ones included: "a::b" is
// {"a", "", "b"}, "" is {""}.
std::vector<std::string> splitAt(const std::string& text, char separator);

// Replaces every occurrence of from, left to right; what was put in is not
// searched again, and an empty from replaces nothing.
void replaceAll(std::string& text, const std::string& from, const std::string& to);

// The text without the white space and line breaks at either end (every
// Unicode White_Space character: blanks, tabs, line and paragraph breaks,
// the no-break and ideographic spaces), as the phone trims typed input.
// Malformed UTF-8 is never trimmed away.
std::string trimWhitespaceAndNewlines(std::string_view text);

// The length of the text as the phone's strings count it: in UTF-16 code
// units (a character beyond the basic plane counts two). Malformed bytes
// count one each.
size_t utf16Length(std::string_view text);

// ASCII letter case only: protocol words, header names, host names and
// markup are ASCII, and other bytes (UTF-8 text) must stay as they are.
std::string asciiLower(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool containsIgnoringCase(std::string_view text, std::string_view part);

// The text with "&", "<", ">" and '"' written as entities, so that it can
// stand in a page's markup or in a quoted attribute without changing them.
std::string escapeHtml(const std::string& text);

}  // namespace platform
