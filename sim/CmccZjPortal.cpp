/*
 * Plays a login portal as a chain of pages, with handle() routing on the path alone, whatever the
 * method. /zj/portal issues a token that travels from page to page as paramStr, and stages_
 * records how far it has come: Issued, Authenticated once the credentials pass, Online once the
 * device is let through. Later login steps check that stage and so refuse a client that skips the
 * login form. The base class keeps the open sessions under the same tokens, and mu_ guards the
 * stages and the settings.
 */
#include "sim/CmccZjPortal.h"

#include <httplib.h>

namespace sim {

CmccZjPortal::CmccZjPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi)
    : CmccPortalCore("cmcc-zj", std::move(context), std::move(wifi)) {}

std::string CmccZjPortal::loginUrl(const std::string& acname) const {
    return baseUrl() + "/zj/portal?wlanacname=" + acname + "&wlanuserip=10.2.3.5";
}

void CmccZjPortal::setForceLogin(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    forceLogin_ = on;
}

void CmccZjPortal::refuseRepeat(bool on, RepeatLogout offered) {
    std::lock_guard<std::mutex> lock(mu_);
    refuseRepeat_ = on;
    repeatLogout_ = offered;
}

// Returns a copy taken under the lock, and nothing for a token without a recorded stage. An empty
// optional equals no Stage, so the comparisons in handle() refuse unknown tokens too.
std::optional<CmccZjPortal::Stage> CmccZjPortal::stage(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = stages_.find(token);
    if (it == stages_.end()) return std::nullopt;
    return it->second;
}

void CmccZjPortal::setStage(const std::string& token, Stage stage) {
    std::lock_guard<std::mutex> lock(mu_);
    stages_[token] = stage;
}

std::string CmccZjPortal::page(const std::string& body) const {
    return R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>浙江移动WLAN</title></head>
<body>
)" + body + "</body>\n</html>\n";
}

// The script posts the form at once in a browser; a client that runs no scripts has to post it
// itself, with the token from the hidden field.
std::string CmccZjPortal::submitPage(const std::string& token) const {
    return page(R"(<p>正在登录，请稍候……</p>
<form name="submitForm" method="post" action=")" +
                baseUrl() + R"(/zj/portalSubmit.do">
<input type="hidden" name="paramStr" value=")" +
                token + R"(">
</form>
<script>document.submitForm.submit();</script>
)");
}

std::string CmccZjPortal::logoutForm(const std::string& token, const std::string& pagePath,
                                     const std::string& action) const {
    return R"(<form name="formLogout" method="post" action=")" +
           (action.empty() ? logoutAddress(baseUrl() + "/zj/portalLoginRedirect.do?paramStr=" + token, baseUrl() + pagePath)
                           : action) +
           R"(">
<input type="hidden" name="paramStr" value=")" +
           token + R"(">
<input type="hidden" name="logoutType" value="user">
</form>
)";
}

