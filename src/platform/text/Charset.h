#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Conversion between UTF-8 and the charsets portals label their pages with.
// Charset names are matched case-insensitively with surrounding quotes and
// blanks stripped. "GB2312" and "GBK" decode as GB18030, their superset,
// because portals often mislabel GBK pages as GB2312.
struct Charset {
    // Decodes bytes in the named charset to UTF-8. Nothing when the charset is
    // unknown; malformed byte sequences become U+FFFD.
    static std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charsetName);
    // Encodes UTF-8 text in the named charset. Nothing when the charset is
    // unknown; characters it cannot hold become its substitution character.
    static std::optional<std::string> fromUtf8(std::string_view utf8, std::string_view charsetName);
    // ISO-8859-1 bytes as UTF-8; every byte maps to the code point of the same value.
    static std::string latin1ToUtf8(std::string_view bytes);
    // The charset a page names in a <meta> tag among its first 1024 bytes
    // ("<meta charset=gbk>", or "charset=" in the content of an http-equiv
    // tag), in lower case, as a browser finds it when the Content-Type names
    // none. Comments are passed over. Nothing when no such tag names one.
    static std::optional<std::string> metaCharset(std::string_view bytes);
    // True when the bytes are well-formed UTF-8 (no overlongs, surrogates or
    // code points past U+10FFFF).
    static bool isValidUtf8(std::string_view bytes);
};

}  // namespace platform
