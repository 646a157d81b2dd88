/*
 * Answers the HTTP requests of a simulated portal with a web login and a classic login, choosing
 * the reply in handle by path, method and form fields. A successful login passes accepts, gets a
 * token, records it with open and writes it into the logout address or form of its page; close
 * later ends the session by that token. The scripted settings are shared with the setters under
 * mu_, so handle copies them out and unlocks before it calls helpers that lock mu_ themselves.
 */
#include "sim/CmccJxPortal.h"

#include <httplib.h>

namespace sim {

namespace {

std::string page(const std::string& body) {
    return R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>江西移动WLAN</title></head>
<body>
)" + body + "</body>\n</html>\n";
}

}  // namespace

CmccJxPortal::CmccJxPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi)
    : CmccPortalCore("cmcc-jx", std::move(context), std::move(wifi)) {}

// The address starts with baseUrl(), which open looks for in the current hotspot's portalLoginUrl
// before it records a session. The acname is not URL-encoded, so it must already fit a query, as
// the default "1037.0791.791.00" does.
std::string CmccJxPortal::loginUrl(const std::string& acname) const {
    return baseUrl() + "/jx/portal?wlanacname=" + acname + "&wlanuserip=10.2.3.6";
}

void CmccJxPortal::setKind(Kind kind) {
    std::lock_guard<std::mutex> lock(mu_);
    kind_ = kind;
}

void CmccJxPortal::setLogoutMarkup(LogoutMarkup markup) {
    std::lock_guard<std::mutex> lock(mu_);
    markup_ = markup;
}

void CmccJxPortal::refuseRepeat(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    refuseRepeat_ = on;
}

