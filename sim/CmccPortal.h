#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "sim/HttpPeer.h"
#include "sim/PortalPages.h"
#include "sim/WifiEnvironment.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

// What the China Mobile portals of the world share: who may log in, which
// sessions are open, which hotspot each one let through, and the requests
// scripted to be dropped. Thread-safe.
class CmccPortalCore {
public:
    CmccPortalCore(std::string name, std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi);
    virtual ~CmccPortalCore();
    CmccPortalCore(const CmccPortalCore&) = delete;
    CmccPortalCore& operator=(const CmccPortalCore&) = delete;

    bool start(const std::string& address);
    void stop();
    std::string baseUrl() const { return peer_->baseUrl(); }
    std::string address() const { return peer_->address(); }
    const std::string& name() const { return peer_->name(); }

    // With no account added, any non-empty user name and password log in.
    void addAccount(const std::string& user, const std::string& password);
    // The connections of requests to that path are closed without a reply
    // (the next `times` of them; -1: until cleared).
    void dropRequests(const std::string& path, int times = -1);
    void clearDrops();
    // Faults applied by the peer before the portal sees the request.
    void fault(const std::string& path, Fault f) { faults_->set(path, std::move(f)); }
    void clearFaults() { faults_->clear(); }
    // Sessions logged in and not yet logged out.
    int openSessions() const;
    // The portal times every session out: their hotspots close, and the
    // devices must log in again.
    void endSessions();
    // Whether the portal's redirects name their target by its path alone
    // ("/portal/login.jsp?..."), as many real portals write them.
    void setRelativeRedirects(bool on);
    // How the portal's pages write the address of its logout (by default
    // whole).
    void setLogoutShape(LogoutShape shape);

protected:
    virtual void handle(const httplib::Request& req, httplib::Response& res) = 0;

    bool accepts(const std::string& user, const std::string& password) const;
    std::string newToken(const std::string& prefix);
    // Lets the device through at its hotspot when that hotspot's portal is
    // this one, and remembers the session under the token.
    void open(const std::string& token);
    // Closes the session's hotspot again; false when the token had no
    // open session.
    bool close(const std::string& token);
    bool isOpen(const std::string& token) const;
    // The token of the session this portal holds for the device at its
    // hotspot now: a portal that already let the device through answers a
    // login with that session rather than opening a second one.
    std::optional<std::string> sessionHere() const;
    // The value of a cookie sent with the request; empty when absent.
    static std::string cookieValue(const httplib::Request& req, const std::string& name);
    static std::string formValue(const httplib::Request& req, const std::string& name);
    static bool hasFormValue(const httplib::Request& req, const std::string& name);
    // A redirect's Location for one of the portal's own addresses.
    std::string locationOf(const std::string& absolute) const;
    // The logout's address as the page at pageUrl writes it.
    std::string logoutAddress(const std::string& absolute, const std::string& pageUrl) const;

    mutable std::mutex mu_;

private:
    bool shouldDrop(const std::string& path);

    std::shared_ptr<WifiEnvironment> wifi_;
    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    std::unique_ptr<HttpPeer> peer_;
    std::map<std::string, std::string> accounts_;
    std::map<std::string, std::string> sessions_;  // token -> SSID let through
    std::map<std::string, int> drops_;
    int nextToken_ = 0;
    bool relativeRedirects_ = false;
    LogoutShape logoutShape_ = LogoutShape::Absolute;
};

// The China Mobile portal in most provinces: the "loginform" page (UTF-8 or
// GB18030) with its hidden fields and a session cookie, the "cmcccs" status
// comment in every reply, and the logout form on the success page.
//   GET  /portal?wlanacname=...   the login page (or a 302 to /portal/login.jsp)
//   POST /login                   USER, PWD and the hidden fields; with
//                                 "actiontype" LOGOUT it logs the device out
//   POST /logout                  the success page's logout form
//   GET  /result/page?r=...       the login's reply, when it is sent behind a
//                                 redirect; POST /result/logout logs out too
class CmccPortal : public CmccPortalCore {
public:
    static constexpr const char* kAcname = "1037.0571.571.00";  // Hangzhou, Zhejiang
    // A hidden value of the logout form that only survives proper form encoding.
    static constexpr const char* kLogoutNote = "下线 a&b=c+d";

    // What the portal answers a login with the right credentials.
    enum class Verdict {
        Accept,     // status "0": online
        Busy,       // a refusal that asks to try again later
        Pending,    // status "105", while the device is let through all the same
        NoComment,  // a page without a status comment, device let through
        Refuse,     // the refusal code given to refuse()
    };

    CmccPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi);

    // Where the portal sends a held device.
    std::string loginUrl(const std::string& acname = kAcname) const;

    void setCharset(const std::string& charset);  // "utf-8" (default) or "gbk"
    // The login page is reached through a 302 that sets its own cookie.
    void setPageBehindRedirect(bool on);
    void setVerdict(Verdict verdict);
    // Logins with the right credentials are refused with this status code
    // (the client retries some codes and not others) until the verdict is
    // set again.
    void refuse(const std::string& code, const std::string& message = "认证失败");
    // A login of a device the portal already lets through is refused with
    // this code (nothing: answered with the open session, the default).
    void refuseRepeat(std::optional<std::string> code);
    void setSuccessMessage(const std::string& message, const std::string& package);
    // The success page's logout form names its target as written here
    // ("logout", "/result/logout"); nothing: its full address.
    void setLogoutAction(std::optional<std::string> action);
    // Whether the success page carries its logout form (by default it does).
    void setLogoutFormShown(bool on);
    // The login post is answered with a 302 to "/result/page", which then
    // shows the reply (post, redirect, get).
    void setReplyBehindRedirect(bool on);

protected:
    void handle(const httplib::Request& req, httplib::Response& res) override;

private:
    void send(httplib::Response& res, const std::string& page) const;
    std::string loginPage(const std::string& acname) const;
    std::string verdictPage(const httplib::Request& req);

    std::string charset_ = "utf-8";
    bool pageBehindRedirect_ = false;
    Verdict verdict_ = Verdict::Accept;
    std::optional<std::string> repeatRefusal_;
    std::string refusalCode_;
    std::string refusalMessage_;
    std::string message_ = "登录成功，剩余时长120分钟";
    std::string package_ = "WLAN标准资费套餐";
    std::optional<std::string> logoutAction_;
    bool logoutFormShown_ = true;
    bool replyBehindRedirect_ = false;
    std::map<std::string, std::string> replies_;  // reply pages behind a redirect, by id
};

}  // namespace sim
