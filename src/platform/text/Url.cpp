/*
 * Splits, resolves, escapes and decodes web addresses and query strings, with libcurl's URL API
 * doing the reading of addresses that have an authority. Url::parse takes an address apart as
 * written, resolveUrl joins a reference to a base, and readPageAddress does the same after a
 * browser's clean-up and with escaping. The curl handles are owned by CurlUrl, and urlPart copies
 * parts out of them as ordinary strings. The query functions work on plain text without curl:
 * formEncode and parseQueryString are counterparts.
 */
#include "platform/text/Url.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text/Strings.h"

namespace platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Gives -1 for a character that is no hex digit, which percentDecode uses to leave a broken escape
// as it is.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <typename Keep>
std::string escape(std::string_view text, Keep keep, bool spaceAsPlus) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    // The bytes are taken as unsigned because c >> 4 is an index into kHex; a negative char would
    // point before the table. Byte 0xE9 becomes "%E9".
    for (unsigned char c : text) {
        if (keep(c)) {
            out.push_back(char(c));
        } else if (spaceAsPlus && c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

struct CurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// Schemes curl does not fetch (mailto, javascript) are read all the same,
// and a space is kept as written, as the hand-written reader did.
constexpr unsigned kResolveFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
// A page's address is escaped as a browser escapes it before it goes out.
constexpr unsigned kReadFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

// text as an absolute address; nothing when curl refuses it.
CurlUrl curlUrlOf(std::string_view text, unsigned flags) {
    CurlUrl u(curl_url());
    if (!u) return nullptr;
    // The curl call needs a terminated string, which a string_view does not promise.
    const std::string s(text);
    if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), flags) != CURLUE_OK) return nullptr;
    return u;
}

// Nothing when the address lacks the part or curl reports an error, so callers choose their own
// default.
std::optional<std::string> urlPart(CURLU* u, CURLUPart which) {
    char* p = nullptr;
    if (curl_url_get(u, which, &p, 0) != CURLUE_OK || !p) return std::nullopt;
    std::string out(p);
    // curl allocated the string, so it is released with curl_free once copied.
    curl_free(p);
    return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // The scheme as RFC 3986 writes it: curl would take "1http" for one.
    const std::string scheme = urlScheme(text);
    if (scheme.empty()) return std::nullopt;
    // urlScheme lowers the case but keeps the length, so its size plus one for the colon is the
    // right offset into the original text.
    std::string_view rest = text.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") {
        // curl reads no address without an authority ("mailto:a@b.cn"); a
        // web address without a host cannot be reached, and curl would take
        // "http:/path" for "http://path/".
        if (scheme == "http" || scheme == "https") return std::nullopt;
        Url url;
        url.scheme = scheme;
        // The fragment has to be cut off before the query is looked for, since a "?" behind "#"
        // belongs to the fragment: "x:a#b?c" has path "a", fragment "b?c" and no query.
        if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
            url.fragment = std::string(rest.substr(hash + 1));
            rest = rest.substr(0, hash);
        }
        if (size_t q = rest.find('?'); q != std::string_view::npos) {
            url.query = std::string(rest.substr(q + 1));
            rest = rest.substr(0, q);
        }
        url.path = std::string(rest);
        return url;
    }
    // As written: the path keeps its dot segments, nothing is escaped.
    CurlUrl u = curlUrlOf(text, CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS);
    if (!u) return std::nullopt;
    Url url;
    url.scheme = scheme;
    url.host = urlPart(u.get(), CURLUPART_HOST).value_or("");
    // curl gives an IPv6 host in brackets. They are taken off here, "[::1]" becoming "::1", and
    // hostAndPort puts them back.
    if (url.host.size() > 2 && url.host.front() == '[' && url.host.back() == ']') {
        url.host = url.host.substr(1, url.host.size() - 2);
    }
    if (url.host.empty()) return std::nullopt;
    if (std::optional<std::string> user = urlPart(u.get(), CURLUPART_USER)) {
        url.userInfo = *user;
        if (std::optional<std::string> password = urlPart(u.get(), CURLUPART_PASSWORD)) url.userInfo += ":" + *password;
    }
    if (std::optional<std::string> port = urlPart(u.get(), CURLUPART_PORT)) url.port = std::atoi(port->c_str());
    url.path = urlPart(u.get(), CURLUPART_PATH).value_or("");
    url.query = urlPart(u.get(), CURLUPART_QUERY).value_or("");
    url.fragment = urlPart(u.get(), CURLUPART_FRAGMENT).value_or("");
    return url;
}

