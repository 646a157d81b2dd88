#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/Json.h"

namespace platform {

// One argument of formatText: text or a number, kept by value.
class FormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real };

    FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
    FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    FormatArg(const char* s) : kind_(Kind::Text), text_(s ? s : "(null)") {}
    // Nothing prints as "(null)", the way the phone prints a nil object.
    FormatArg(const std::optional<std::string>& s) : kind_(Kind::Text), text_(s ? *s : "(null)") {}
    FormatArg(bool b) : kind_(Kind::Signed), signed_(b ? 1 : 0) {}
    FormatArg(char c) : kind_(Kind::Text), text_(1, c) {}
    template <std::signed_integral T>
    FormatArg(T v) : kind_(Kind::Signed), signed_(static_cast<int64_t>(v)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    FormatArg(T v) : kind_(Kind::Unsigned), unsigned_(static_cast<uint64_t>(v)) {}
    template <std::floating_point T>
    FormatArg(T v) : kind_(Kind::Real), real_(static_cast<double>(v)) {}
    // Text values print bare, everything else as compact JSON.
    FormatArg(const Json& j);

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    int64_t asSigned() const;
    uint64_t asUnsigned() const;
    double asReal() const;
    // The argument as %@ shows it.
    std::string describe() const;

private:
    Kind kind_;
    std::string text_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    double real_ = 0;
};

// Fills the placeholders of a format that belongs to the program (a literal
// or a localized text) with arguments that may come from outside. The
// arguments are only ever inserted, never read as formats, so any text is
// safe as an argument.
//
// Placeholders: %@ and %s (text, or a number's decimal form), %d %i %u %x %X
// %o %c and %f %e %g with flags, width, precision and length modifiers
// (l, ll, q, h, z ...) as printf has them, %% for a percent sign, and
// positional forms like %1$@. A number placeholder given text inserts the
// text; a missing argument inserts nothing; unknown sequences stay as they are.
std::string formatTextArgs(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string formatText(std::string_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return formatTextArgs(format, list);
}

}  // namespace platform
