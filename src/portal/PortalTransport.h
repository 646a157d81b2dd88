#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "portal/ProbeReply.h"

namespace portal {

// How an engine reaches its portal and the public site, handed to it the
// way the login page's fetcher is: the helpers of QNHTTPUtil in the
// application, canned replies in a test.
struct PortalTransport {
    ProbeTransport probe;
    // A page fetched with the cookie and User-Agent given
    // (QNHTTPUtil::requestSynWithUrlCookieUserAgent).
    std::function<QNHTTPResult(const std::string& url, const std::optional<std::string>& cookie,
                               const std::string& userAgent)>
        page;
    // A form posted with the cookie, under the client settings its network
    // type names (QNHTTPUtil::requestSynByFieldPairsCookieNetType).
    std::function<QNHTTPResult(const std::string& url, const QNFormPairs& fields,
                               const std::optional<std::string>& cookie, int netType)>
        post;
    // The login post of a portal page handed over as text
    // (QNHTTPUtil::requestForLoginByFieldPairsCookie).
    std::function<QNHTTPResult(const std::string& url, const QNFormPairs& fields,
                               const std::optional<std::string>& cookie)>
        loginPost;
    // A page fetched, and a form posted, under the settings given
    // (QNHTTPUtil::requestWithPreset, QNHTTPUtil::postFormWithPreset), for
    // the engines whose portals want settings of their own.
    std::function<QNHTTPResult(const std::string& url, const QNHTTPPreset& preset,
                               const std::optional<std::string>& cookie)>
        get;
    std::function<QNHTTPResult(const std::string& url, const QNFormPairs& fields, const QNHTTPPreset& preset,
                               const std::optional<std::string>& cookie)>
        postForm;

    static const PortalTransport& system();
};

}  // namespace portal