std::string Url::hostAndPort() const {
    // A colon within a host marks an IPv6 address, which needs brackets to keep it apart from the
    // port: "::1" with 8080 gives "[::1]:8080". Port 0 stands for none.
    std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 0) out += ":" + std::to_string(port);
    return out;
}

// Keeps the same characters as JavaScript's encodeURIComponent, and writes a space as %20: "a b&c"
// becomes "a%20b%26c".
std::string escapeQueryValue(std::string_view value) {
    return escape(
        value,
        [](unsigned char c) {
            return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '\'' ||
                   c == '(' || c == ')';
        },
        false);
}

// The form variant writes a space as "+", so a real plus must be escaped: "a+b c" becomes
// "a%2Bb+c". Unlike in escapeQueryValue, "~" is escaped too.
std::string formEncodeComponent(std::string_view text) {
    return escape(
        text, [](unsigned char c) { return isAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; }, true);
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even a pair with an empty name and value has written "=", so a non-empty out reliably
        // means that a pair came before. Order and repeated names are kept.
        if (!out.empty()) out.push_back('&');
        out += formEncodeComponent(name);
        out.push_back('=');
        out += formEncodeComponent(value);
    }
    return out;
}

// An incomplete or invalid escape is copied as it stands, so "100%" and "%zz" come back unchanged.
// Decoded bytes are not read again: "%2541" gives "%41".
std::string percentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                // Skips the two digits; the loop's own step passes the percent sign.
                i += 2;
                continue;
            }
        }
        // A plus that came from %2B was added above and does not reach this line, so "a%2Bb+c"
        // with plusAsSpace gives "a+b c".
        out.push_back(plusAsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

// Repeated names are kept in order and empty parts are skipped: "?a=1&&b&c=x=y" gives (a, 1), (b,
// empty) and (c, x=y), since just the first "=" of a part divides it.
std::vector<std::pair<std::string, std::string>> parseQueryString(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (part.empty()) continue;
        size_t eq = part.find('=');
        std::string_view name = part.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
        // Decoding comes after the splitting, so an escaped "&" or "=" inside a value does not
        // divide it.
        out.emplace_back(percentDecode(name, true), percentDecode(value, true));
    }
    return out;
}

// The result is lower case, so it can be compared directly with "http". Text without a colon has
// no scheme, and neither has "/a:b", but "localhost:8080" reads as scheme "localhost".
std::string urlScheme(std::string_view url) {
    // The cast matters: std::isalpha is undefined for negative values, which bytes beyond ASCII
    // can have as plain char.
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':') return asciiLower(url.substr(0, i));
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    }
    return "";
}

std::string resolveUrl(const std::string& base, const std::string& ref) {
    CurlUrl u = curlUrlOf(base, kResolveFlags);
    if (!u) return ref;
    // curl (7.88) resolves an empty reference or a fragment alone against the
    // base's folder; a browser stays on the page.
    if (ref.empty() || ref.front() == '#') return base.substr(0, base.find('#')) + ref;
    if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), kResolveFlags) != CURLUE_OK) return ref;
    return urlPart(u.get(), CURLUPART_URL).value_or(ref);
}

std::optional<std::string> readPageAddress(std::string_view text, std::string_view base) {
    // What a browser drops before it reads an address: C0 controls and
    // spaces around it, tabs and line breaks inside it.
    auto c0OrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && c0OrSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && c0OrSpace(text.back())) text.remove_suffix(1);
    std::string address;
    address.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') address.push_back(c);
    }
    if (address.empty()) return std::nullopt;
    // Without a base, or with one curl refuses, a blank handle is used. It accepts absolute
    // addresses, while a relative one fails further down and gives nothing.
    CurlUrl u = base.empty() ? CurlUrl(curl_url()) : curlUrlOf(base, kResolveFlags);
    if (!u) u.reset(curl_url());
    if (!u) return std::nullopt;
    if (address.front() == '#') {
        // The page itself (see resolveUrl).
        std::optional<std::string> page = urlPart(u.get(), CURLUPART_URL);
        // A blank handle has no address to give, so a fragment without a usable base ends here.
        if (!page) return std::nullopt;
        address = page->substr(0, page->find('#')) + address;
    }
    if (curl_url_set(u.get(), CURLUPART_URL, address.c_str(), kReadFlags) != CURLUE_OK) return std::nullopt;
    return urlPart(u.get(), CURLUPART_URL);
}

}  // namespace platform
