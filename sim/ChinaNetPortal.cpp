/*
 * Plays a carrier's hotspot login portal on two TLS servers that share one State and one handler.
 * A client logs in with one WISPr post to /login or with two posts to /authServlet; either way
 * accepts() checks the account, and openSession() records an id and lets the device through the
 * WifiEnvironment. A logout goes through closeSession(), which cuts it off again. Accounts,
 * sessions and settings live in State, so they outlast stop() and a new start().
 */
#include "sim/ChinaNetPortal.h"

#include <httplib.h>

#include "sim/CertAuthority.h"
#include "sim/MakerRoutesCore.h"
#include "sim/MakerRoutesR2.h"
#include "sim/PortalPages.h"

namespace sim {

namespace {

constexpr const char* kDeviceAddress = "10.3.4.5";
// A reference of query alone, with its ampersands already written as entities for the markup it
// goes into; loginPageUrl() uses plain ones because it returns a bare URL.
constexpr const char* kDefaultLoginUrl = "?wlanuserip=10.3.4.5&amp;wlanacip=61.160.0.1&amp;ssid=ChinaNet";

void answer(httplib::Response& res, const std::string& body, const char* type = "text/html; charset=utf-8") {
    res.status = 200;
    res.set_content(body, type);
}

std::string ahLoginPage() {
    return R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>天翼WLAN登录</title></head>
<body>
<form name="loginForm" action="/authServlet" method="post">
<input type="text" name="UserName" value="">
<input type="password" name="PassWord" value="">
<input type="hidden" name="UserType" value="1">
<input type="hidden" name="province" value="ah">
<input type="submit" value="登录">
</form>
</body>
</html>
)";
}

// The answer to the second authServlet post: the logout form "form1" and the
// WISPr reply, as the frame portals send them.
std::string ahSuccessPage(const std::string& portalBase, const std::string& session) {
    const std::string reply =
        PortalPages::wisprAuthenticationReply("50", "认证成功", portalBase + "/logoutServlet?session=" + session);
    return "<html>\n<head><title>登录成功</title></head>\n<body>\n<!--\n" + reply +
           "-->\n<form name=\"form1\" action=\"/logoutServlet?session=" + session +
           "\" method=\"post\">\n<input type=\"hidden\" name=\"session\" value=\"" + session +
           "\">\n<input type=\"submit\" value=\"下线\">\n</form>\n</body>\n</html>\n";
}

// The servlet's answer to a logout: a page for the person, with the WISPr
// reply for the client in a comment, as with the login.
std::string logoutServletPage() {
    return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
           "<title>下线</title>\n</head>\n<body>\n<!--\n" +
           PortalPages::wisprLogoffReply("150") +
           "-->\n<table width=\"100%\"><tr><td align=\"center\">您已成功下线</td></tr></table>\n</body>\n</html>\n";
}

}  // namespace

struct ChinaNetPortal::State {
    std::shared_ptr<WifiEnvironment> wifi;
    std::shared_ptr<MakerR2Data> r2;
    std::shared_ptr<MakerCoreData> core;

    // Not recursive: accepts(), openSession(), closeSession() and repeatRefusalLogoff() lock it
    // themselves, so none of them may be called with it held.
    mutable std::mutex mu;
    std::map<std::string, std::string> accounts;
    std::string loginUrlText = kDefaultLoginUrl;
    std::map<std::string, std::string> sessions;  // id to user
    std::map<std::string, bool> primed;           // users whose first authServlet post passed
    // Unset means a repeat login is accepted and opens a further session.
    std::optional<RepeatLogout> repeatRefusal;
    LogoutShape logoutShape = LogoutShape::Absolute;
    int nextSession = 1;
    std::string portalBase;
    std::string wisprBase;

