// Addresses from portals (redirects, form actions, logout links): the URL
// parsers, the reading of an address a page gives (alone and against a
// page), the host swap of the backup address and the query helpers.
#include "platform/net/UrlParts.h"
#include "platform/text/Url.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string url = fuzz::text(data, size);
    if (auto parts = platform::net_detail::parseUrl(url)) platform::net_detail::isIpLiteral(parts->host);
    platform::net_detail::replaceHost(url, "127.0.0.1");
    if (auto parsed = platform::Url::parse(url)) parsed->hostAndPort();
    platform::readPageAddress(url, "http://portal.example:8080/a/b.do?x=1");
    platform::readPageAddress(url, "");
    // The input's first line as a page, its rest as what the page names.
    const size_t cut = url.find('\n');
    if (cut != std::string::npos) platform::readPageAddress(url.substr(cut + 1), url.substr(0, cut));
    platform::parseQueryString(url);
    platform::percentDecode(url, true);
    platform::formEncodeComponent(platform::escapeQueryValue(url));
    fuzz::endInput();
    return 0;
}
