// The generic China Mobile engine's decisions after its login post, over
// canned replies: the portal's status comment, lost posts, the post's
// redirect, and the probe that settles what the portal left open.
#include <optional>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/services/Analytics.h"
#include "portal/CmccEngines.h"
#include "platform/store/UserDefaults.h"
#include "portal/PortalTransport.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "sim/PortalPages.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/portal/CannedExchanges.h"
#include "tests/portal/CannedProbe.h"

namespace {

constexpr const char* kLoginUrl = "http://192.0.2.101/portal?wlanacname=1037.0571.571.00&wlanuserip=10.2.3.4";
constexpr const char* kAction = "http://192.0.2.101/login";
constexpr const char* kLogout = "http://192.0.2.101/logout";

// The portal's login page, then each post answered in turn (nothing once
// the answers run out), and the public site online or not.
struct CannedPortal {
    struct Post {
        std::string url;
        int netType;
        std::optional<std::string> cookie;
        size_t fields;
    };

    std::vector<CannedProbe::Answer> answers;
    CannedProbe probe;
    std::vector<Post> posts;

    portal::PortalTransport transport() {
        portal::PortalTransport t;
        t.probe = probe.transport();
        t.page = [](const std::string&, const std::optional<std::string>&, const std::string&) {
            return CannedProbe::reply(200, {{"Content-Type", "text/html; charset=utf-8"}, {"Set-Cookie", "PORTAL=1"}},
                                      sim::PortalPages::cmccLoginPage(kAction, "1037.0571.571.00"))
                .http();
        };
        t.post = [this](const std::string& url, const QNFormPairs& fields, const std::optional<std::string>& cookie,
                        int netType) {
            posts.push_back({url, netType, cookie, fields.size()});
            return posts.size() <= answers.size() ? answers[posts.size() - 1].http() : CannedProbe::nothing().http();
        };
        // Only a login address is given here, never a page as text.
        t.loginPost = [](const std::string&, const QNFormPairs&, const std::optional<std::string>&) {
            return CannedProbe::nothing().http();
        };
        return t;
    }
};

class CmccCannedLogin : public CoreTest {
protected:
    // No logout form or failure record of an earlier login.
    static void startAgain() {
        platform::UserDefaults::standard().remove("CMCC_LOGIN_PARAM_DIC");
        platform::UserDefaults::standard().remove("log_error_code");
        QNSettingData::saveLogOpenFlag(true);
    }
    // The logout form the attempt keeps for the session; the engine itself
    // writes none to the settings.
    static platform::Json keptForm(const QNCMCCProtocol& engine) {
        EXPECT_FALSE(stored("CMCC_LOGIN_PARAM_DIC")) << "written by the engine";
        const std::optional<QNCarrierSession::PortalLogout>& logout = engine.getLogout();
        if (!logout || !logout->value()) return platform::Json::object();
        EXPECT_EQ(logout->kind(), QNCarrierSession::PortalLogout::Kind::Form);
        return *logout->value();
    }
};

CannedProbe::Answer verdict(const std::string& status, const std::string& message, const std::string& package = "",
                            const std::string& logoutAction = kLogout) {
    return CannedProbe::reply(200, {{"Content-Type", "text/html; charset=utf-8"}},
                              sim::PortalPages::cmccLoginReply(status, message, package, logoutAction));
}

}  // namespace