    // Tries the grant plan, then the package accounts, then the ones added by hand. The plan is
    // fetched at each attempt, so a changed plan counts at once. Both outside sources are asked
    // before mu is taken.
    bool accepts(const std::string& user, const std::string& password) const {
        if (r2) {
            R2GrantPlan plan = r2->plan();
            if (user == plan.chinaNet.username + "@" + kRealm && password == plan.chinaNet.password) return true;
        }
        const std::string suffix = std::string("@") + kRealm;
        if (core && user.size() > suffix.size() && user.compare(user.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            core->holdsPackageAccount(user.substr(0, user.size() - suffix.size()), password)) {
            return true;
        }
        std::lock_guard<std::mutex> lock(mu);
        auto it = accounts.find(user);
        return it != accounts.end() && it->second == password;
    }

    // The first login gets ct1, the next ct2, even for the same user. The session is recorded
    // before the device is let through, and mu is released before the call into wifi.
    std::string openSession(const std::string& user) {
        std::string id;
        {
            std::lock_guard<std::mutex> lock(mu);
            id = "ct" + std::to_string(nextSession++);
            sessions[id] = user;
        }
        wifi->letThrough(kSsid, true);
        return id;
    }

    // The LogoffURL of a refusal of a repeat login, when a login now is one
    // (the device let through on a session of this portal) and the portal
    // refuses repeats; "" for none offered.
    std::optional<std::string> repeatRefusalLogoff() const {
        // Null lets the login go on as usual. A session left over while the device is cut off does
        // not make a repeat.
        if (!wifi->isLetThrough(kSsid)) return std::nullopt;
        std::lock_guard<std::mutex> lock(mu);
        if (!repeatRefusal || sessions.empty()) return std::nullopt;
        switch (*repeatRefusal) {
            case RepeatLogout::Held:
                // The address names the first session in string order, whoever is logging in, so
                // ct10 comes before ct2. The empty test above is what makes begin() valid.
                return shapedLogout(logoutShape,
                                    wisprBase + "/logout?session=" + sessions.begin()->first +
                                        "&amp;wlanuserip=" + kDeviceAddress,
                                    wisprBase + "/login");
            case RepeatLogout::None: return std::string();
            case RepeatLogout::FileAddress: return std::string(kFileLogoutAddress);
        }
        return std::nullopt;
    }

    // False when no such session was open.
    bool closeSession(const std::string& id) {
        bool was = false;
        {
            std::lock_guard<std::mutex> lock(mu);
            was = sessions.erase(id) > 0;
        }
        // There is one device, so it is cut off even when the id is unknown; other sessions stay
        // in the map.
        wifi->letThrough(kSsid, false);
        return was;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        if (req.method == "GET" && path == kLoginPagePath) {
            std::string loginUrl;
            {
                std::lock_guard<std::mutex> lock(mu);
                loginUrl = loginUrlText;
            }
            answer(res, PortalPages::wisprRedirectPage(loginUrl, ""));
        } else if (req.method == "POST" && path == "/login") {
            const std::string user = req.get_param_value("UserName");
            // A repeat gets this refusal only when the password is right; a wrong one falls
            // through to the ordinary refusal. Both carry code 100 and differ in their text.
            if (const std::optional<std::string> refusal = repeatRefusalLogoff(); refusal && accepts(user, req.get_param_value("Password"))) {
                answer(res, PortalPages::wisprAuthenticationReply("100", "您已在线，请勿重复登录", *refusal),
                       "text/xml; charset=utf-8");
            } else if (accepts(user, req.get_param_value("Password"))) {
                const std::string id = openSession(user);
                LogoutShape shape;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    shape = logoutShape;
                }
                answer(res,
                       PortalPages::wisprAuthenticationReply(
                           "50", "Authentication success",
                           shapedLogout(shape, wisprBase + "/logout?session=" + id + "&amp;wlanuserip=" + kDeviceAddress,
                                        wisprBase + "/login")),
                       "text/xml; charset=utf-8");
            } else {
                answer(res, PortalPages::wisprAuthenticationReply("100", "用户名或密码错误", ""),
                       "text/xml; charset=utf-8");
            }
        } else if (req.method == "GET" && path == "/logout") {
            if (closeSession(req.get_param_value("session"))) {
                answer(res, PortalPages::wisprLogoffReply("150"), "text/xml; charset=utf-8");
            } else {
                answer(res, "<html><body><p>您已自动下线</p></body></html>");
            }
        } else if (req.method == "GET" && path == "/") {
            answer(res, PortalPages::framePage(std::string(kFramePath) + "?wlanuserip=" + kDeviceAddress));
        } else if (req.method == "GET" && path == kFramePath) {
            answer(res, ahLoginPage());
        } else if (req.method == "POST" && path == "/authServlet") {
            authServlet(req, res);
        } else if (path == "/logoutServlet") {
            // The result is ignored: this page reports success for an unknown id too, while
            // /logout then sends a plain page without a WISPr reply.
            closeSession(req.get_param_value("session"));
            answer(res, logoutServletPage());
        } else {
            res.status = 404;
            res.set_content("not found", "text/plain");
        }
    }

    // First post: the frame form's fields; second post: the WISPr form's.
    // Only a second post after a good first one logs in.
    void authServlet(const httplib::Request& req, httplib::Response& res) {
        // UserName1 marks the first post. Parameter names are case-sensitive: the first post is
        // read as UserName and PassWord, the second as Username and Password.
        if (req.has_param("UserName1")) {
            const std::string user = req.get_param_value("UserName");
            const bool ok = accepts(user, req.get_param_value("PassWord")) &&
                            user == req.get_param_value("UserName1") &&
                            req.get_param_value("PassWord") == req.get_param_value("PassWord1");
            {
                std::lock_guard<std::mutex> lock(mu);
                primed[user] = ok;
            }
            answer(res, ok ? "<html><body>正在认证，请稍候</body></html>" : "<html><body>认证失败</body></html>");
            return;
        }
        const std::string user = req.get_param_value("Username");
        bool wasPrimed = false;
        {
            std::lock_guard<std::mutex> lock(mu);
            // operator[] adds a false entry for an unknown user, and the erase removes it. A good
            // first post is used up here even if the second fails, so the client has to start over
            // with the first.
            wasPrimed = primed[user];
            primed.erase(user);
        }
        if (!wasPrimed || !accepts(user, req.get_param_value("Password"))) {
            res.status = 200;
            // The status stays 200, so a client that follows only 3xx answers has to look at
            // Location itself.
            res.set_header("Location", portalBase + "/wlanportal/login_fail.jsp?province=ah");
            res.set_content("<html><body>认证失败</body></html>", "text/html; charset=utf-8");
            return;
        }
        answer(res, ahSuccessPage(portalBase, openSession(user)));
    }
};

