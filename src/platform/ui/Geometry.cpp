#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>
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

int codePointWidth(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    if (cp >= 0x300 && cp <= 0x36F) return 0;  // combining marks
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
        (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
        (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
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
