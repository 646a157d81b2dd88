#pragma once

#include <cstddef>
#include <cstdint>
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

// What a value is, in words for a message: "text", "an integer", "a
// number", "a Boolean", "an object", "an array", "null".
const char* jsonTypeName(const Json& value);

// Typed lookups of the members of an object read from outside (a server's
// answer, a file): where the library's value(key, default) and get<T>()
// throw on a member of another type, a lookup here gives the default and
// the answer counts as a bad one, its first fault said in words
// ("\"ssid\" is an integer, not text"). A missing member gives the default
// and no fault. Keeps a reference to the object.
class JsonFields {
public:
    // A value that is no object has no members: every lookup gives its
    // default, and the fault says what it is.
    explicit JsonFields(const Json& object);

    std::string text(const char* key, const std::string& fallback = std::string());
    bool boolean(const char* key, bool fallback = false);
    int64_t integer(const char* key, int64_t fallback = 0);

    // The first fault found, nothing while every lookup found its type.
    const std::optional<std::string>& fault() const { return fault_; }

private:
    // The member when it is there, nothing when missing.
    const Json* member(const char* key) const;
    void wrongType(const char* key, const Json& found, const char* wanted);

    const Json& object_;
    std::optional<std::string> fault_;
};

}  // namespace platform
