#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Property-list values, JSON objects, dictionaries and arrays.
using Json = nlohmann::json;

// Deepest nesting of arrays and objects that JSON read from outside or from
// disk may have. Copying, comparing and writing a value recurse once per
// level, so text nested deeper (a hostile reply of a hundred thousand
// brackets) would overflow the stack long after it was parsed.
inline constexpr size_t kMaxJsonDepth = 256;

// Parses text as JSON; nothing when it is not JSON or nests deeper than
// kMaxJsonDepth. Never throws.
std::optional<Json> parseJson(const std::string& text);
// As parseJson, for the files we ship: an object that names a key twice is
// refused too (the reader would silently keep the last), with that key in
// duplicateKey. Never throws.
std::optional<Json> parseJsonWithoutDuplicateKeys(const std::string& text, std::string* duplicateKey = nullptr);
// Whether the arrays and objects of text nest no deeper than maxDepth
// (brackets inside strings do not count). Says nothing else about the text.
bool jsonDepthWithin(std::string_view text, size_t maxDepth = kMaxJsonDepth);
// Compact JSON text; invalid UTF-8 is replaced rather than thrown on.
std::string dumpJson(const Json& value, int indent = -1);

}  // namespace platform
