#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Addresses are parsed and resolved by libcurl's URL API (curl_url), which
// follows RFC 3986 rather than the WHATWG URL rules a browser keeps; where
// the two differ for the addresses read here is said with each function.

// An absolute address split into its parts; nothing is decoded.
struct Url {
    std::string scheme;    // lower case
    std::string userInfo;  // before "@" in the authority, if any
    std::string host;      // as written; an IPv6 literal without its brackets
    int port = 0;          // 0 when the address names none
    std::string path;      // may be empty
    std::string query;     // after "?", without it
    std::string fragment;  // after "#", without it

    // Nothing when the text has no scheme, an authority with a bad port or
    // empty host, or is an http(s) address without an authority. An address
    // with an authority is read by curl: the path is "/" when none is
    // written, a host given as a number ("0x7f.1") reads as dotted IPv4, and
    // what curl refuses (a control character, a bad host name) does not
    // parse. One without ("mailto:a@b.cn") keeps the rest as its path.
    static std::optional<Url> parse(std::string_view text);
    // host, or host:port when a port was given (IPv6 literals in brackets).
    std::string hostAndPort() const;
};

// The scheme of an address in lower case; "" when it has none.
std::string urlScheme(std::string_view url);
// A reference (absolute, "//host/..", "/path", "path", "?query", "#frag")
// resolved against a base address as a browser resolves a link or a
// Location; dot segments are removed. A base without a scheme, or a
// reference curl cannot read (one of a scheme without an authority, such as
// "mailto:"), leaves the reference as it is.
std::string resolveUrl(const std::string& base, const std::string& ref);

// An address found in a page or a reply (a link, a form's action, a WISPr
// LogoffURL), read as a browser reads one: the blanks and C0 control
// characters around it dropped, tabs and line breaks inside it removed, and
// then resolved against base, the address of the page or reply it came in
// (a relative or protocol-relative address needs one). Spaces and characters
// outside ASCII left in it are percent-escaped. Nothing when nothing is
// left, or curl cannot read it: an address of a scheme without an authority
// ("javascript:", "mailto:", "data:"), one with another control character
// inside, a bad host or port; "https:x", which a browser resolves against
// an https page, is refused too. The scheme is the caller's to judge.
std::optional<std::string> readPageAddress(std::string_view text, std::string_view base);

// Percent-escapes a query value: every byte except letters, digits and
// "-._~!*'()" becomes "%" and two upper-case hex digits, so reserved marks
// (";/?:@&=$+,#%[]") and everything outside ASCII travel escaped.
std::string escapeQueryValue(std::string_view value);

// application/x-www-form-urlencoded: name=value pairs joined by "&", space as
// "+", everything but letters, digits and "*-._" escaped.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string formEncodeComponent(std::string_view text);

// Decodes %XX escapes (and "+" as space when asked); a "%" not followed by two
// hex digits stays as it is.
std::string percentDecode(std::string_view text, bool plusAsSpace = false);

// Splits a query string ("a=1&b=x+y") into decoded pairs in order; a leading
// "?" is skipped, empty parts are dropped, a part without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> parseQueryString(std::string_view query);

}  // namespace platform
