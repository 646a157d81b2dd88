/*
 * Splits absolute URLs into scheme, host, port and path, and swaps the host of one, leaving the
 * URL grammar to libcurl. Both operations first parse into an owned CURLU handle and then read
 * pieces back as std::string; a refusal by libcurl surfaces as nullopt.
 */
#include "platform/net/UrlParts.h"
#include "platform/text/Strings.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform::net_detail {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

UrlPtr parse(std::string_view url) {
    UrlPtr u(curl_url());
    if (!u) return nullptr;
    std::string s(url);
    if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), 0) != CURLUE_OK) return nullptr;
    return u;
}

// libcurl allocates the piece it hands back, so the text is copied and the original released with
// curl_free.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* p = nullptr;
    if (curl_url_get(u, which, &p, flags) != CURLUE_OK || !p) return std::nullopt;
    std::string out(p);
    curl_free(p);
    return out;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view url) {
    UrlPtr u = parse(url);
    if (!u) return std::nullopt;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    auto host = part(u.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    UrlParts out;
    out.scheme = asciiLower(*scheme);
    out.host = asciiLower(*host);
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none: https without a port
    // gives 443.
    if (auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) out.port = std::strtol(port->c_str(), nullptr, 10);
    auto path = part(u.get(), CURLUPART_PATH);
    out.path = (path && !path->empty()) ? std::move(*path) : std::string(1, '/');
    return out;
}

bool isIpLiteral(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return true;
    std::string h(host);
    in_addr a4{};
    return inet_pton(AF_INET, h.c_str(), &a4) == 1;
}

std::optional<std::string> replaceHost(std::string_view url, std::string_view host) {
    UrlPtr u = parse(url);
    if (!u) return std::nullopt;
    std::string h(host);
    if (curl_url_set(u.get(), CURLUPART_HOST, h.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return part(u.get(), CURLUPART_URL);
}

}  // namespace platform::net_detail
