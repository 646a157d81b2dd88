/*
 * Runs the sessions, accounts and scripted connection drops that the portals derived from the core
 * share, and one such portal with scripted login verdicts. A request enters through the peer's
 * callback, which drops it or passes it to the virtual handle; a login then goes through accepts
 * and open, a logout through close. A session is a token mapped to the SSID it let through, so
 * opening and closing one also switches the hotspot in wifi_. The mutex mu_ guards settings,
 * sessions and stored replies; it isn't recursive, so values are copied out and wifi_ is called
 * without it.
 */
#include "sim/CmccPortal.h"

#include <httplib.h>

#include "platform/text/Strings.h"
#include "platform/text/Url.h"
#include "sim/PortalPages.h"

namespace sim {

// ---- CmccPortalCore ----

CmccPortalCore::CmccPortalCore(std::string name, std::shared_ptr<PeerContext> context,
                               std::shared_ptr<WifiEnvironment> wifi)
    : wifi_(std::move(wifi)) {
    // The callback holds this and calls the virtual handle, so start must wait until the derived
    // object is fully built.
    peer_ = std::make_unique<HttpPeer>(std::move(name), std::move(context), faults_,
                                       [this](const httplib::Request& req, httplib::Response& res) {
                                           // A dropped request never reaches handle, so it opens
                                           // or closes no session.
                                           if (shouldDrop(req.path)) {
                                               dropConnection(req);
                                               return;
                                           }
                                           handle(req, res);
                                       });
}

// The callback uses the lock, the drops and the sessions, so the peer is stopped before these
// members are destroyed.
CmccPortalCore::~CmccPortalCore() { stop(); }

bool CmccPortalCore::start(const std::string& address) { return peer_->start(address); }

void CmccPortalCore::stop() { peer_->stop(); }

// The first account added also changes the rule in accepts: until then any non-empty user and
// password pass, afterwards only exact matches do. Adding a user again replaces the password.
void CmccPortalCore::addAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(mu_);
    accounts_[user] = password;
}

// A positive count drops that many requests, a negative one drops them until it is changed or
// cleared, and 0 drops none. The path is compared whole, without a query.
void CmccPortalCore::dropRequests(const std::string& path, int times) {
    std::lock_guard<std::mutex> lock(mu_);
    drops_[path] = times;
}

void CmccPortalCore::clearDrops() {
    std::lock_guard<std::mutex> lock(mu_);
    drops_.clear();
}

int CmccPortalCore::openSessions() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(sessions_.size());
}

void CmccPortalCore::setRelativeRedirects(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    relativeRedirects_ = on;
}

void CmccPortalCore::setLogoutShape(LogoutShape shape) {
    std::lock_guard<std::mutex> lock(mu_);
    logoutShape_ = shape;
}

std::string CmccPortalCore::logoutAddress(const std::string& absolute, const std::string& pageUrl) const {
    LogoutShape shape;
    {
        std::lock_guard<std::mutex> lock(mu_);
        shape = logoutShape_;
    }
    return shapedLogout(shape, absolute, pageUrl);
}

// With relative redirects on, only the leading base is cut off: base + "/result/page?r=r7x12"
// becomes "/result/page?r=r7x12". An address that doesn't start with the base stays absolute.
std::string CmccPortalCore::locationOf(const std::string& absolute) const {
    const std::string base = baseUrl();
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!relativeRedirects_) return absolute;
    }
    return absolute.rfind(base, 0) == 0 ? absolute.substr(base.size()) : absolute;
}

// With a count of 2, the first request lowers it to 1 and the second to 0, both dropped; the third
// finds 0 and passes. A negative count is not lowered, so it doesn't run out.
bool CmccPortalCore::shouldDrop(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = drops_.find(path);
    if (it == drops_.end() || it->second == 0) return false;
    if (it->second > 0) --it->second;
    return true;
}