// r2 and core may be null, as accepts() tests them; wifi must not be, since sessions use it
// untested.
ChinaNetPortal::ChinaNetPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi,
                               std::shared_ptr<MakerR2Data> r2, std::shared_ptr<MakerCoreData> core)
    : context_(std::move(context)), state_(std::make_shared<State>()) {
    state_->wifi = std::move(wifi);
    state_->r2 = std::move(r2);
    state_->core = std::move(core);
}

ChinaNetPortal::~ChinaNetPortal() { stop(); }

// Both servers share one certificate that lists the two addresses; its DNS name comes first and so
// names the files. A second call replaces running servers, and a failure of either one stops both.
bool ChinaNetPortal::start(CertAuthority& ca, const std::string& dir, const std::string& portalAddress,
                           const std::string& wisprAddress) {
    stop();
    auto issued = ca.issue({"chinanet-portal"}, {portalAddress, wisprAddress});
    if (issued.certPem.empty()) return false;
    auto files = ca.writeFiles(dir, issued);
    if (files.certFile.empty() || files.keyFile.empty()) return false;
    const TlsFiles tls{files.certFile, files.keyFile};

    auto handler = [state = state_](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    portal_ = std::make_unique<HttpPeer>("chinanet", context_, faults_, handler);
    wispr_ = std::make_unique<HttpPeer>("wispr", context_, faults_, handler);
    if (!portal_->start(portalAddress, 0, tls) || !wispr_->start(wisprAddress, 0, tls)) {
        stop();
        return false;
    }
    std::lock_guard<std::mutex> lock(state_->mu);
    // Port 0 leaves the choice of port to the system, so the addresses are known only after both
    // have started.
    state_->portalBase = portal_->baseUrl();
    state_->wisprBase = wispr_->baseUrl();
    return true;
}

void ChinaNetPortal::stop() {
    if (portal_) portal_->stop();
    if (wispr_) wispr_->stop();
    portal_.reset();
    wispr_.reset();
}

std::string ChinaNetPortal::portalHost() const {
    return portal_ ? portal_->address() + ":" + std::to_string(portal_->port()) : std::string();
}

std::string ChinaNetPortal::wisprHost() const {
    return wispr_ ? wispr_->address() + ":" + std::to_string(wispr_->port()) : std::string();
}

std::string ChinaNetPortal::loginPageUrl() const {
    if (!portal_) return std::string();
    return portal_->baseUrl() + kLoginPagePath + "?wlanuserip=" + kDeviceAddress + "&wlanacip=61.160.0.1";
}

// Take it after start(): before that the login URL is empty, and a restart may change the port.
Hotspot ChinaNetPortal::hotspot() const {
    Hotspot h;
    h.ssid = kSsid;
    h.kind = HotspotKind::ChinaTelecom;
    h.bssid = "0c:da:41:1d:6e:20";
    h.deviceAddress = kDeviceAddress;
    h.portalLoginUrl = loginPageUrl();
    return h;
}

// The first two whitelist entries are replaced with the servers' addresses, without ports, and
// later ones are kept: {a, b, c} becomes {portal, wispr, c}, and a shorter list is first padded to
// two. When the servers are not running, the list passes unchanged and both hosts are empty.
platform::Json ChinaNetPortal::configOverlay(std::vector<std::string> whitelist) const {
    if (portal_ && wispr_) {
        while (whitelist.size() < 2) whitelist.emplace_back();
        whitelist[0] = portal_->address();
        whitelist[1] = wispr_->address();
    }
    return platform::Json{{"chinaNetPortalHost", portalHost()},
                          {"wisprHost", wisprHost()},
                          {"chinaNetRealm", kRealm},
                          {"chinaNetWhitelist", whitelist}};
}

// The name is matched exactly, so include the realm if the client sends it; adding a known name
// replaces its password.
void ChinaNetPortal::addAccount(const std::string& username, const std::string& password) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->accounts[username] = password;
}

// Passed on as given, so write ampersands as entities, as the default does.
void ChinaNetPortal::setLoginUrlText(const std::string& text) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->loginUrlText = text;
}

void ChinaNetPortal::refuseRepeat(std::optional<RepeatLogout> offered) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->repeatRefusal = offered;
}

void ChinaNetPortal::setLogoutShape(LogoutShape shape) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->logoutShape = shape;
}

std::vector<std::string> ChinaNetPortal::sessions() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    std::vector<std::string> out;
    for (const auto& [id, user] : state_->sessions) out.push_back(id);
    return out;
}

// Ends them from the portal's side: a later /logout with an old id gets the plain page. Accounts
// and first posts already accepted stay.
void ChinaNetPortal::endSessions() {
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->sessions.clear();
    }
    state_->wifi->letThrough(kSsid, false);
}

}  // namespace sim
