#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"
#include "portal/PortalCore.h"

namespace portal {
struct PortalTransport;
struct ProbeTransport;
}

// The portal engine of the maker's own hotspots ("QuorelWiFi"). Their portal
// sits at one configured private address ("portal.quorelPortal") and serves
// an HTML form with "username" and "password". Its answer to a login carries
// the result in an HTML comment "quorelWiFi|...|code|message" and a meta
// refresh whose target, with "login" turned into "logout", logs the user out.
//
// An engine object is one login attempt: the cookie of the login page it
// fetched directly and the portal's last result code belong to it alone,
// never to a later login or one running beside it. The probe and the
// logout are class-level.
class QNQuorelWiFiProtocol {
public:
    // Whether the address's host, in lower case, is the own portal's address.
    static bool isValidLoginUrl(const std::string& url);

    // "0" online, "1" no answer, else the redirect target or the page text.
    // The HTTP fetch (30 s) first, the socket fetch when that gave nothing.
    static std::string isNetworkAuthentication();
    // The HTTP fetch alone: "0", the redirect target, the page text or "-1".
    static std::string initNetworkRequestBD();
    // The socket fetch alone, with the same results.
    static std::string initNetworkRequestBDBySocket();
    // The same through the transport given.
    static std::string isNetworkAuthentication(const portal::ProbeTransport& transport);
    static std::string initNetworkRequestBD(const portal::ProbeTransport& transport);
    static std::string initNetworkRequestBDBySocket(const portal::ProbeTransport& transport);
    // The reply's "Location"; nothing without one.
    static std::optional<std::string> getRequestLoginUrlBy302Status(const QNHTTPResult& response);
    // "0" for the icon (Content-Type exactly "image/x-icon"), else the page
    // text when there is one, else "-1".
    static std::string getRequestLoginUrlBy200Status(const QNHTTPResult& response);

    // A portal page as the portal wants it fetched: GET, 15 s, "G3WLAN",
    // redirects not followed, no shared cookies; a Cookie header with cookie
    // when one is given.
    static QNHTTPResult requestSynWithUrlCookie(const std::string& url, const std::optional<std::string>& cookie);

    // Logs in at the portal page loginUrl: {"result_code", "result_msg"},
    // "0" logged in; "1" refused by the portal, or the page, its form or the
    // post failed; "-1" the address is not the own portal or its page could
    // not be fetched. "result_msg" is missing when the portal's answer had
    // no message.
    platform::Json loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                               const std::string& password);
    // The same through the transport given.
    platform::Json loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                               const std::string& password, const portal::PortalTransport& transport);
    // Posts the form (its "action" and fields) and reads the portal's answer.
    platform::Json loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie);
    platform::Json loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie,
                                    const portal::PortalTransport& transport);

    // Fetches the saved logout address, with one retry when the portal
    // answers with an unexpected status: 0 logged out, -1 not (also when the
    // portal cannot be reached at all).
    static int loginOut();
    static int loginOut(int attempt);
    static int loginOut(const portal::PortalTransport& transport);
    static int loginOut(int attempt, const portal::PortalTransport& transport);

    // The form that formKey (an XPath query) selects: "action" and one entry
    // per named input, then the replacements over them. Empty when the page
    // has no such form or the form has no action.
    static platform::Json parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(const std::string& page,
                                                                                  const std::string& formKey,
                                                                                  const platform::Json& replaceDic,
                                                                                  const std::string& encode,
                                                                                  bool needTransform);
    // [code, message] of the portal's result comment; nothing without one
    // of at least four fields.
    static std::optional<std::vector<std::string>> parseLoginResult(const std::string& page);
    // The target of the page's one meta refresh; empty text otherwise.
    static std::string parseLogoutUrl(const std::string& page);
    // The charset a page of that content type is read in: "UTF-8" when it
    // names a UTF charset or there is none, else "GB18030".
    static std::string getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                      const std::string& page);
    // Byte position of the first occurrence of find in text; -1 when absent
    // or when there is no text.
    static long indexOfIndexString(const std::optional<std::string>& text, const std::string& find);

    // The logout address this attempt's accepted login left, for the
    // session to keep with the acceptance; nothing before one.
    const std::optional<QNCarrierSession::PortalLogout>& getLogout() const { return context_.logout; }

    // Tests only: the cookie and result code this attempt kept.
    std::optional<std::string> cookieForTests() const;
    std::optional<std::string> lastResultCodeForTests() const;

private:
    portal::EngineContext context_;
};
