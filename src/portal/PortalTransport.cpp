/*
 * Binds each request slot of the transport that the portal engines call to one helper, passing
 * arguments and replies through unchanged, so an engine's code is the same over the network and
 * over canned replies.
 */
#include "portal/PortalTransport.h"

namespace portal {

const PortalTransport& PortalTransport::system() {
    // The initialisers are positional and must follow the order in which the struct declares its
    // members. A function-local static is initialised once even if several threads ask first, so
    // callers may keep the reference.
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
        [](const std::string& url, const QNHTTPPreset& preset, const std::optional<std::string>& cookie) {
            return QNHTTPUtil::requestWithPreset(url, preset, cookie);
        },
        [](const std::string& url, const QNFormPairs& fields, const QNHTTPPreset& preset,
           const std::optional<std::string>& cookie) {
            return QNHTTPUtil::postFormWithPreset(url, fields, preset, cookie);
        },
    };
    return transport;
}

}  // namespace portal
