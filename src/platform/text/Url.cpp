#include "platform/text/Url.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "platform/text/Strings.h"

namespace platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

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

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = isAlnum(c) || (i > 0 && (c == '+' || c == '-' || c == '.'));
        if (!ok || (i == 0 && c >= '0' && c <= '9')) return std::nullopt;
    }
    url.scheme = asciiLower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        url.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            url.userInfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        std::string_view portText;
        if (!authority.empty() && authority.front() == '[') {
            size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            url.host = std::string(authority.substr(1, close - 1));
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                portText = after.substr(1);
            }
        } else {
            size_t pc = authority.rfind(':');
            url.host = std::string(authority.substr(0, pc));
            if (pc != std::string_view::npos) portText = authority.substr(pc + 1);
        }
        if (url.host.empty()) return std::nullopt;
        if (!portText.empty()) {
            if (portText.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : portText) {
                if (c < '0' || c > '9') return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port < 1 || port > 65535) return std::nullopt;
            url.port = port;
        }
    } else if (url.scheme == "http" || url.scheme == "https") {
        return std::nullopt;  // a web address without a host cannot be reached
    } else {
        url.path = std::string(rest);
    }
    return url;
}

std::string Url::hostAndPort() const {
    std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 0) out += ":" + std::to_string(port);
    return out;
}

std::string escapeQueryValue(std::string_view value) {
    return escape(
        value,
        [](unsigned char c) {
            return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '\'' ||
                   c == '(' || c == ')';
        },
        false);
}

std::string formEncodeComponent(std::string_view text) {
    return escape(
        text, [](unsigned char c) { return isAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; }, true);
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += formEncodeComponent(name);
        out.push_back('=');
        out += formEncodeComponent(value);
    }
    return out;
}

std::string percentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusAsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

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
        out.emplace_back(percentDecode(name, true), percentDecode(value, true));
    }
    return out;
}

std::string urlScheme(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':') return asciiLower(url.substr(0, i));
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    }
    return "";
}

std::string resolveUrl(const std::string& base, const std::string& ref) {
    if (!urlScheme(ref).empty()) return ref;
    std::string scheme = urlScheme(base);
    if (scheme.empty()) return ref;
    // Split the base into scheme://authority, path, query.
    size_t afterScheme = scheme.size() + 1;
    size_t pathStart = afterScheme;
    std::string authority;
    if (base.compare(afterScheme, 2, "//") == 0) {
        size_t a = afterScheme + 2;
        pathStart = base.find_first_of("/?#", a);
        if (pathStart == std::string::npos) pathStart = base.size();
    }
    std::string prefix = base.substr(0, pathStart);
    size_t pathEnd = base.find_first_of("?#", pathStart);
    if (pathEnd == std::string::npos) pathEnd = base.size();
    std::string path = base.substr(pathStart, pathEnd - pathStart);
    if (ref.empty()) return base.substr(0, base.find('#'));
    if (ref.rfind("//", 0) == 0) return scheme + ":" + ref;
    if (ref[0] == '#') return base.substr(0, base.find('#')) + ref;
    if (ref[0] == '?') return prefix + (path.empty() ? "/" : path) + ref;
    std::string merged;
    if (ref[0] == '/') {
        merged = ref;
    } else {
        auto slash = path.rfind('/');
        merged = (slash == std::string::npos ? "/" : path.substr(0, slash + 1)) + ref;
    }
    // Remove dot segments, keeping the query and fragment as they are.
    size_t tail = merged.find_first_of("?#");
    std::string rest = tail == std::string::npos ? "" : merged.substr(tail);
    std::string p = tail == std::string::npos ? merged : merged.substr(0, tail);
    std::vector<std::string> out;
    std::stringstream ss(p);
    std::string seg;
    std::vector<std::string> segs;
    while (std::getline(ss, seg, '/')) segs.push_back(seg);
    if (!p.empty() && p.back() == '/') segs.push_back("");
    for (size_t i = 0; i < segs.size(); ++i) {
        const auto& s = segs[i];
        bool last = i + 1 == segs.size();
        if (s == ".") {
            if (last) out.push_back("");
            continue;
        }
        if (s == "..") {
            if (out.size() > 1) out.pop_back();
            if (last) out.push_back("");
            continue;
        }
        out.push_back(s);
    }
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) joined += '/';
        joined += out[i];
    }
    if (joined.empty() || joined[0] != '/') joined = "/" + joined;
    return prefix + joined + rest;
}

}  // namespace platform
