/*
 * Turns page bytes into UTF-8 and back through ICU, and by plain byte work widens Latin-1, looks
 * for a charset label in the markup and checks UTF-8. Both ICU conversions get their converter
 * from openConverter, which normalizes the label first, so a label means the same charset in
 * either direction. A converter belongs to one call and is closed when that call returns, so calls
 * share no state and may come in any order. The label metaCharset returns can be passed on as a
 * charsetName.
 */
#include "platform/text/Charset.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "platform/text/Strings.h"

namespace platform {

namespace {

// Canonical converter name for a label, or nothing for an empty label.
std::optional<std::string> canonicalName(std::string_view label) {
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\r' || c == '\n'; };
    while (!label.empty() && isTrim(label.front())) label.remove_prefix(1);
    while (!label.empty() && isTrim(label.back())) label.remove_suffix(1);
    if (label.empty()) return std::nullopt;  // ICU would hand out the default converter
    std::string name;
    name.reserve(label.size());
    // Only a to z are raised, whatever the locale, so the upper-case comparisons below hold: a
    // quoted "gb2312" is trimmed, becomes GB2312 and leaves as GB18030.
    for (char c : label) name.push_back((c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c);
    // Portals label GBK pages as GB2312; GB18030 decodes both and more.
    if (name == "GB2312" || name == "GBK" || name == "GB18030" || name == "CP936" || name == "X-GBK" ||
        name == "EUC-CN" || name == "CSGB2312")
        return std::string("GB18030");
    return name;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(std::string_view label) {
    auto name = canonicalName(label);
    if (!name) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // The pointer takes ownership before the status is read, so both returns below leave nothing
    // to close by hand.
    ConverterPtr conv(ucnv_open(name->c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

}  // namespace

std::optional<std::string> Charset::toUtf8(std::string_view bytes, std::string_view charsetName) {
    ConverterPtr conv = openConverter(charsetName);
    if (!conv) return std::nullopt;
    // Tested after the converter, so an unknown charset gives nothing even for empty input.
    if (bytes.empty()) return std::string();
    if (bytes.size() > size_t(INT32_MAX)) return std::nullopt;  // ICU counts in int32_t
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr utf8(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status)) return std::nullopt;
    // Straight into the one buffer, through a small pivot: a page is never
    // held whole in UTF-16. The first guess fits CJK text (two bytes grow to
    // three); the default to-Unicode callback substitutes U+FFFD for
    // malformed input, which may grow past it.
    std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
    // For 100 bytes the buffer holds 166: fifty two-byte characters need 150.
    const char* source = bytes.data();
    const char* const sourceLimit = bytes.data() + bytes.size();
    char* target = out.data();
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    // Only the first round resets the converters. Later rounds must resume from the source, pivot
    // and converter state the last one left, or text already read into the pivot would be lost.
    for (bool first = true;; first = false) {
        // ICU does nothing when handed a failed status, so the overflow of the last round has to
        // be cleared.
        status = U_ZERO_ERROR;
        ucnv_convertEx(utf8.get(), conv.get(), &target, out.data() + out.size(), &source, sourceLimit, pivot,
                       &pivotSource, &pivotTarget, pivot + 1024, first, true, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        // Growing may move the buffer, so the write position is kept as an offset and turned back
        // into a pointer afterwards.
        const size_t used = size_t(target - out.data());
        out.resize(out.size() * 2);
        target = out.data() + used;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(size_t(target - out.data()));
    return out;
}

std::optional<std::string> Charset::fromUtf8(std::string_view utf8, std::string_view charsetName) {
    ConverterPtr conv = openConverter(charsetName);
    if (!conv) return std::nullopt;
    if (utf8.empty()) return std::string();
    // UTF-16 has no more units than UTF-8 has bytes; the quarter leaves room for four output bytes
    // per unit.
    if (utf8.size() > size_t(INT32_MAX / 4)) return std::nullopt;  // ICU counts in int32_t
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    // A measuring pass: with no room to write, ICU returns the length needed and reports an
    // overflow, which is the expected outcome here.
    int32_t needed = text.extract(nullptr, 0, conv.get(), status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(size_t(needed), '\0');
    status = U_ZERO_ERROR;
    // The measuring pass used this converter too; the second must start from the same initial
    // state to produce the length measured.
    ucnv_reset(conv.get());
    text.extract(out.data(), needed, conv.get(), status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

std::string Charset::latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Read as unsigned, since a signed char would make bytes from 0x80 up negative and pass them
    // as ASCII.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            // 0xE9 becomes 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> Charset::metaCharset(std::string_view bytes) {
    constexpr size_t kPrescanBytes = 1024;
    const std::string head = asciiLower(bytes.substr(0, std::min(bytes.size(), kPrescanBytes)));
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
    size_t pos = 0;
    while (pos < head.size()) {
        size_t open = head.find('<', pos);
        if (open == std::string::npos) return std::nullopt;
        if (head.compare(open, 4, "<!--") == 0) {
            size_t close = head.find("-->", open + 4);
            // An unclosed comment hides the rest of the prescanned bytes.
            if (close == std::string::npos) return std::nullopt;
            pos = close + 3;
            continue;
        }
        size_t tagEnd = head.find('>', open);
        if (tagEnd == std::string::npos) tagEnd = head.size();
        pos = tagEnd;
        // The character after the name must end it, so a tag such as <metadata> is passed over.
        if (head.compare(open, 5, "<meta") != 0 || open + 5 >= head.size() ||
            !(isBlank(head[open + 5]) || head[open + 5] == '/'))
            continue;
        const std::string_view tag = std::string_view(head).substr(open, tagEnd - open);
        // A "charset" with no equals sign or no value does not end the search. In
        // content="text/html; charset=gbk" the value stops at the closing quote, giving gbk.
        for (size_t at = tag.find("charset"); at != std::string_view::npos; at = tag.find("charset", at + 7)) {
            size_t i = at + 7;
            while (i < tag.size() && isBlank(tag[i])) ++i;
            if (i >= tag.size() || tag[i] != '=') continue;
            ++i;
            while (i < tag.size() && isBlank(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) ++i;
            size_t end = i;
            while (end < tag.size() && !isBlank(tag[end]) && tag[end] != '"' && tag[end] != '\'' && tag[end] != ';' &&
                   tag[end] != '/')
                ++end;
            if (end > i) {
                std::string name(tag.substr(i, end - i));
                // A page that reached us as bytes cannot be UTF-16; browsers read it as UTF-8.
                if (name.rfind("utf-16", 0) == 0) name = "utf-8";
                return name;
            }
        }
    }
    return std::nullopt;
}

bool Charset::isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;  // continuation byte first, overlong lead byte, or past U+10FFFF
        }
        // The lead byte counts in end - p, so a sequence with two continuation bytes needs at
        // least three left.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // A value too small for its length is overlong: E0 80 80 gives 0. Two-byte forms need no
        // test, as their lead starts at 0xC2. F4 90 80 80 gives 0x110000, past the limit.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        // ED A0 80 has a valid shape but gives 0xD800, a surrogate.
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace platform
