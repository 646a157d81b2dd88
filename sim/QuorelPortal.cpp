/*
 * Plays a hotspot's login portal over HTTP: it serves the login form, checks the posted name and
 * password, and opens or closes the hotspot in the shared Wi-Fi environment. Requests arrive at an
 * HttpPeer whose handler forwards them to State::handle, which picks an answer by method and path.
 * The setters and the request handler share one State, guarded by its mutex. A login records a
 * session and lets the device through; a logout erases the session and holds the device again. The
 * address getters give empty strings until start() has succeeded.
 */
#include "sim/QuorelPortal.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

#include "sim/MakerRoutesCore.h"

namespace sim {

namespace {

// Shared by the form's hidden field, the login URL and hotspot(), so that all three name the same
// device.
constexpr const char* kDeviceAddress = "172.30.1.23";

void answer(httplib::Response& res, const std::string& body) {
    res.status = 200;
    res.set_content(body, "text/html; charset=utf-8");
}

// The field names "username" and "password" are the ones handle() reads from the post, so they
// must change together.
std::string loginPage(const std::string& base) {
    return R"(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>QuorelWiFi</title>
</head>
<body>
<h1>欢迎使用 QuorelWiFi</h1>
<form name="loginform" id="loginform" method="post" action=")" +
           base + R"(/portal/auth">
<input type="hidden" name="nasip" value="172.30.1.1">
<input type="hidden" name="userip" value=")" +
           kDeviceAddress + R"(">
<input type="text" name="username" value="">
<input type="password" name="password" value="">
<input type="submit" value="登录">
</form>
</body>
</html>
)";
}

// An empty refresh leaves the meta tag out, as for a refused login. Code "0" with the message
// "登录成功" gives the status comment "quorelWiFi|auth|0|登录成功".
std::string resultPage(const std::string& code, const std::string& message, const std::string& refresh) {
    std::string page = "<html>\n<head>\n";
    if (!refresh.empty()) page += "<meta http-equiv=\"refresh\" content=\"3; url=" + refresh + "\"/>\n";
    page += "<title>QuorelWiFi</title>\n</head>\n<body>\n<!--quorelWiFi|auth|" + code + "|" + message + "-->\n<p>" +
            message + "</p>\n</body>\n</html>\n";
    return page;
}

}  // namespace

// Held by shared_ptr and captured by the request handler, so it lives as long as either needs it.
// Accounts, sessions and settings outlast a stop() and a new start().
struct QuorelPortal::State {
    std::shared_ptr<WifiEnvironment> wifi;
    // May be null; then only the added accounts can log in.
    std::shared_ptr<MakerCoreData> maker;

    // Guards every field below it; wifi and maker are set once in the constructor. It is mutable
    // because the const accepts() locks it, and not recursive, so no method that locks it may be
    // called with it held.
    mutable std::mutex mu;
    std::map<std::string, std::string> accounts;
    std::map<std::string, std::string> sessions;  // id to user
    bool directPage = false;
    bool relativeRedirects = false;
    LogoutShape logoutShape = LogoutShape::Absolute;
    // One counter numbers both cookies and sessions: after the cookie "hop1" the next session is
    // "q2".
    int next = 1;
    std::string base;

    // "cid-uid" and the user's token, for an installation and user the
    // maker's server knows.
    bool makerKnows(const std::string& user, const std::string& password) const {
        // An empty password is refused before any lookup, so a user whose token is empty cannot
        // get in this way.
        if (!maker || password.empty()) return false;
        const size_t dash = user.find('-');
        if (dash == std::string::npos) return false;
        // The first dash splits the name: "12-7" gives cid 12 and uid 7. Both must be known to the
        // maker, and the password must equal that user's token.
        const int64_t cid = std::atoll(user.substr(0, dash).c_str());
        const int32_t uid = static_cast<int32_t>(std::atol(user.substr(dash + 1).c_str()));
        const std::vector<int64_t> cids = maker->registrations();
        if (std::find(cids.begin(), cids.end(), cid) == cids.end()) return false;
        std::optional<MakerUser> u = maker->user(uid);
        return u && u->token == password;
    }

