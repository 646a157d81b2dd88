#pragma once

#include <optional>
#include <string>

#include "platform/text/Json.h"
#include "portal/QNCMCCBase.h"

// The China Mobile engine for the Zhejiang portals, whose login is a chain
// of forms: "loginForm", the forced login "formForce" when the portal asks
// for it, the confirmation "submitForm", and a last page whose "formLogout"
// proves the login and is kept for the logout. An engine object is one
// login attempt; of its context it uses only the cookie of the login page
// fetched directly, and it reads no result of its own.
class QNCMCCZJProtocol {
public:
    static bool isValidLoginUrl(const std::string& url);
    static QNStringEncoding getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                           const std::optional<std::string>& content);
    // 0 logged in, 1 the chain did not end in a logout form, -1 bad address,
    // not a China Mobile portal or the page could not be had, -3 province
    // not allowed, -4 portal host not allowed.
    int loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                    const std::string& password);
    // The same through the transport given.
    int loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                    const std::string& password, const portal::PortalTransport& transport);
    // The named form read with the page parser, the given fields set into
    // it; nothing when the page has no such form.
    static std::optional<platform::Json> parseLoginFormParamFormKeyReplaceDic(
        const std::string& page, const std::string& formKey, const std::optional<platform::Json>& replaceDic);
    // Runs the chain from the login form: 0 or 1.
    int loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie);
    // Posts the saved logout form, then the "submitForm" of the reply: 0 or 1.
    static int loginOut();
    static int loginOut(const portal::PortalTransport& transport);
    // The logout form or address this attempt's portal answer left, for
    // the session to keep with the attempt's outcome; nothing when none.
    const std::optional<QNCarrierSession::PortalLogout>& getLogout() const { return context_.logout; }
    // The logout of the session the portal holds when it refused this
    // attempt's post as a repeat login; nothing when none.
    const std::optional<QNCarrierSession::PortalLogout>& getHeldLogout() const { return context_.heldLogout; }

private:
    portal::EngineContext context_;
};
