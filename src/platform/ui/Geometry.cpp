#include "platform/ui/Geometry.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform::ui {

Rect Rect::intersection(const Rect& o) const {
    double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string Color::hex() const {
    auto c = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", c(red), c(green), c(blue));
    return buf;
}

namespace {

using utf8::seqLen;

// Byte offset of the code point at index cp (or s.size()).
size_t byteOffset(std::string_view s, size_t cp) {
    size_t i = 0;
    while (cp > 0 && i < s.size()) {
        i += std::min(seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
        --cp;
    }
    return i;
}

}  // namespace

size_t utf8Length(std::string_view s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++count) i += std::min(seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
    return count;
}

std::string utf8Slice(std::string_view s, size_t from, size_t count) {
    size_t b0 = byteOffset(s, from);
    size_t b1 = b0 + byteOffset(s.substr(b0), count);
    return std::string(s.substr(b0, b1 - b0));
}

std::string utf8Replace(std::string_view s, Range range, std::string_view replacement) {
    size_t b0 = byteOffset(s, range.location);
    size_t b1 = b0 + byteOffset(s.substr(b0), range.length);
    std::string out(s.substr(0, b0));
    out += replacement;
    out += s.substr(b1);
    return out;
}

namespace {

int widthFromUnicodeData(char32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
            return 0;
        case U_FORMAT_CHAR:
            // The soft hyphen is the one format character terminals draw.
            return cp == 0xAD ? 1 : 0;
        default:
            break;
    }
    // The vowels and finals of Hangul's jamo join the leading consonant's
    // cell, as the syllable they make.
    const int hangul = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) return 0;
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return 2;
    return 1;
}

// The basic plane's widths, looked up once: the drawing asks for every
// character of the screen.
struct PlaneWidths {
    std::array<int8_t, 0x10000> widths{};
    PlaneWidths() {
        for (char32_t cp = 0; cp < 0x10000; ++cp) widths[cp] = static_cast<int8_t>(widthFromUnicodeData(cp));
    }
};

}  // namespace

int codePointWidth(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return 1;
    if (cp < 0x10000) {
        static const PlaneWidths plane;
        return plane.widths[cp];
    }
    if (cp > 0x10FFFF) return 1;
    return widthFromUnicodeData(cp);
}

int displayWidth(std::string_view s) {
    int w = 0;
    // Mostly ASCII: one column a printable byte.
    size_t ascii = 0;
    while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) >= 0x20 && static_cast<unsigned char>(s[ascii]) < 0x7F) ++ascii;
    if (ascii == s.size()) return static_cast<int>(ascii);
    forEachCodePoint(s, [&](char32_t cp, std::string_view) { w += codePointWidth(cp); });
    return w;
}

}  // namespace platform::ui