    bool accepts(const std::string& user, const std::string& password) const {
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = accounts.find(user);
            if (it != accounts.end() && it->second == password) return true;
        }
        // Reached also when an added account has another password. The lock is released by now, so
        // the maker's data is never queried with mu held.
        return makerKnows(user, password);
    }

    std::string cookie(const char* kind) {
        std::lock_guard<std::mutex> lock(mu);
        return std::string("QPORTAL=") + kind + std::to_string(next++) + "; Path=/";
    }

    // Copies the settings under the lock and then works without it, because cookie() and accepts()
    // lock mu themselves. One request therefore sees one consistent set of settings, and a setter
    // takes effect from the next request.
    void handle(const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        std::string here;
        bool direct = false;
        bool relative = false;
        LogoutShape shape = LogoutShape::Absolute;
        {
            std::lock_guard<std::mutex> lock(mu);
            here = base;
            direct = directPage;
            relative = relativeRedirects;
            shape = logoutShape;
        }
        if (req.method == "GET" && path == "/portal/index") {
            if (direct) {
                res.set_header("Set-Cookie", cookie("page"));
                answer(res, loginPage(here));
            } else {
                res.status = 302;
                res.set_header("Set-Cookie", cookie("hop"));
                res.set_header("Location", (relative ? std::string() : here) + "/portal/page?nasip=172.30.1.1");
                res.set_content("<html><body>Moved</body></html>", "text/html");
            }
        } else if (req.method == "GET" && path == "/portal/page") {
            answer(res, loginPage(here));
        } else if (req.method == "POST" && path == "/portal/auth") {
            const std::string user = req.get_param_value("username");
            if (!accepts(user, req.get_param_value("password"))) {
                // A refusal is still HTTP 200; only the code "1" in the status comment and the
                // missing refresh tell it from a success.
                answer(res, resultPage("1", "用户名或密码错误", ""));
                return;
            }
            std::string id;
            {
                std::lock_guard<std::mutex> lock(mu);
                id = "q" + std::to_string(next++);
                sessions[id] = user;
            }
            wifi->letThrough(kSsid, true);
            // The last argument is the address of the page being answered, from which a
            // path-relative shape is worked out.
            answer(res, resultPage("0", "登录成功",
                                   shapedLogout(shape, here + "/portal/login/online?session=" + id, here + path)));
        } else if (req.method == "GET" && path == "/portal/login/online") {
            // Changes nothing: the session was recorded and the device let through by the post
            // already.
            answer(res, "<html><body>您已在线</body></html>");
        } else if (req.method == "GET" && path == "/portal/logout/online") {
            {
                std::lock_guard<std::mutex> lock(mu);
                // An unknown or missing session erases nothing; the device is held again either
                // way.
                sessions.erase(req.get_param_value("session"));
            }
            wifi->letThrough(kSsid, false);
            answer(res, "<html><body>您已下线</body></html>");
        } else {
            res.status = 404;
            res.set_content("not found", "text/plain");
        }
    }
};

QuorelPortal::QuorelPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi,
                           std::shared_ptr<MakerCoreData> maker)
    : context_(std::move(context)), state_(std::make_shared<State>()) {
    state_->wifi = std::move(wifi);
    state_->maker = std::move(maker);
}

QuorelPortal::~QuorelPortal() { stop(); }

bool QuorelPortal::start(const std::string& address) {
    // Ends an earlier peer first, so that start() can be called again.
    stop();
    auto handler = [state = state_](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    peer_ = std::make_unique<HttpPeer>("quorel", context_, faults_, handler);
    if (!peer_->start(address)) {
        // Dropping the failed peer keeps address() and baseUrl() empty.
        peer_.reset();
        return false;
    }
    std::lock_guard<std::mutex> lock(state_->mu);
    // Read only after the peer has started, since handle() builds its absolute addresses from it.
    state_->base = peer_->baseUrl();
    return true;
}

void QuorelPortal::stop() {
    if (peer_) peer_->stop();
    peer_.reset();
}

std::string QuorelPortal::address() const { return peer_ ? peer_->address() : std::string(); }

std::string QuorelPortal::baseUrl() const { return peer_ ? peer_->baseUrl() : std::string(); }

std::string QuorelPortal::loginPageUrl() const {
    // The query is only carried along; handle() chooses its answer by the path alone.
    return peer_ ? peer_->baseUrl() + "/portal/index?nasip=172.30.1.1&userip=" + kDeviceAddress : std::string();
}

Hotspot QuorelPortal::hotspot() const {
    Hotspot h;
    h.ssid = kSsid;
    h.kind = HotspotKind::OwnBrand;
    h.bssid = "5c:63:bf:0a:11:7e";
    h.deviceAddress = kDeviceAddress;
    // Empty before start(), so take the hotspot from a started portal.
    h.portalLoginUrl = loginPageUrl();
    return h;
}

platform::Json QuorelPortal::configOverlay() const { return platform::Json{{"quorelPortal", address()}}; }

void QuorelPortal::addAccount(const std::string& username, const std::string& password) {
    std::lock_guard<std::mutex> lock(state_->mu);
    // Adding a name again replaces its password.
    state_->accounts[username] = password;
}

void QuorelPortal::setLogoutShape(LogoutShape shape) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->logoutShape = shape;
}

void QuorelPortal::setRelativeRedirects(bool on) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->relativeRedirects = on;
}

void QuorelPortal::setDirectPage(bool direct) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->directPage = direct;
}

std::vector<std::string> QuorelPortal::sessions() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    std::vector<std::string> out;
    // Ids come in the map's text order, not by login time: "q10" stands before "q2".
    for (const auto& [id, user] : state_->sessions) out.push_back(id);
    return out;
}

}  // namespace sim
