#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "portal/QNCMCCBase.h"

// The China Mobile portal engine. Its probe is the model of every probe:
// whether the internet is reachable ("0"), a portal intercepts the traffic
// (its login address, or the page it answered with) or nothing answers ("1").
// Its login fills the portal's "loginform" with "USER" and "PWD", reads the
// verdict from the portal's "cmcccs" status comment and keeps the portal's
// logout form for the logout.
//
// An engine object is one login attempt: the attempt creates it, its login
// writes the portal's result and cookie into the object's own context, and
// the attempt reads them through the getters once the login has returned.
// Nothing of a login reaches another object, so logins running at once, or
// one after the other, never see each other's result. The probe, the
// parsers and the logout (which reads only the saved logout form) are
// class-level.
class QNCMCCProtocol {
public:
    // The HTTP fetch of the public site's icon, then the raw-socket fetch when
    // that gave nothing usable. Blocks the calling thread for the whole probe.
    static std::string isNetworkAuthentication();
    static std::string isNetworkAuthentication(const portal::ProbeTransport& transport);
    // The HTTP fetch alone: "0", the redirect target, the page text, or "-1".
    static std::string initNetworkRequestBD();
    static std::string initNetworkRequestBD(const portal::ProbeTransport& transport);
    // The raw-socket fetch alone: "0", the redirect target, the page text, or "-1".
    static std::string initNetworkRequestBDBySocket();
    static std::string initNetworkRequestBDBySocket(const portal::ProbeTransport& transport);

    // Whether the address's host is a China Mobile portal of the configuration.
    static bool isValidLoginUrl(const std::string& url);
    // UTF-8 or GB18030 by the content type alone.
    static QNStringEncoding getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                           const std::optional<std::string>& content);

    // Logs the account in at the portal of the login address (the probe's
    // result): 0 logged in, 1 the portal did not log it in, -1 bad address,
    // not a China Mobile portal or the page could not be had, -3 province not
    // allowed for the lent account, -4 portal host not allowed.
    int loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                    const std::string& password);
    // The same through the transport given.
    int loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                    const std::string& password, const portal::PortalTransport& transport);
    // Posts the login form ("action" and the fields) and reads the verdict: 0 or 1.
    int loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie);
    // The form the XPath key selects, with the given fields set into it;
    // empty when the page has no such form.
    static platform::Json parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(const std::string& page,
                                                                                  const std::string& formKey,
                                                                                  const platform::Json& replaceDic,
                                                                                  QNStringEncoding encode,
                                                                                  bool needTransform);
    // The logout form of a success page.
    static platform::Json dictionaryFromHTMLFormEncNeedTransform(const std::string& page, QNStringEncoding enc,
                                                                 bool needTransform);
    // The portal's status from its "cmcccs" comment; "-1" without one.
    static std::string parseLoginResult(const std::string& reply);
    static std::optional<std::vector<std::string>> parseLoginResultToArray(const std::string& reply);

    // This attempt's result; nothing before its login reached the portal's
    // answer.
    std::optional<std::string> getLoginResultCode() const { return context_.resultCode; }
    std::optional<std::string> getLoginResultMsg() const { return context_.resultMsg; }
    std::optional<std::string> getLoginWlanHost() const { return context_.wlanHost; }
    std::optional<std::string> getLoginPackageInfo() const { return context_.packageInfo; }
    void clearAllStatus() { context_.clearResults(); }
    // The logout form or address this attempt's portal answer left, for
    // the session to keep with the attempt's outcome; nothing when none.
    const std::optional<QNCarrierSession::PortalLogout>& getLogout() const { return context_.logout; }
    // The logout of the session the portal holds when it refused this
    // attempt's post as a repeat login; nothing when none.
    const std::optional<QNCarrierSession::PortalLogout>& getHeldLogout() const { return context_.heldLogout; }

    // Posts the saved logout form: 0 logged out, 1 not, 2 logged out already.
    static int loginOut();

private:
    portal::EngineContext context_;
};
