#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "portal/QNCMCCBase.h"

// The China Mobile engine for the Jiangxi portals. They serve either the
// classic login form ("USER", "PWD", verdict in the status comment) or a web
// login form ("bpssUSERNAME", "bpssBUSPWD") whose success page links the
// logout instead; the form found tells which. As with the generic engine,
// an engine object is one login attempt, whose result and cookie are its
// own and read through its own getters.
class QNCMCCJXProcotol {
public:
    static bool isValidLoginUrl(const std::string& url);
    static QNStringEncoding getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                           const std::optional<std::string>& content);
    static std::string parseLoginResult(const std::string& reply);
    static std::optional<std::vector<std::string>> parseLoginResultToArray(const std::string& reply);
    // The probe's HTTP fetch: "0", the redirect target, the page text, or "-1".
    static std::string initNetworkRequestBD();
    static std::string initNetworkRequestBD(const portal::ProbeTransport& transport);

    // 0 logged in, 1 not, -1 bad address, not a China Mobile portal or the
    // page could not be had, -3 province not allowed, -4 host not allowed.
    int loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                    const std::string& password);
    // The same through the transport given.
    int loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                    const std::string& password, const portal::PortalTransport& transport);
    // The form the XPath key selects, markup written in capitals included;
    // empty when there is none.
    static platform::Json parseLoginFormParamFormKeyEncodeNeedTransform(const std::string& page,
                                                                        const std::string& formKey,
                                                                        QNStringEncoding encode, bool needTransform);
    // Posts the login form once and reads the verdict of its kind: 0 or 1.
    int loginByDicCookieIsLoginByWeb(const platform::Json& form, const std::optional<std::string>& cookie,
                                     bool isLoginByWeb);
    // The logout link of a web login's success page; nothing unless there is
    // exactly one.
    static std::optional<std::string> parseLoginWebResult(const std::string& reply);
    static platform::Json dictionaryFromHTMLFormEncNeedTransform(const std::string& page, QNStringEncoding enc,
                                                                 bool needTransform);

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

    // A web login's link is fetched, a classic logout form posted: 0, 1, or
    // 2 when the portal had let the device go already.
    static int loginOut();
    static int loginOut(const portal::PortalTransport& transport);

private:
    portal::EngineContext context_;
};