bool CmccPortalCore::accepts(const std::string& user, const std::string& password) const {
    std::lock_guard<std::mutex> lock(mu_);
    if (accounts_.empty()) return !user.empty() && !password.empty();
    auto it = accounts_.find(user);
    return it != accounts_.end() && it->second == password;
}

// The counter makes tokens unique within one portal, and the remainder from the object's address
// helps tell portals apart. With nextToken_ at 3, prefix "k" and remainder 17 the token is
// "k4x17"; the "x" keeps 1 and 23 distinct from 12 and 3.
std::string CmccPortalCore::newToken(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    return prefix + std::to_string(++nextToken_) + "x" + std::to_string(reinterpret_cast<uintptr_t>(this) % 9973);
}

// Records a session only when the device is on a hotspot whose login URL begins with this portal's
// base. Otherwise it returns silently and the caller still sends its success page, but a later
// close of that token finds nothing.
void CmccPortalCore::open(const std::string& token) {
    std::optional<Hotspot> here = wifi_->currentHotspot();
    const std::string base = baseUrl();
    if (!here || here->portalLoginUrl.compare(0, base.size(), base) != 0) return;
    wifi_->letThrough(here->ssid, true);
    std::lock_guard<std::mutex> lock(mu_);
    sessions_[token] = here->ssid;
}

// The swap empties the table in one step under the lock, and the hotspots are then held again
// without it. A logout that arrives later with one of these tokens gets false from close and so
// the "您已自动下线" reply.
void CmccPortalCore::endSessions() {
    std::map<std::string, std::string> ended;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ended.swap(sessions_);
    }
    for (const auto& [token, ssid] : ended) wifi_->letThrough(ssid, false);
}

// True once per recorded token. Finding and erasing happen under one lock, so of two logouts
// racing with the same token only one succeeds; the SSID is copied first because erase invalidates
// the iterator.
bool CmccPortalCore::close(const std::string& token) {
    std::string ssid;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sessions_.find(token);
        if (it == sessions_.end()) return false;
        ssid = it->second;
        sessions_.erase(it);
    }
    wifi_->letThrough(ssid, false);
    return true;
}

// Matches by SSID, not by cookie or token. If several sessions share the SSID, the first in the
// map's text order is returned, so "w10x5" comes before "w2x5".
std::optional<std::string> CmccPortalCore::sessionHere() const {
    std::optional<Hotspot> here = wifi_->currentHotspot();
    if (!here) return std::nullopt;
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [token, ssid] : sessions_) {
        if (ssid == here->ssid) return token;
    }
    return std::nullopt;
}

bool CmccPortalCore::isOpen(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mu_);
    return sessions_.count(token) > 0;
}

// Splits the header at each ";" and strips leading spaces, so in "a=1; JSESSIONID=s3x17" the
// second part is matched and gives "s3x17". The "=" is part of the comparison, which keeps a name
// from matching a longer one that starts with it. The first match wins; an absent cookie gives an
// empty string.
std::string CmccPortalCore::cookieValue(const httplib::Request& req, const std::string& name) {
    const std::string header = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        std::string part = header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos) part = part.substr(first);
        if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return std::string();
}

// The loop doesn't stop at a match, so the last pair of that name counts. A missing field and an
// empty one both give an empty string; hasFormValue tells them apart.
std::string CmccPortalCore::formValue(const httplib::Request& req, const std::string& name) {
    std::string value;
    for (const auto& [k, v] : platform::parseQueryString(req.body)) {
        if (k == name) value = v;
    }
    return value;
}

bool CmccPortalCore::hasFormValue(const httplib::Request& req, const std::string& name) {
    for (const auto& pair : platform::parseQueryString(req.body)) {
        if (pair.first == name) return true;
    }
    return false;
}

// ---- CmccPortal ----

