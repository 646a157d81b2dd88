#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::ui {

// Points, as the phone measures its screen.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    Rect intersection(const Rect& o) const;
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// A run of characters (code points) in a text.
struct Range {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const Range&) const = default;
};

struct IndexPath {
    int section = 0;
    int row = 0;  // the item, for collection views
    int item() const { return row; }
    bool operator==(const IndexPath&) const = default;
    auto operator<=>(const IndexPath&) const = default;
};

// Components in 0..1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static Color rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static Color white(double w = 1.0, double a = 1.0) { return {w, w, w, a}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0.0; }
    // "rrggbb" of the components rounded to 0..255, for logs and tests.
    std::string hex() const;
    bool operator==(const Color&) const = default;
};

struct Font {
    std::string name = "System";
    double size = 17;
    bool bold = false;
    static Font system(double size) { return {"System", size, false}; }
    static Font boldSystem(double size) { return {"System", size, true}; }
    static Font named(std::string name, double size) { return {std::move(name), size, false}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

// UTF-8 helpers: lengths and slices count code points, so that a Chinese
// character is one character as the user sees it.
size_t utf8Length(std::string_view s);
std::string utf8Slice(std::string_view s, size_t from, size_t count);
// Replaces a range of code points (clamped to the text) by another text.
std::string utf8Replace(std::string_view s, Range range, std::string_view replacement);
// Columns a text takes in a terminal, as the Unicode data has them: 2 for
// wide and fullwidth characters (East Asian Width) and for those shown as
// emoji (Emoji_Presentation), none for the marks drawn on the character
// before them (nonspacing and enclosing marks, the vowels and finals of
// Hangul's jamo), for format characters (a zero-width space, a joiner) and
// for controls, 1 for the rest.
int displayWidth(std::string_view s);
int codePointWidth(char32_t cp);

namespace utf8 {
// Length in bytes of the UTF-8 sequence that starts with b; a stray byte
// counts as one character so that broken text never loops or overruns.
inline size_t seqLen(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

inline char32_t decodeAt(std::string_view s, size_t i, size_t n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (n == 1) return b;
    char32_t cp = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}
}  // namespace utf8

// Splits into code points, each as its own UTF-8 text. A template: the
// drawing calls it for every character of the screen.
template <class Fn>
void forEachCodePoint(std::string_view s, Fn&& fn) {
    size_t i = 0;
    while (i < s.size()) {
        size_t n = std::min(utf8::seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
        fn(utf8::decodeAt(s, i, n), s.substr(i, n));
        i += n;
    }
}

// Reads a text as a terminal draws it, one place at a time: a character
// that takes columns with the marks of no width that follow it ("e" and
// U+0301 are one "é", in one cell), as a view of its UTF-8 bytes with its
// columns. A mark with no character before it comes alone, with no
// columns; a control is never a mark, and comes alone.
class GlyphReader {
public:
    explicit GlyphReader(std::string_view s) : s_(s) {}

    // The next one; false at the text's end.
    bool next(std::string_view& glyph, int& width) {
        if (at_ >= s_.size()) return false;
        const size_t start = at_;
        width = take();
        while (width > 0 && at_ < s_.size()) {
            // Printable ASCII, most of the time, is no mark.
            if (static_cast<unsigned char>(s_[at_]) < 0x80) break;
            const size_t n = std::min(utf8::seqLen(static_cast<unsigned char>(s_[at_])), s_.size() - at_);
            const char32_t c = utf8::decodeAt(s_, at_, n);
            if (c < 0xA0) break;
            const int w = codePointWidth(c);
            if (w != 0) {
                // Read: the next one starts with it.
                ahead_ = w;
                aheadLength_ = n;
                break;
            }
            at_ += n;
        }
        glyph = s_.substr(start, at_ - start);
        return true;
    }

private:
    int take() {
        if (aheadLength_ > 0) {
            at_ += aheadLength_;
            aheadLength_ = 0;
            return ahead_;
        }
        const auto b = static_cast<unsigned char>(s_[at_]);
        if (b >= 0x20 && b < 0x7F) {
            ++at_;
            return 1;
        }
        const size_t n = std::min(utf8::seqLen(b), s_.size() - at_);
        const char32_t c = utf8::decodeAt(s_, at_, n);
        at_ += n;
        return codePointWidth(c);
    }
    std::string_view s_;
    size_t at_ = 0;
    int ahead_ = 0;
    size_t aheadLength_ = 0;
};

template <class Fn>
void forEachGlyph(std::string_view s, Fn&& fn) {
    GlyphReader reader(s);
    std::string_view glyph;
    int width = 0;
    while (reader.next(glyph, width)) fn(glyph, width);
}

}  // namespace platform::ui
