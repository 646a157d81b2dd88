#include "portal/PortalTransport.h"

namespace portal {

const PortalTransport& PortalTransport::system() {
    static const PortalTransport transport{
        ProbeTransport::system(),
        [](const std::string& url, const std::optional<std::string>& cookie, const std::string& userAgent) {
            return QNHTTPUtil::requestSynWithUrlCookieUserAgent(url, cookie, userAgent);
        },
        [](const std::string& url, const QNFormPairs& fields, const std::optional<std::string>& cookie, int netType) {
            return QNHTTPUtil::requestSynByFieldPairsCookieNetType(url, fields, cookie, netType);
        },
        [](const std::string& url, const QNFormPairs& fields, const std::optional<std::string>& cookie) {
            return QNHTTPUtil::requestForLoginByFieldPairsCookie(url, fields, cookie);
        },
    };
    return transport;
}

}  // namespace portal
