// Addresses from portals (redirects, form actions, logout links): the URL
// parser, the host swap of the backup address and the query helpers.
#include "platform/net/UrlParts.h"
#include "platform/text/Url.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string url = fuzz::text(data, size);
    if (auto parts = platform::net_detail::parseUrl(url)) platform::net_detail::isIpLiteral(parts->host);
    platform::net_detail::replaceHost(url, "127.0.0.1");
    platform::parseQueryString(url);
    platform::percentDecode(url, true);
    platform::formEncodeComponent(platform::escapeQueryValue(url));
    fuzz::endInput();
    return 0;
}