TEST_F(CmccCannedLogin, VerdictsAfterThePost) {
    using C = CannedProbe;
    const C::Answer redirect = C::reply(302, {{"Location", "/login/done"}, {"Set-Cookie", "STEP=2"}});
    const std::string accepted = "<html><body>\n<!--cmcccs|login_res|0|登录成功|-->\n<div>登录成功</div>\n";
    const C::Answer noLogoutForm =
        C::reply(200, {{"Content-Type", "text/html; charset=utf-8"}}, accepted + "</body></html>\n");
    const C::Answer formWithoutAction =
        C::reply(200, {{"Content-Type", "text/html; charset=utf-8"}},
                 accepted + "<form name=\"logoutform\"><input name=\"actiontype\" value=\"LOGOUT\"></form></body></html>\n");
    struct Case {
        const char* what;
        std::vector<C::Answer> answers;
        bool online;
        int result;
        std::string code;     // the result getter afterwards ("" for none)
        std::string package;  // likewise
        std::vector<int> netTypes;
        std::optional<std::string> record;  // the failure record's code
        std::string savedAction;            // the saved logout form's target
    };
    const Case cases[] = {
        {"accepted", {verdict("0", "登录成功")}, false, 0, "0", "", {1}, std::nullopt, kLogout},
        {"remaining time becomes the package", {verdict("0", "剩余时长120分钟")}, false, 0, "0", "剩余时长120分钟",
         {1}, std::nullopt, kLogout},
        {"the package field", {verdict("0", "登录成功", "套餐A")}, false, 0, "0", "套餐A", {1}, std::nullopt, kLogout},
        {"refused", {verdict("1", "密码错误")}, true, 1, "1", "", {1}, "1", kAction},
        {"try again later is no failure", {verdict("3", "请稍后重试")}, false, 1, "3", "", {1}, std::nullopt,
         kAction},
        {"105, then online", {verdict("105", "处理中")}, true, 0, "0", "", {1}, std::nullopt, kAction},
        {"105, still offline", {verdict("105", "处理中")}, false, 1, "105", "", {1}, "105", kAction},
        {"no status comment, offline", {C::reply(200, {{"Content-Type", "text/html"}}, "<html>ok</html>")}, false, 1,
         "-1", "", {1}, "-1", kAction},
        {"no status comment, then online", {C::reply(200, {{"Content-Type", "text/html"}}, "<html>ok</html>")}, true,
         0, "0", "", {1}, std::nullopt, kAction},
        {"first post lost, second answers", {C::nothing(), verdict("0", "登录成功")}, false, 0, "0", "", {1, 4},
         std::nullopt, kLogout},
        {"both posts lost, then online", {}, true, 0, "0", "", {1, 4}, std::nullopt, kAction},
        // A lost exchange is the hotspot's trouble, not the portal's: no record.
        {"both posts lost", {}, false, 1, "", "", {1, 4}, std::nullopt, ""},
        {"the post's redirect followed", {redirect, verdict("0", "登录成功")}, false, 0, "0", "", {1, 1},
         std::nullopt, kLogout},
        {"the post's redirect lost", {redirect}, false, 1, "", "", {1, 1}, std::nullopt, ""},
        // A relative logout action is the success page's own: it is saved
        // resolved against where that page came from.
        {"a relative logout action", {verdict("0", "登录成功", "", "logout.do")}, false, 0, "0", "", {1},
         std::nullopt, "http://192.0.2.101/logout.do"},
        {"a relative logout action behind the post's redirect", {redirect, verdict("0", "登录成功", "", "bye?x=1")},
         false, 0, "0", "", {1, 1}, std::nullopt, "http://192.0.2.101/login/bye?x=1"},
        {"a rooted logout action", {verdict("0", "登录成功", "", "/cmcc/logout")}, false, 0, "0", "", {1},
         std::nullopt, "http://192.0.2.101/cmcc/logout"},
        // An empty action is the success page's own address.
        {"an empty logout action behind the post's redirect", {redirect, verdict("0", "登录成功", "", "")}, false, 0,
         "0", "", {1, 1}, std::nullopt, "http://192.0.2.101/login/done"},
        // A success page that names no logout leaves the login form,
        // posted back as a logout.
        {"accepted without a logout form", {noLogoutForm}, false, 0, "0", "", {1}, std::nullopt, kAction},
        {"accepted, its logout form without an action", {formWithoutAction}, false, 0, "0", "", {1}, std::nullopt,
         kAction},
        {"accepted, its logout form posting to a file", {verdict("0", "登录成功", "", "file:///etc/passwd")}, false, 0,
         "0", "", {1}, std::nullopt, kAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain();
        CannedPortal portal;
        portal.answers = c.answers;
        portal.probe.http = c.online ? C::icon() : C::nothing();
        const double before = clock_->now();

        QNCMCCProtocol engine;
        EXPECT_EQ(engine.loginByFormUsernamePassword(kLoginUrl, "13800138000", "pw", portal.transport()), c.result);
        EXPECT_EQ(engine.getLoginResultCode().value_or(""), c.code);
        EXPECT_EQ(engine.getLoginPackageInfo().value_or(""), c.package);
        std::vector<int> netTypes;
        for (const auto& post : portal.posts) netTypes.push_back(post.netType);
        EXPECT_EQ(netTypes, c.netTypes);
        std::optional<platform::Json> record = stored("log_error_code");
        EXPECT_EQ(record ? std::optional<std::string>(record->value("opCode", "")) : std::nullopt, c.record);
        const platform::Json saved = keptForm(engine);
        EXPECT_EQ(saved.value("action", ""), c.savedAction);
        EXPECT_FALSE(saved.contains("PWD"));
        // A success by probe, or one whose page names no logout, keeps the
        // submitted fields, without credentials, for the logout; the probe
        // waits on the clock rather than for real.
        if (c.result == 0 && c.savedAction == kAction) {
            EXPECT_EQ(saved.value("actiontype", ""), "LOGOUT");
            EXPECT_EQ(saved.value("wlanacname", ""), "1037.0571.571.00");
            EXPECT_FALSE(saved.contains("USER"));
            if (c.online) {
                EXPECT_EQ(engine.getLoginResultMsg(), "");
                EXPECT_GE(clock_->now() - before, 2.0);
            }
        }
        // Every post goes to the form's target with the login page's cookie;
        // the redirect's own is posted on, with no fields.
        ASSERT_FALSE(portal.posts.empty());
        EXPECT_EQ(portal.posts[0].url, kAction);
        EXPECT_EQ(portal.posts[0].cookie, "PORTAL=1");
        if (c.answers.size() > 0 && c.answers[0].status == 302) {
            EXPECT_EQ(portal.posts[1].url, "http://192.0.2.101/login/done");
            EXPECT_EQ(portal.posts[1].cookie, "STEP=2");
            EXPECT_EQ(portal.posts[1].fields, 0u);
        }
    }
}

// What the engine decides before it posts: the address, the lent account's
// limits, and the login page and its form.
TEST_F(CmccCannedLogin, DecisionsBeforeThePost) {
    using C = CannedProbe;
    const C::Answer page = C::reply(200, {{"Content-Type", "text/html; charset=utf-8"}, {"Set-Cookie", "PORTAL=1"}},
                                    sim::PortalPages::cmccLoginPage(kAction, "1037.0571.571.00"));
    const std::string formWithoutAction =
        "<html><body><form name=\"loginform\"><input name=\"USER\" value=\"\"></form></body></html>";
    struct Case {
        const char* what;
        std::string url;
        const char* allowedProvinces;
        const char* allowedHosts;
        std::vector<C::Answer> pages;  // the login address's answers, then the redirect's
        int result;
        std::optional<std::string> record;  // the failure record's code
        std::vector<std::string> paths;     // the exchanges with the portal
        std::string savedAction;
    };
    const Case cases[] = {
        {"not on the whitelist", "http://localhost/portal?wlanacname=1037.0571.571.00", "", "", {page}, -1, "-2", {},
         ""},
        {"scheme in capitals: the text is taken for a page", "HTTP://192.0.2.101/portal?wlanacname=1037.0571.571.00",
         "", "", {page}, -1, "1002", {}, ""},
        {"province not allowed", kLoginUrl, "js,sh", "", {page}, -3, "-3", {}, ""},
        {"host not allowed: whole entries only", kLoginUrl, "", "192.0.2.1010,192.0.2.10", {page}, -4, "-4", {}, ""},
        {"both limits met", kLoginUrl, "JS, ZJ", "10.0.0.1,192.0.2.101", {page}, 0, std::nullopt,
         {"GET /portal", "POST /login"}, kLogout},
        {"page behind a redirect", kLoginUrl, "", "", {C::reply(302, {{"Location", "/portal/login.jsp"}}), page}, 0,
         std::nullopt, {"GET /portal", "GET /portal/login.jsp", "POST /login"}, kLogout},
        {"302 without a Location", kLoginUrl, "", "", {C::reply(302, {}, "moved")}, -1, "1002", {"GET /portal"}, ""},
        {"form without an action", kLoginUrl, "", "",
         {C::reply(200, {{"Content-Type", "text/html; charset=utf-8"}}, formWithoutAction)}, 1, "1002",
         {"GET /portal"}, ""},
        {"empty page", kLoginUrl, "", "", {C::reply(200, {{"Content-Type", "text/html"}}, "")}, 1, "1002",
         {"GET /portal"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain();
        platform::Analytics::shared().clearForTests();
        QNSettingData::saveAllowLocation(c.allowedProvinces);
        QNSettingData::saveAllowHost(c.allowedHosts);
        CannedExchanges canned;
        canned.on("/portal", {c.pages.front()});
        if (c.pages.size() > 1) canned.on("/portal/login.jsp", {c.pages.back()});
        canned.on(kAction, {verdict("0", "登录成功")});

        QNCMCCProtocol engine;
        EXPECT_EQ(engine.loginByFormUsernamePassword(c.url, "13800138000", "pw", canned.transport()), c.result);
        EXPECT_EQ(engine.getLoginResultCode().value_or(""), c.result == 0 ? "0" : "");
        // Only exchanges with an address reach a portal.
        std::vector<std::string> paths;
        for (const CannedExchanges::Exchange& e : canned.asked) {
            if (portal::hostOf(e.url)) paths.push_back(e.method + " " + e.path());
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(keptForm(engine).value("action", ""), c.savedAction);
        std::optional<platform::Json> record = stored("log_error_code");
        EXPECT_EQ(record ? std::optional<std::string>(record->value("opCode", "")) : std::nullopt, c.record);
        if (record) {
            EXPECT_EQ(record->value("wlanHost", ""), c.record == "-2" ? "localhost" : "192.0.2.101");
        }
        if (c.record == "-2") {
            std::vector<platform::Analytics::Event> events = platform::Analytics::shared().events();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, "ios_monitor_fake");
            EXPECT_EQ(events[0].attributes["wlanHost"], "localhost");
            EXPECT_EQ(events[0].attributes["ssid"], "CMCC");
        }
    }
}

// Nothing saved to log out with: every engine says so without a request.
TEST_F(CmccCannedLogin, NothingSavedToLogOutWith) {
    ASSERT_EQ(QNCMCCWisprParam::getCMCCLoginParam(), std::nullopt);
    for (portal::CmccEngine engine :
         {portal::CmccEngine::Generic, portal::CmccEngine::Zhejiang, portal::CmccEngine::Jiangxi}) {
        CannedExchanges canned;
        EXPECT_EQ(portal::cmccLogout(engine, canned.transport()), 1);
        EXPECT_TRUE(canned.asked.empty());
    }
}