namespace {

// An empty package still leaves the bar before it, so a reader splitting at "|" finds five fields
// in every case: cmcccs, login_res, status, message, package. The texts go in unescaped, so a "|"
// in a message would shift the fields.
std::string statusComment(const std::string& status, const std::string& message, const std::string& package) {
    return "<!--cmcccs|login_res|" + status + "|" + message + "|" + package + "-->\n";
}

}  // namespace

CmccPortal::CmccPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi)
    : CmccPortalCore("cmcc", std::move(context), std::move(wifi)) {}

std::string CmccPortal::loginUrl(const std::string& acname) const {
    return baseUrl() + "/portal?wlanacname=" + acname + "&wlanuserip=10.2.3.4&ssid=CMCC";
}

void CmccPortal::setCharset(const std::string& charset) {
    std::lock_guard<std::mutex> lock(mu_);
    charset_ = charset;
}

void CmccPortal::setPageBehindRedirect(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    pageBehindRedirect_ = on;
}

void CmccPortal::setVerdict(Verdict verdict) {
    std::lock_guard<std::mutex> lock(mu_);
    verdict_ = verdict;
}

// Sets verdict, code and message under one lock, so a login can't see a new code with an old
// message. A later setVerdict(Verdict::Refuse) uses the stored pair again.
void CmccPortal::refuse(const std::string& code, const std::string& message) {
    std::lock_guard<std::mutex> lock(mu_);
    verdict_ = Verdict::Refuse;
    refusalCode_ = code;
    refusalMessage_ = message;
}

void CmccPortal::refuseRepeat(std::optional<std::string> code) {
    std::lock_guard<std::mutex> lock(mu_);
    repeatRefusal_ = std::move(code);
}

void CmccPortal::setSuccessMessage(const std::string& message, const std::string& package) {
    std::lock_guard<std::mutex> lock(mu_);
    message_ = message;
    package_ = package;
}

// Only a missing value brings back the address from logoutAddress; an empty string counts as set
// and gives the form an empty action.
void CmccPortal::setLogoutAction(std::optional<std::string> action) {
    std::lock_guard<std::mutex> lock(mu_);
    logoutAction_ = std::move(action);
}

void CmccPortal::setLogoutFormShown(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    logoutFormShown_ = on;
}

void CmccPortal::setReplyBehindRedirect(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    replyBehindRedirect_ = on;
}

void CmccPortal::send(httplib::Response& res, const std::string& page) const {
    std::string charset;
    {
        std::lock_guard<std::mutex> lock(mu_);
        charset = charset_;
    }
    res.status = 200;
    if (charset == "utf-8") {
        res.set_content(page, "text/html; charset=utf-8");
    } else {
        // Pages are written in UTF-8 with a matching meta label. For another charset the label is
        // changed first and the whole text then converted, so label and Content-Type agree; the
        // bytes are GB18030 whatever name was set.
        std::string meta = page;
        const std::string utf8Meta = "charset=utf-8";
        for (size_t at = meta.find(utf8Meta); at != std::string::npos; at = meta.find(utf8Meta, at)) {
            meta.replace(at, utf8Meta.size(), "charset=" + charset);
        }
        res.set_content(PortalPages::gb18030(meta), "text/html; charset=" + charset);
    }
}

// The search form comes first, so a client that simply takes the first form posts to the wrong
// address. The acname comes from the request's query and is escaped before it enters the
// attribute.
std::string CmccPortal::loginPage(const std::string& acname) const {
    return R"(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>中国移动WLAN业务登录</title>
</head>
<body>
<div class="notice">欢迎使用中国移动WLAN业务，请输入手机号码和密码登录。</div>
<form name="searchform" action=")" +
           baseUrl() + R"(/search"><input type="text" name="q" value=""></form>
<form name="loginform" id="loginform" method="post" action=")" +
           baseUrl() + R"(/login">
<input type="hidden" name="wlanacname" value=")" +
           platform::escapeHtml(acname) + R"(">
<input type="hidden" name="wlanuserip" value="10.2.3.4">
<input type="hidden" name="actiontype" value="LOGIN">
<input type="hidden" name="ssid" value="null">
<input type="text" name="USER" value="">
<input type="password" name="PWD" value="">
<input type="checkbox" name="isSaveAuthInfo" value="1">
<input type="submit" value="登录">
</form>
<div class="footer">客服热线 10086</div>
</body>
</html>
)";
}

