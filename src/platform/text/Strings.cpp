/*
 * Small helpers for UTF-8 strings: encoding, splitting, replacing, trimming, measuring, case-blind
 * comparison and HTML escaping. Trimming and UTF-16 counting walk the text by code point through
 * nextCodePoint. The case-blind functions work on single bytes through lowerAscii, which leaves
 * the bytes of multi-byte characters alone.
 */
#include "platform/text/Strings.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace platform {

// The lead byte carries the length mark and the top bits, and each following byte carries six
// more. 0x20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        // start may now equal the text's length. The next find then fails and substr gives "", so
        // "a:" ends with an empty part.
        start = at + 1;
    }
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty from would be found again at every position and the loop would not end.
    if (from.empty()) return;
    // The search resumes behind the inserted text, so replacing "a" with "aa" in "aba" gives
    // "aabaa" and stops.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

namespace {

// The code point at i (advancing i), or a negative value for malformed bytes.
UChar32 nextCodePoint(std::string_view text, int32_t& i) {
    UChar32 c;
    // The macro moves i past what it read, which drives the callers' loops. Offsets are int32_t,
    // so the text must be shorter than 2^31 bytes.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return c;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// One forward pass is enough, because end moves only past a character that is kept. In " a b ",
// begin is 1 and end goes to 2, then 4; the inner blank is kept and the last one is not.
std::string trimWhitespaceAndNewlines(std::string_view text) {
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    int32_t end = 0;  // one past the last kept byte
    bool seen = false;
    for (int32_t i = 0; i < length;) {
        int32_t at = i;
        UChar32 c = nextCodePoint(text, i);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        if (!seen) begin = at;
        seen = true;
        end = i;
    }
    if (!seen) return "";
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

size_t utf16Length(std::string_view text) {
    const int32_t length = static_cast<int32_t>(text.size());
    size_t units = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c = nextCodePoint(text, i);
        // A malformed sequence gives a negative c and so adds 1. U+1F600, four bytes in UTF-8,
        // adds 2.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Folding ASCII case does not change the byte length, so texts of different sizes cannot be
    // equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return asciiLower(text).find(asciiLower(part)) != std::string::npos;
}

// A single pass, so the "&" of an inserted entity is not escaped again. Calling it on its own
// result would turn "&lt;" into "&amp;lt;". Apostrophes pass unchanged, so an attribute holding
// the result needs double quotes.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace platform
