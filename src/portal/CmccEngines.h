#pragma once

#include <optional>
#include <string>

#include "portal/QNCMCCBase.h"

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
// read it (nothing where the engine read none). The Zhejiang engine reads no
// result of its own; the generic engine's last one stands in for it, as the
// flows have always read it.
struct CmccLoginResult {
    CmccLogin outcome = CmccLogin::Unusable;
    std::optional<std::string> resultCode;
    std::optional<std::string> resultMsg;
    std::optional<std::string> wlanHost;
    std::optional<std::string> packageInfo;

    // The engines' number: 0, 1, -1, -3 or -4.
    int code() const { return cmccLoginCode(outcome); }
};

// Logs the account in at the portal of the login address by the engine
// given. The engine's named getters go on reading this result until it is
// cleared.
CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password);
CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password, const PortalTransport& transport);
// Posts the saved logout form by the engine given: 0 logged out, 1 not.
int cmccLogout(CmccEngine engine);
// The same through the transport given. The post of a saved China Mobile
// logout form (the generic engine's, a classic Jiangxi login's) reads the
// reply's bytes by the portal's own rule, so it always goes by the client.
int cmccLogout(CmccEngine engine, const PortalTransport& transport);

// The last login result the engine's named getters read, and its end once
// the caller has what it needs of it.
CmccLoginResult cmccLastResult(CmccEngine engine);
void cmccForgetResult(CmccEngine engine);

}  // namespace portal