// The reply to a login post: the verdict's page.
std::string CmccPortal::verdictPage(const httplib::Request& req) {
    // Building the page also opens the session for some verdicts, so it must run exactly once per
    // login post.
    const std::string user = formValue(req, "USER");
    const std::string password = formValue(req, "PWD");
    std::string page = R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>中国移动WLAN</title></head>
<body>
)";
    // Wrong credentials win over the scripted verdict and over the repeat check.
    if (!accepts(user, password)) {
        page += statusComment("1", "用户名或密码错误", "") + "<div>用户名或密码错误</div>\n</body>\n</html>\n";
        return page;
    }
    Verdict verdict;
    std::string message, package, refusalCode, refusalMessage;
    std::optional<std::string> logoutAction;
    bool logoutFormShown;
    std::optional<std::string> repeatCode;
    {
        // One lock gives a consistent set of settings, and it must end before sessionHere,
        // newToken and open, which lock mu_ again.
        std::lock_guard<std::mutex> lock(mu_);
        logoutFormShown = logoutFormShown_;
        verdict = verdict_;
        message = message_;
        package = package_;
        refusalCode = refusalCode_;
        refusalMessage = refusalMessage_;
        logoutAction = logoutAction_;
        repeatCode = repeatRefusal_;
    }
    const std::optional<std::string> held = sessionHere();
    // A repeat refusal overrides the scripted verdict for this reply only. The held session stays
    // open, and the page has no logout form.
    if (held && repeatCode) {
        verdict = Verdict::Refuse;
        refusalCode = *repeatCode;
        refusalMessage = "您已在线，请勿重复登录";
    }
    // A held token is reused, so a repeated login doesn't add a session. The argument of value_or
    // is evaluated either way, so the token counter moves on even then.
    const std::string token = held.value_or(newToken("u"));
    switch (verdict) {
        case Verdict::Accept:
            open(token);
            page += statusComment("0", message, package) + "<div>" + message + "</div>\n";
            // Leaves only the switch; the closing tags after it are still added.
            if (!logoutFormShown) break;
            // The note is escaped for the attribute, and an HTML parser turns it back into
            // kLogoutNote, which the logout branch compares exactly.
            page += R"(<form name="logoutform" method='post' action=")" +
                    platform::escapeHtml(logoutAction.value_or(logoutAddress(baseUrl() + "/logout", baseUrl() + req.path))) + R"(">
<input type="hidden" name="actiontype" value="LOGOUT">
<input type="hidden" name="wlanuserip" value="10.2.3.4">
<input type="hidden" name="sessionid" value=")" +
                    token + R"(">
<input type="hidden" name="note" value=")" +
                    platform::escapeHtml(kLogoutNote) + R"(">
<input type="hidden" name="USER" value=")" +
                    platform::escapeHtml(user) + R"(">
<input type="submit" value="下线">
</form>
)";
            break;
        case Verdict::Busy:
            page += statusComment("3", "系统繁忙，请稍后重试", "");
            break;
        // The device is let through although the status says the login is still in progress, so
        // the reply and the hotspot's state differ on purpose of this verdict.
        case Verdict::Pending:
            open(token);
            page += statusComment("105", "认证处理中", "");
            break;
        case Verdict::NoComment:
            open(token);
            page += "<div>认证结果未知</div>\n";
            break;
        case Verdict::Refuse:
            page += statusComment(refusalCode, refusalMessage, "") + "<div>" + refusalMessage + "</div>\n";
            break;
    }
    return page + "</body>\n</html>\n";
}

