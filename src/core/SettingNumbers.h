#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace core::settings {

// A stored decimal number: optional blanks, an optional sign and digits,
// nothing else. Text that is not such a number, or does not fit 64 bits,
// reads as absent, so a damaged value falls back to the key's default
// instead of counting as 0.
inline std::optional<int64_t> parseInt64(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string& s = *text;
    size_t i = 0, end = s.size();
    while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (end > i && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == end) return std::nullopt;
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < end; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        uint64_t digit = uint64_t(s[i] - '0');
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative) return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(value);
    return int64_t(value);
}

inline int32_t clampInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace core::settings