void CmccZjPortal::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string base = baseUrl();
    auto html = [&res](const std::string& text) {
        res.status = 200;
        res.set_content(text, "text/html; charset=utf-8");
    };
    auto redirect = [this, &res](const std::string& location) {
        res.status = 302;
        res.set_header("Location", locationOf(location));
        res.set_content("<html><body>moved</body></html>", "text/html");
    };
    // Redirects carry the token in the query, forms in the body; the request parameters are asked
    // first.
    const std::string token = req.has_param("paramStr") ? req.get_param_value("paramStr") : formValue(req, "paramStr");

    if (req.path == "/zj/portal") {
        const std::string fresh = newToken("zj");
        setStage(fresh, Stage::Issued);
        res.set_header("Set-Cookie", "ZJHOP=" + fresh + "; Path=/");
        redirect(base + "/zj/login.jsp?paramStr=" + fresh);
        return;
    }
    if (req.path == "/zj/login.jsp") {
        res.set_header("Set-Cookie", "ZJSESSION=" + newToken("c") + "; Path=/");
        html(page(R"(<p>浙江移动WLAN业务，请输入手机号码和密码。</p>
<form name="loginForm" method="post" action=")" +
                  base + R"(/zj/portalLogin.do">
<input type="text" name="userName" value="">
<input type="password" name="userPwd" value="">
<input type="hidden" name="paramStr" value=")" +
                  token + R"(">
</form>
)"));
        return;
    }
    if (req.path == "/zj/portalLogin.do") {
        // Tests only that a stage exists, so Issued passes although it is the first enumerator. A
        // refused login leaves the stage alone, and the same token may try again.
        if (!stage(token) || !accepts(formValue(req, "userName"), formValue(req, "userPwd"))) {
            html(page("<p>用户名或密码错误，请重新登录。</p>\n"));
            return;
        }
        bool force;
        bool refuseRepeat;
        RepeatLogout offered;
        {
            // Copied in a short block because setStage() below locks the same mu_, which is not
            // recursive: holding it on would deadlock.
            std::lock_guard<std::mutex> lock(mu_);
            force = forceLogin_;
            refuseRepeat = refuseRepeat_;
            offered = repeatLogout_;
        }
        // The form carries the held session's token, not the one just posted, whose stage stays as
        // it was; with neither option below chosen the page has no form.
        if (const std::optional<std::string> held = sessionHere(); held && refuseRepeat) {
            std::string form;
            if (offered == RepeatLogout::Held) form = logoutForm(*held, req.path);
            if (offered == RepeatLogout::FileAddress) form = logoutForm(*held, req.path, kFileLogoutAddress);
            html(page("<p>您已在线，请勿重复登录</p>\n" + form));
            return;
        }
        // Set before the force question, since both portalForce.do and portalSubmit.do demand this
        // stage.
        setStage(token, Stage::Authenticated);
        if (!force) {
            html(submitPage(token));
            return;
        }
        html(page(R"(<p>您的账号已在其他设备登录，是否强制登录？</p>
<form name="formForce" method="post" action=")" +
                  base + R"(/zj/portalForce.do">
<input type="hidden" name="paramStr" value=")" +
                  token + R"(">
<input type="hidden" name="forceFlag" value="1">
</form>
)"));
        return;
    }
    if (req.path == "/zj/portalForce.do") {
        if (stage(token) != Stage::Authenticated || formValue(req, "forceFlag") != "1") {
            html(page("<p>会话无效。</p>\n"));
            return;
        }
        html(submitPage(token));
        return;
    }
    if (req.path == "/zj/portalSubmit.do") {
        if (stage(token) != Stage::Authenticated) {
            html(page("<p>会话无效。</p>\n"));
            return;
        }
        // Moving on from Authenticated makes a repeated post of the same form fail the check
        // above.
        setStage(token, Stage::Online);
        open(token);
        redirect(base + "/zj/portalLoginRedirect.do?paramStr=" + token);
        return;
    }
    if (req.path == "/zj/portalLoginRedirect.do") {
        if (stage(token) != Stage::Online) {
            html(page("<p>会话无效。</p>\n"));
            return;
        }
        html(page("<p>登录成功，祝您上网愉快。</p>\n" + logoutForm(token, req.path)));
        return;
    }
    if (req.path == "/zj/portalLogout.do") {
        // Asks for the open session rather than the stage, so one that endSessions() has timed out
        // is reported as already offline.
        if (!isOpen(token)) {
            html(page("<p>您已下线。</p>\n"));
            return;
        }
        html(page(R"(<form name="submitForm" method="post" action=")" + base + R"(/zj/portalLogoutSubmit.do">
<input type="hidden" name="paramStr" value=")" +
                  token + R"(">
</form>
)"));
        return;
    }
    if (req.path == "/zj/portalLogoutSubmit.do") {
        // The result is ignored: a token without an open session gets the same closing page, and
        // the stage is left as it was.
        close(token);
        redirect(base + "/zj/logoutDone.jsp");
        return;
    }
    if (req.path == "/zj/logoutDone.jsp") {
        html(page("<p>下线成功。</p>\n"));
        return;
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
}

}  // namespace sim
