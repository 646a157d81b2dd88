#pragma once

#include <memory>
#include <string>

#include "sim/CmccPortal.h"

namespace sim {

// The Jiangxi China Mobile portal. Its web login page is written in
// capitals (FORM, INPUT) with "bpssUSERNAME" and "bpssBUSPWD", and its
// success page names "logout.do" (by default in a link and a script; see
// LogoutMarkup); the classic page has "USER" and "PWD" and
// answers with the status comment and a logout form. As every China Mobile
// portal, the classic one also takes its login form posted back with
// "actiontype" LOGOUT as the logout of the device's session.
//   GET  /jx/portal              the login page of the current kind
//   POST /jx/webLogin.do         web login; GET /jx/logout.do?sessionid=...
//   POST /jx/login.do            classic login, or with "actiontype" LOGOUT
//                                the device's logout; POST /jx/classicLogout.do
class CmccJxPortal : public CmccPortalCore {
public:
    static constexpr const char* kAcname = "1037.0791.791.00";  // Nanchang, Jiangxi

    enum class Kind { Web, Classic };
    // Where the web login's success page names its logout address.
    enum class LogoutMarkup {
        LinkAndScript,  // a link, and a script naming the same address
        FormAction,     // only a form's action
        Script,         // only a script's text
        RelativeLink,   // a link relative to the success page ("logout.do?...")
        TwoAddresses,   // two links naming different addresses
        // A link, and a script that builds the address from fragments
        // ("logout.do?sessionid=" + sid).
        LinkAndBuiltScript,
    };

    CmccJxPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi);

    std::string loginUrl(const std::string& acname = kAcname) const;
    void setKind(Kind kind);
    void setLogoutMarkup(LogoutMarkup markup);
    // A classic login of a device the portal already lets through is
    // refused (status 1, "您已在线，请勿重复登录"), on a page with no logout
    // form of its own. Off by default: the repeat is answered with the
    // session the portal holds.
    void refuseRepeat(bool on);

protected:
    void handle(const httplib::Request& req, httplib::Response& res) override;

private:
    Kind kind_ = Kind::Web;
    LogoutMarkup markup_ = LogoutMarkup::LinkAndScript;
    bool refuseRepeat_ = false;
};

}  // namespace sim
