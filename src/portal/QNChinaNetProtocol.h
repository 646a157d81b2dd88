#pragma once

#include <optional>
#include <string>

#include "platform/net/Http.h"
#include "portal/PortalCore.h"

namespace portal {
struct ProbeTransport;
struct PortalTransport;

// What a China Telecom login left: the engine's number (50 logged in, -1
// when the address is refused, a fetch or post fails or the portal's answer
// is no login, else the portal's code read as a number, 0 without one) and,
// once the portal's reply was reached, its response code and message (empty
// text when it had none) and the portal host; nothing before.
struct ChinaNetLoginResult {
    int code = -1;
    std::optional<std::string> resultCode;
    std::optional<std::string> resultMsg;
    std::optional<std::string> wlanHost;
    // The logout address the portal's answer named (nothing in an answer
    // that named none); nothing before an answer was read.
    std::optional<QNCarrierSession::PortalLogout> logout;
};

// What the portal said to a logout: nothing reached it (error), or its page
// and the WISPr code and message read from it ("" when absent).
struct ChinaNetLogoutResult {
    std::optional<platform::HttpError> error;
    std::string page;
    std::string code;
    std::string replyMessage;

    bool loggedOut() const { return !error && code == "150"; }
    // The portal had let the device go already ("自动下线"): the session is
    // over as after a logout.
    bool alreadyOffline() const;
    // A refusal worth recording as a failure: an answer, and not the one
    // saying the session had already ended.
    bool worthRecording() const;
};
}  // namespace portal

// The portal engine of China Telecom hotspots ("ChinaNet"). Its login speaks
// WISPr: the portal page carries a WISPr message whose LoginURL takes the
// credentials, and the reply's ResponseCode is the result (50 logged in).
// The portals of 安徽, 云南 and 陕西 log in through a frame page and their
// "authServlet" instead, and for them the probe itself logs in.
//
// Each login hands back what it read. An engine object is one login
// attempt: its named logins keep that reading in the object's own context
// for the named getters, so logins running at once (the probe of those
// three provinces logs in from its own thread) or one after the other never
// see each other's. The login reads the address that logs out (kept in
// QNLoginInstance, and by the session under "QN_LOGOUT_URL" with the
// login's outcome); the logout fetches it and reads the answer.
class QNChinaNetProtocol {
public:
    // "0" online, "1" no answer, "2" the icon came with a status other than
    // 200, "3" no usable portal address, else the portal's login address.
    // The HTTP fetch first; the socket fetch decides when that gave "1", "2"
    // or "3". Blocks the calling thread.
    static std::string isNetworkAuthentication();
    static std::string isNetworkAuthenticationHttp();
    static std::string isNetworkAuthenticationSocket();
    // The same through the transport given.
    static std::string isNetworkAuthentication(const portal::ProbeTransport& transport);
    static std::string isNetworkAuthenticationHttp(const portal::ProbeTransport& transport);
    static std::string isNetworkAuthenticationSocket(const portal::ProbeTransport& transport);

    // Whether the address's host, in lower case, is a China Telecom portal
    // of the configured whitelist.
    static bool isValidLoginUrl(const std::string& url);

    // The WISPr login at the portal page loginUrl (normally the probe's
    // result): the WISPr response code (50 logged in), or -1 when the
    // address is refused, a fetch or post fails, or the reply carries no
    // numeric code. isUseR2 is not read.
    int loginByFormUsernamePasswordIsUseR2(const std::string& loginUrl, const std::string& username,
                                           const std::string& password, bool isUseR2);
    // The login through the frame page's "authServlet" (安徽, 云南, 陕西),
    // with the same results.
    int loginAHByFormUsernamePasswordIsUseR2(const std::string& loginUrl, const std::string& username,
                                             const std::string& password, bool isUseR2);
    // The logout at the address a login kept. Blocks the calling thread.
    static portal::ChinaNetLogoutResult logout(const std::string& logoutUrl, const portal::PortalTransport& transport);

    // The two logins through the transport given, with all they read; the
    // reading is the caller's alone.
    static portal::ChinaNetLoginResult login(const std::string& loginUrl, const std::string& username,
                                             const std::string& password, const portal::PortalTransport& transport);
    static portal::ChinaNetLoginResult loginThroughFrame(const std::string& loginUrl, const std::string& username,
                                                         const std::string& password,
                                                         const portal::PortalTransport& transport);

    // This attempt's last login that reached the portal's reply: its
    // response code and message (empty text when the reply had none) and
    // the portal host. Nothing before such a login.
    std::optional<std::string> getLoginResultCode() const { return context_.resultCode; }
    std::optional<std::string> getLoginResultMsg() const { return context_.resultMsg; }
    std::optional<std::string> getLoginWlanHost() const { return context_.wlanHost; }
    // Each detail that holds a value becomes the empty text.
    void clearAllStatus() { context_.clearResults(); }
    // The logout form or address this attempt's portal answer left, for
    // the session to keep with the attempt's outcome; nothing when none.
    const std::optional<QNCarrierSession::PortalLogout>& getLogout() const { return context_.logout; }

    // Byte position of the first occurrence of find in text; -1 when absent
    // or when there is no text.
    static long indexOfIndexString(const std::optional<std::string>& text, const std::string& find);

private:
    // Keeps a login's reading for the getters; the engine's number.
    int keep(const portal::ChinaNetLoginResult& result);

    portal::EngineContext context_;
};
