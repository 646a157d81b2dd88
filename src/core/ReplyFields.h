#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/Json.h"

// Lenient reads of the fields of the maker's server's replies. The server
// sends a number now as a JSON number, now as text, so a record reads the
// value's number the way a text's leading integer is read: blanks, an
// optional sign and the digits up to the first other character ("12abc" is
// 12, "abc" is 0). Absent members and JSON null read as nothing.
namespace core::reply {

inline std::optional<int64_t> leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Saturates at the end of the range on either side, as the phone's
    // reader does.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(s[i] - '0');
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (negative) return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

// The integer value of a JSON value: numbers (fraction dropped), Booleans
// (1/0) and texts; nothing for null, objects and arrays.
inline std::optional<int64_t> integerValue(const platform::Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            uint64_t u = v.get<uint64_t>();
            return u > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
        }
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return leadingInteger(v.get<std::string>());
    return std::nullopt;
}

inline std::optional<int64_t> integerOf(const platform::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return integerValue(*it);
}

inline int32_t int32Of(const platform::Json& object, const char* key, int32_t fallback = 0) {
    auto v = integerOf(object, key);
    if (!v) return fallback;
    if (*v > INT32_MAX) return INT32_MAX;
    if (*v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(*v);
}

inline int64_t int64Of(const platform::Json& object, const char* key, int64_t fallback = 0) {
    return integerOf(object, key).value_or(fallback);
}

// Truth of a JSON value as the phone reads it: Booleans, non-zero numbers,
// and texts that start (after blanks) with "Y" or "T" in either case or
// with a non-zero number.
inline bool truthValue(const platform::Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<int64_t>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0;
    if (!v.is_string()) return false;
    const std::string& text = v.get_ref<const std::string&>();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < text.size() && (text[i] == 'Y' || text[i] == 'y' || text[i] == 'T' || text[i] == 't')) return true;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

// A text member; a number is taken as its decimal text. Nothing for
// absent, null, objects and arrays.
inline std::optional<std::string> textOf(const platform::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_float() || it->is_boolean()) return platform::dumpJson(*it);
    return std::nullopt;
}

// The same, "" where there is nothing.
inline std::string textOrEmpty(const platform::Json& object, const char* key) {
    return textOf(object, key).value_or("");
}

// The payload of a coupon-host reply under "response": the text the host
// sends (JSON written as text), or the member itself written as JSON when
// it came unwrapped. Nothing when absent or null.
inline std::optional<std::string> responseText(const platform::Json& top) {
    if (!top.is_object()) return std::nullopt;
    auto it = top.find("response");
    if (it == top.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    return platform::dumpJson(*it);
}

// The same payload read as JSON; nothing when it is no JSON.
inline std::optional<platform::Json> responseJson(const platform::Json& top) {
    auto text = responseText(top);
    return text ? platform::parseJson(*text) : std::nullopt;
}

}  // namespace core::reply
