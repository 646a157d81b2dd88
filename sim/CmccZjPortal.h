#pragma once

#include <map>
#include <memory>
#include <string>

#include "sim/CmccPortal.h"

namespace sim {

// The Zhejiang China Mobile portal: its login is a chain of forms tied
// together by the hidden "paramStr" of each page.
//   /zj/portal                   302 to the login page, with a cookie
//   /zj/login.jsp                "loginForm" (userName, userPwd)
//   POST /zj/portalLogin.do      "submitForm", or "formForce" first when the
//                                account must be taken over
//   POST /zj/portalForce.do      "submitForm"
//   POST /zj/portalSubmit.do     lets the device through; 302 onwards
//   POST /zj/portalLoginRedirect.do   the page with "formLogout"
//   POST /zj/portalLogout.do     "submitForm" of the logout
//   POST /zj/portalLogoutSubmit.do    closes the session; 302 to a last page
class CmccZjPortal : public CmccPortalCore {
public:
    static constexpr const char* kAcname = "1037.0571.571.01";

    CmccZjPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi);

    std::string loginUrl(const std::string& acname = kAcname) const;
    // The portal asks for the forced login before it confirms.
    void setForceLogin(bool on);
    // A login of a device the portal already lets through is refused
    // ("您已在线，请勿重复登录") on the page that answers the login form; that
    // page carries the "formLogout" offered: the held session's, none, or
    // one whose action is a file address.
    // Off by default: the repeat is confirmed as a first login would be.
    void refuseRepeat(bool on, RepeatLogout offered = RepeatLogout::Held);

protected:
    void handle(const httplib::Request& req, httplib::Response& res) override;

private:
    enum class Stage { Issued, Authenticated, Online };

    std::optional<Stage> stage(const std::string& token) const;
    void setStage(const std::string& token, Stage stage);
    std::string page(const std::string& body) const;
    std::string submitPage(const std::string& token) const;
    // The "formLogout" of the session under token, as the last page of a
    // login shows it.
    // The "formLogout" of the page at pagePath (its own logout, in the
    // portal's shape, unless action names another address).
    std::string logoutForm(const std::string& token, const std::string& pagePath, const std::string& action = "") const;

    bool forceLogin_ = false;
    bool refuseRepeat_ = false;
    RepeatLogout repeatLogout_ = RepeatLogout::Held;
    std::map<std::string, Stage> stages_;
};

}  // namespace sim