void CmccJxPortal::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string base = baseUrl();
    auto html = [&res](const std::string& text) {
        res.status = 200;
        res.set_content(text, "text/html; charset=utf-8");
    };

    if (req.path == "/jx/portal") {
        Kind kind;
        {
            // The lock ends with this block because newToken below takes mu_ too, and one thread
            // can't lock a std::mutex twice.
            std::lock_guard<std::mutex> lock(mu_);
            kind = kind_;
        }
        const std::string acname = req.get_param_value("wlanacname");
        res.set_header("Set-Cookie", "JXSESSION=" + newToken("c") + "; Path=/");
        if (kind == Kind::Web) {
            html(R"(<HTML>
<HEAD><META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8"><TITLE>江西移动WLAN</TITLE></HEAD>
<BODY>
<P>欢迎使用江西移动WLAN，请输入手机号码和服务密码。</P>
<FORM NAME="loginform" METHOD="post" ACTION=")" +
                 base + R"(/jx/webLogin.do">
<INPUT TYPE="hidden" NAME="wlanacname" VALUE=")" +
                 acname + R"(">
<INPUT TYPE="hidden" NAME="wlanuserip" VALUE="10.2.3.6">
<INPUT TYPE="text" NAME="bpssUSERNAME" VALUE="">
<INPUT TYPE="password" NAME="bpssBUSPWD" VALUE="">
<INPUT TYPE="checkbox" NAME="isSaveAuthInfo" VALUE="1">
<INPUT TYPE="submit" VALUE="登录">
</FORM>
</BODY>
</HTML>
)");
        } else {
            html(page(R"(<form name="loginform" method="post" action=")" + base + R"(/jx/login.do">
<input type="hidden" name="wlanacname" value=")" +
                      acname + R"(">
<input type="hidden" name="wlanuserip" value="10.2.3.6">
<input type="text" name="USER" value="">
<input type="password" name="PWD" value="">
<input type="submit" value="登录">
</form>
)"));
        }
        return;
    }

    if (req.path == "/jx/webLogin.do" && req.method == "POST") {
        // The save box is refused by its presence, whatever its value: a browser sends a checkbox
        // field only when it is ticked, so a ticked box fails even with the right password.
        if (!accepts(formValue(req, "bpssUSERNAME"), formValue(req, "bpssBUSPWD")) ||
            hasFormValue(req, "isSaveAuthInfo")) {
            html(page("<p>认证失败，请重新登录。</p>\n"));
            return;
        }
        LogoutMarkup markup;
        {
            std::lock_guard<std::mutex> lock(mu_);
            markup = markup_;
        }
        const std::string token = newToken("w");
        open(token);
        const std::string logout = logoutAddress(base + "/jx/logout.do?sessionid=" + token, base + req.path);
        const std::string link = "<a href=\"" + logout + "\">下线</a>\n";
        auto script = [](const std::string& address) {
            return "<script>var logoutUrl = \"" + address + "\";</script>\n";
        };
        std::string body = "<p>认证成功，您已可以上网。</p>\n";
        switch (markup) {
            case LogoutMarkup::LinkAndScript:
                // The link stands alone on its line, as the portal writes it;
                // the page's script names the same address again.
                body += link + script(logout);
                break;
            case LogoutMarkup::FormAction:
                body += "<form name=\"logout\" method=\"get\" action=\"" + logout +
                        "\"><input type=\"submit\" value=\"下线\"></form>\n";
                break;
            case LogoutMarkup::Script:
                body += script(logout);
                break;
            // Relative to /jx/webLogin.do this resolves to /jx/logout.do. It is built from the
            // token and not from logoutAddress, so the logout shape doesn't change it.
            case LogoutMarkup::RelativeLink:
                body += "<a href=\"logout.do?sessionid=" + token + "\">下线</a>\n";
                break;
            // No session is called "other", since newToken puts a number and an "x" into its
            // tokens. Following the second link gets the unknown-session page and leaves the real
            // session open.
            case LogoutMarkup::TwoAddresses:
                body += link + "<a href=\"" + base + "/jx/logout.do?sessionid=other\">注销</a>\n";
                break;
            case LogoutMarkup::LinkAndBuiltScript:
                body += "<a class=\"btn\" href=\"" + logout + "\">下线</a>\n<script>\nvar sid = \"" + token +
                        "\";\nfunction logout() { location.href = \"logout.do?sessionid=\" + sid; }\n</script>\n";
                break;
        }
        html(page(body));
        return;
    }
    if (req.path == "/jx/logout.do") {
        html(page(close(req.get_param_value("sessionid")) ? "<p>您已成功下线。</p>\n" : "<p>会话不存在。</p>\n"));
        return;
    }

    // Must stand before the login branch, which has the same path and method and would test the
    // post as a login. The session is found by the device's hotspot, so the form needs no token.
    if (req.path == "/jx/login.do" && req.method == "POST" && formValue(req, "actiontype") == "LOGOUT") {
        const std::optional<std::string> held = sessionHere();
        html(page(held && close(*held) ? "<!--cmcccs|logout_res|0|下线成功|-->\n"
                                       : "<!--cmcccs|logout_res|1|您已自动下线|-->\n"));
        return;
    }
    if (req.path == "/jx/login.do" && req.method == "POST") {
        if (!accepts(formValue(req, "USER"), formValue(req, "PWD"))) {
            html(page("<!--cmcccs|login_res|1|用户名或密码错误|-->\n"));
            return;
        }
        bool refuseRepeat;
        {
            std::lock_guard<std::mutex> lock(mu_);
            refuseRepeat = refuseRepeat_;
        }
        // Checked after the credentials, so a wrong password is reported as such even when the
        // device is online. Without the refusal the held token is used again, and open rewrites
        // its entry instead of adding one.
        const std::optional<std::string> held = sessionHere();
        if (held && refuseRepeat) {
            html(page("<!--cmcccs|login_res|1|您已在线，请勿重复登录|-->\n<p>您已在线，请勿重复登录</p>\n"));
            return;
        }
        const std::string token = held.value_or(newToken("k"));
        open(token);
        html(page(R"(<!--cmcccs|login_res|0|登录成功，剩余时长60分钟|-->
<form name="logoutform" method="post" action=")" +
                  logoutAddress(base + "/jx/classicLogout.do", base + req.path) + R"(">
<input type="hidden" name="actiontype" value="LOGOUT">
<input type="hidden" name="sessionid" value=")" +
                  token + R"(">
</form>
)"));
        return;
    }
    if (req.path == "/jx/classicLogout.do" && req.method == "POST") {
        html(page(close(formValue(req, "sessionid")) ? "<!--cmcccs|logout_res|0|下线成功|-->\n"
                                                     : "<!--cmcccs|logout_res|1|您已自动下线|-->\n"));
        return;
    }

    // Also reached by a known path with the wrong method, such as a GET of /jx/login.do.
    res.status = 404;
    res.set_content("not found", "text/plain");
}

}  // namespace sim
