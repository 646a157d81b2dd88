#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net_detail {

// What cookies and redirects need to know of an absolute http(s) address.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 literal keeps its brackets
    long port = 0;       // explicit or the scheme's default
    std::string path;    // "/" when empty; without query
};

std::optional<UrlParts> parseUrl(std::string_view url);

// Whether host is a dotted IPv4 or a bracketed IPv6 literal.
bool isIpLiteral(std::string_view host);

// url with its host replaced; nullopt when url does not parse.
std::optional<std::string> replaceHost(std::string_view url, std::string_view host);

}  // namespace platform::net_detail
