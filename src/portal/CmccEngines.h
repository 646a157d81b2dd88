#pragma once

#include <optional>
#include <string>
#include <variant>

#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"

// Which China Mobile engine serves a portal, and the login and logout
// through it. Login and logout both choose here, by the portal's host, so
// that a session is closed by the engine that opened it; a regional engine
// joins the flows by a line in each switch of CmccEngines.cpp.
namespace portal {

enum class CmccEngine { Generic, Zhejiang, Jiangxi };

// The configured Jiangxi and Zhejiang portals ("portal.cmccJxHosts",
// "portal.cmccZjHosts", the host exactly as written) have their own engine;
// every other China Mobile portal the generic one.
CmccEngine cmccEngineForHost(const std::string& host);
// By the host of an address; the generic engine when it has none.
CmccEngine cmccEngineForUrl(const std::string& url);

// What a login left: its verdict, and the portal's own result as the engine
// read it (nothing where the engine read none; the Zhejiang engine reads no
// result of its own).
struct CmccLoginResult {
    CmccLogin outcome = CmccLogin::Unusable;
    std::optional<std::string> resultCode;
    std::optional<std::string> resultMsg;
    std::optional<std::string> wlanHost;
    std::optional<std::string> packageInfo;
    // The logout the portal's answer left (every engine reads one).
    std::optional<QNCarrierSession::PortalLogout> logout;
    // The logout of the session the portal still holds, when it refused the
    // post as a repeat login of the device (EngineContext::heldLogout).
    std::optional<QNCarrierSession::PortalLogout> heldLogout;

    // The engines' number: 0, 1, -1, -3 or -4.
    int code() const { return cmccLoginCode(outcome); }
};

// One login attempt at a China Mobile portal: the engine given and the
// context it writes into (the login cookie, the portal's reading), created
// by the attempt and read by it alone. A retry goes through the same
// attempt, as a second try of one login: it posts with the cookie the first
// try was given, and a try that stops before the portal's answer leaves the
// first try's reading. A new attempt sees nothing of an earlier one.
class CmccLoginAttempt {
public:
    explicit CmccLoginAttempt(CmccEngine engine);

    // Logs the account in at the portal of the login address.
    CmccLoginResult login(const std::string& loginUrl, const std::string& username, const std::string& password,
                          const PortalTransport& transport = PortalTransport::system());

private:
    std::variant<QNCMCCProtocol, QNCMCCZJProtocol, QNCMCCJXProcotol> engine_;
};

// A login attempt of one try by the engine given.
CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password);
CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password, const PortalTransport& transport);
// Posts the saved logout form by the engine given: 0 logged out, 1 not, 2
// the portal had let the device go already (QNCMCCBase::kAlreadyOffline).
int cmccLogout(CmccEngine engine);
// The same through the transport given. The post of a saved China Mobile
// logout form (the generic engine's, a classic Jiangxi login's) reads the
// reply's bytes by the portal's own rule, so it always goes by the client.
int cmccLogout(CmccEngine engine, const PortalTransport& transport);

}  // namespace portal