void CmccPortal::handle(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/portal" || req.path == "/portal/login.jsp") {
        bool behindRedirect;
        {
            std::lock_guard<std::mutex> lock(mu_);
            behindRedirect = pageBehindRedirect_;
        }
        // Cut from the raw target, so percent-encoding survives into the redirect unchanged:
        // "/portal?wlanacname=x" gives "wlanacname=x". Without a "?" the query stays empty.
        std::string query;
        if (auto q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q + 1);
        // Only /portal redirects. Its target /portal/login.jsp shares this branch and must serve
        // the page, or the client would loop.
        if (req.path == "/portal" && behindRedirect) {
            res.status = 302;
            res.set_header("Set-Cookie", "PORTALHOP=" + newToken("h") + "; Path=/");
            res.set_header("Location", locationOf(baseUrl() + "/portal/login.jsp?" + query));
            res.set_content("<html><body>moved</body></html>", "text/html");
            return;
        }
        res.set_header("Set-Cookie", "JSESSIONID=" + newToken("s") + "; Path=/");
        send(res, loginPage(req.get_param_value("wlanacname")));
        return;
    }

    if (req.path == "/result/page") {
        std::string page;
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = replies_.find(req.get_param_value("r"));
            if (it != replies_.end()) {
                // A stored reply is served once: it is moved out and erased, so fetching the same
                // id again gets 404. Pages from verdictPage are not empty, so an empty one means
                // an unknown id.
                page = std::move(it->second);
                replies_.erase(it);
            }
        }
        if (page.empty()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        send(res, page);
        return;
    }

    // Has to come before the login branch, which would answer the same path and method with a
    // verdict. Unlike /logout, it needs neither the note nor a session id.
    if (req.path == "/login" && req.method == "POST" && formValue(req, "actiontype") == "LOGOUT") {
        // The login form posted back as a logout closes the device's session.
        const std::optional<std::string> token = sessionHere();
        send(res, std::string("<html><body>\n") +
                      (token && close(*token) ? "<!--cmcccs|logout_res|0|下线成功|-->\n"
                                              : "<!--cmcccs|logout_res|1|您已自动下线|-->\n") +
                      "</body></html>\n");
        return;
    }
    if (req.path == "/login" && req.method == "POST") {
        bool behindRedirect;
        {
            std::lock_guard<std::mutex> lock(mu_);
            behindRedirect = replyBehindRedirect_;
        }
        // The verdict takes effect here, before any redirect is sent, so the device may be online
        // already when the client fetches its reply.
        std::string page = verdictPage(req);
        if (behindRedirect) {
            const std::string id = newToken("r");
            {
                std::lock_guard<std::mutex> lock(mu_);
                replies_[id] = std::move(page);
            }
            res.status = 302;
            res.set_header("Location", locationOf(baseUrl() + "/result/page?r=" + id));
            res.set_content("<html><body>moved</body></html>", "text/html");
            return;
        }
        send(res, page);
        return;
    }

    // A reply fetched from /result/page resolves a relative "logout" to /result/logout, while one
    // served at /login resolves it to /logout; both must work.
    if ((req.path == "/logout" || req.path == "/result/logout") && req.method == "POST") {
        std::string page = R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>
<body>
)";
        // The note is checked before close, so a post with a wrong note gets status 2 and leaves
        // its session open.
        if (formValue(req, "note") != kLogoutNote) {
            page += "<!--cmcccs|logout_res|2|参数错误|-->\n";
        } else if (close(formValue(req, "sessionid"))) {
            page += "<!--cmcccs|logout_res|0|下线成功|-->\n";
        } else {
            page += "<!--cmcccs|logout_res|1|您已自动下线|-->\n";
        }
        send(res, page + "</body>\n</html>\n");
        return;
    }

    res.status = 404;
    res.set_content("not found", "text/plain");
}

}  // namespace sim
