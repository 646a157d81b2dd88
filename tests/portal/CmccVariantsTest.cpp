// The regional China Mobile engines' decisions, through the engine chooser,
// over canned replies; their journeys through the simulated portals are in
// PortalJourneysTest.cpp.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"
#include "portal/CmccEngines.h"
#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "sim/PortalPages.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"
#include "tests/core/SessionKeys.h"
#include "tests/portal/CannedExchanges.h"
#include "tests/portal/CannedProbe.h"

namespace {

// The regional engines' decisions over canned replies, on the hotspot
// "CMCC" of a Zhejiang or Jiangxi portal of the configuration.
class CmccVariantsCanned : public CoreTest {
protected:
    static constexpr const char* kZj = "http://192.0.2.103";
    static constexpr const char* kJx = "http://192.0.2.105";
    static constexpr const char* kUser = "13800138000";
    // The characters #, % and & have meanings of their own in addresses and form bodies. A post
    // that left them bare would be split at the &, so the field checks also prove the encoding.
    static constexpr const char* kPassword = "cm#Pass%1&x";

    void SetUp() override {
        CoreTest::SetUp();
        // The hotspot has the same name that takeOpCode passes when it looks for a failure record.
        onWifi("CMCC");
        QNSettingData::setCID("4711");
    }

    // The header list is taken by value because the content type is appended to it before it is
    // moved into the reply.
    static CannedProbe::Answer html(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
        more.emplace_back("Content-Type", "text/html; charset=utf-8");
        return CannedProbe::reply(200, std::move(more), body);
    }
    static CannedProbe::Answer redirect(const std::string& to, const std::string& cookie = "") {
        std::vector<std::pair<std::string, std::string>> headers = {{"Location", to}};
        // An empty cookie means no Set-Cookie header at all, rather than one with an empty value.
        if (!cookie.empty()) headers.emplace_back("Set-Cookie", cookie);
        return CannedProbe::reply(302, std::move(headers), "<html><body>moved</body></html>");
    }
    static std::string form(const std::string& name, const std::string& action,
                            const std::vector<std::pair<std::string, std::string>>& fields) {
        // Names and values go into the markup unescaped, so callers must not pass text containing
        // a double quote.
        std::string out = "<form name=\"" + name + "\" method=\"post\" action=\"" + action + "\">\n";
        for (const auto& [key, value] : fields) {
            out += "<input type=\"hidden\" name=\"" + key + "\" value=\"" + value + "\">\n";
        }
        return "<html><body>\n" + out + "</form>\n</body></html>\n";
    }

    static std::optional<std::string> takeOpCode() { return takeFailureCode("CMCC"); }
    // An absent form reads as an empty object, so cases that start with nothing saved can compare
    // against one plain value.
    static platform::Json savedForm() {
        return QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    }
    // The logout form kept after a login: the one its portal's answer left
    // (the session keeps it with the outcome), else the one kept before.
    // The engine itself writes none.
    static platform::Json formAfter(const portal::CmccLoginResult& r, const platform::Json& before) {
        // This is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_EQ(savedForm(), before) << "written by the engine";
        // Both levels can be empty: the result may carry no logout, and a logout may carry no
        // value. Either way the earlier form still stands.
        if (!r.logout || !r.logout->value()) return before;
        EXPECT_EQ(r.logout->kind(), QNCarrierSession::PortalLogout::Kind::Form);
        return *r.logout->value();
    }

    // Each test gets a fresh fixture, but the cases within one test share this object and have to
    // clear it themselves.
    CannedExchanges canned;
};

}  // namespace

// Follows one Zhejiang login from page to page. The portal address redirects to the login page,
// the login post is answered with a confirmation form (or first a force form), and the
// confirmation leads to a page holding the logout form. Finding a usable logout form at the end is
// what makes the login a success. Each case changes one answer and checks how far the chain went.
TEST_F(CmccVariantsCanned, ZhejiangChain) {
    using C = CannedProbe;
    const std::string base = kZj;
    const std::string loginUrl = base + "/zj/portal?wlanacname=1037.0571.571.00&wlanuserip=10.2.3.5";
    const C::Answer loginPage = html(form("loginForm", base + "/zj/portalLogin.do",
                                          {{"userName", ""}, {"userPwd", ""}, {"paramStr", "t1"}}),
                                     {{"Set-Cookie", "ZJSESSION=c1; Path=/"}});
    const C::Answer confirm = html(form("submitForm", base + "/zj/portalSubmit.do", {{"paramStr", "t1"}}));
    // Posting this form is answered by the ordinary confirmation, so a forced login takes one step
    // more than a plain one.
    const C::Answer force =
        html(form("formForce", base + "/zj/portalForce.do", {{"paramStr", "t1"}, {"forceFlag", "1"}}));
    // The userPwd value is planted to show that it is dropped before the form is kept. The file
    // name in the action must change while the query stays: portalLoginRedirect.do?paramStr=t1
    // becomes portalLogout.do?paramStr=t1.
    const C::Answer loggedIn = html(form("formLogout", base + "/zj/portalLoginRedirect.do?paramStr=t1",
                                         {{"paramStr", "t1"}, {"logoutType", "user"}, {"userPwd", "x"}}));
    const C::Answer refused = html("<html><body><p>用户名或密码错误，请重新登录。</p></body></html>");
    // The same form naming its target relative to the page, or by its path.
    const C::Answer loggedInRelative = html(form("formLogout", "portalLoginRedirect.do?paramStr=t1",
                                                 {{"paramStr", "t1"}, {"logoutType", "user"}, {"userPwd", "x"}}));
    // Resolved against the host this gives the same address as the absolute form, so all the
    // successful cases share one expected action.
    const C::Answer loggedInRooted = html(form("formLogout", "/zj/portalLoginRedirect.do?paramStr=t1",
                                               {{"paramStr", "t1"}, {"logoutType", "user"}, {"userPwd", "x"}}));
    struct Case {
        const char* what;
        C::Answer loginReply;  // to the login post
        C::Answer confirmReply;
        C::Answer lastPage;  // behind the confirmation's redirect
        int result;
        std::vector<std::string> paths;
        std::optional<std::string> opCode;
    };
    // This engine fetches its pages by POST too, even the first one and the one behind the
    // redirect. These three requests open the chain in every case, however it ends.
    const std::vector<std::string> fetchAndLogin = {"POST /zj/portal", "POST /zj/login.jsp", "POST /zj/portalLogin.do"};
    // Appends to a copy, so the shared opening stays intact for the next case.
    auto then = [&](std::vector<std::string> more) {
        std::vector<std::string> all = fetchAndLogin;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The record tells two failures apart. When the portal answered but the chain found no usable
    // form to go on with, the login records 1002; when an exchange was lost (C::nothing()), it
    // returns 1 without a record.
    const Case cases[] = {
        {"plain", confirm, redirect(base + "/zj/portalLoginRedirect.do?paramStr=t1"), loggedIn, 0,
         then({"POST /zj/portalSubmit.do", "POST /zj/portalLoginRedirect.do"}), std::nullopt},
        {"forced", force, redirect(base + "/zj/portalLoginRedirect.do?paramStr=t1"), loggedIn, 0,
         then({"POST /zj/portalForce.do", "POST /zj/portalSubmit.do", "POST /zj/portalLoginRedirect.do"}),
         std::nullopt},
        {"the confirmation answers the last page itself", confirm, loggedIn, C::nothing(), 0,
         then({"POST /zj/portalSubmit.do"}), std::nullopt},
        {"a relative logout form behind the redirect", confirm,
         redirect(base + "/zj/portalLoginRedirect.do?paramStr=t1"), loggedInRelative, 0,
         then({"POST /zj/portalSubmit.do", "POST /zj/portalLoginRedirect.do"}), std::nullopt},
        {"a logout form by its path on the confirmation's page", confirm, loggedInRooted, C::nothing(), 0,
         then({"POST /zj/portalSubmit.do"}), std::nullopt},
        // Refused: the chain never reaches a confirmation.
        {"refused", refused, C::nothing(), C::nothing(), 1, fetchAndLogin, "1002"},
        // A lost exchange is the hotspot's trouble, not the portal's: no record.
        {"login post lost", C::nothing(), C::nothing(), C::nothing(), 1, fetchAndLogin, std::nullopt},
        {"confirmation lost", confirm, C::nothing(), C::nothing(), 1, then({"POST /zj/portalSubmit.do"}),
         std::nullopt},
        {"no logout form at the end", confirm, redirect(base + "/zj/portalLoginRedirect.do?paramStr=t1"), refused, 1,
         then({"POST /zj/portalSubmit.do", "POST /zj/portalLoginRedirect.do"}), "1002"},
        // A logout form posting to a file is none.
        {"a logout form posting to a file", confirm, html(form("formLogout", "file:///etc/passwd", {{"paramStr", "t1"}})),
         C::nothing(), 1, then({"POST /zj/portalSubmit.do"}), "1002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The paths are compared as a whole list below, so requests left from the previous case
        // would fail this one.
        canned.clear();
        // Starts from an empty saved form, the value formAfter is given as the earlier state.
        session_keys::saveLogoutForm(platform::Json::object());
        canned.on("/zj/portal", {redirect(base + "/zj/login.jsp?paramStr=t1", "ZJHOP=t1; Path=/")});
        canned.on("/zj/login.jsp", {loginPage});
        canned.on("/zj/portalLogin.do", {c.loginReply});
        // Registered for every case, but only the forced one asks for it, as the expected paths
        // show.
        canned.on("/zj/portalForce.do", {confirm});
        canned.on("/zj/portalSubmit.do", {c.confirmReply});
        canned.on("/zj/portalLoginRedirect.do", {c.lastPage});

        const portal::CmccLoginResult r =
            portal::cmccLogin(portal::CmccEngine::Zhejiang, loginUrl, kUser, kPassword, canned.transport());
        EXPECT_EQ(r.code(), c.result);
        // A Zhejiang login reads no result of its own.
        EXPECT_FALSE(r.resultCode);
        EXPECT_FALSE(r.resultMsg);
        EXPECT_EQ(takeOpCode(), c.opCode);
        // Fatal, because the lines below index the first three requests. Every expected list has
        // at least those three, so a match makes the indexing valid.
        ASSERT_EQ(canned.paths(), c.paths);

        // The pages by a desktop browser, the redirect's cookie with the
        // page it leads to; the login post by the portal's client.
        EXPECT_EQ(canned.asked[0].userAgent, kDesktopAgent);
        // The Set-Cookie value is sent on as it came, with its Path attribute still attached.
        EXPECT_EQ(canned.asked[1].cookie, "ZJHOP=t1; Path=/");
        EXPECT_EQ(canned.asked[2].userAgent, "G3WLAN");
        EXPECT_EQ(canned.asked[2].field("userName"), kUser);
        EXPECT_EQ(canned.asked[2].field("userPwd"), kPassword);
        const platform::Json saved = formAfter(r, platform::Json::object());
        if (c.result == 0) {
            // The logout form, its address turned to the logout's, without
            // the password; a confirmation's redirect is posted on with its
            // header fields.
            EXPECT_EQ(saved.value("action", ""), base + "/zj/portalLogout.do?paramStr=t1");
            EXPECT_EQ(saved.value("logoutType", ""), "user");
            EXPECT_FALSE(saved.contains("userPwd"));
            // Cases whose confirmation answered with the last page itself end at portalSubmit.do,
            // and there is no redirect to check for them.
            if (canned.asked.back().path() == "/zj/portalLoginRedirect.do") {
                EXPECT_TRUE(canned.asked.back().field("Location").has_value());
            }
        } else {
            EXPECT_EQ(saved, platform::Json::object());
        }
    }
}

// A Zhejiang logout takes two steps: the saved form is posted, then the confirmation form found in
// the reply. The result depends on the second step being answered, and the record only on whether
// the portal replied without that form.
TEST_F(CmccVariantsCanned, ZhejiangLogout) {
    using C = CannedProbe;
    const std::string base = kZj;
    const C::Answer confirm = html(form("submitForm", base + "/zj/portalLogoutSubmit.do", {{"paramStr", "t1"}}));
    const C::Answer gone = html("<html><body><p>您已下线。</p></body></html>");
    struct Case {
        const char* what;
        bool saved;
        C::Answer reply;    // to the logout form's post
        C::Answer confirmed;  // to the confirmation's
        int result;
        // Counts the posts to the confirmation's address: 0 if the first step gave no form, 2 if
        // the confirmation was repeated.
        size_t confirmations;
        std::optional<std::string> opCode;
    };
    // A lost confirmation is repeated just like a redirected one, so both count 2. They differ in
    // the result: a redirect still counts as logged out and gives 0, while no answer at all gives
    // 1.
    const Case cases[] = {
        // A confirmation answered other than 200 is posted a second time.
        {"confirmation redirects", true, confirm, redirect(base + "/zj/logoutDone.jsp"), 0, 2, std::nullopt},
        {"confirmation answers", true, confirm, html("<p>下线成功。</p>"), 0, 1, std::nullopt},
        {"confirmation lost", true, confirm, C::nothing(), 1, 2, std::nullopt},
        // Gone from the portal: the logout reply has no confirmation form.
        {"no confirmation form", true, gone, C::nothing(), 1, 0, "1003"},
        {"logout post lost", true, C::nothing(), C::nothing(), 1, 0, std::nullopt},
        {"no saved form", false, confirm, C::nothing(), 1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        // An empty object stands for having no logout form; the logout must then fail without
        // sending anything.
        session_keys::saveLogoutForm(
            c.saved ? platform::Json{{"action", base + "/zj/portalLogout.do?paramStr=t1"},
                                     {"paramStr", "t1"},
                                     {"logoutType", "user"}}
                    : platform::Json::object());
        canned.on("/zj/portalLogout.do", {c.reply});
        canned.on("/zj/portalLogoutSubmit.do", {c.confirmed});

        // The logout is handed no form or address. It reads the form from the session store, which
        // is why that is filled first.
        EXPECT_EQ(portal::cmccLogout(portal::CmccEngine::Zhejiang, canned.transport()), c.result);
        EXPECT_EQ(takeOpCode(), c.opCode);
        // Fatal, so that the indexing below is reached only when a request exists. With no saved
        // form there must be none, and the case ends here.
        ASSERT_EQ(canned.asked.empty(), !c.saved);
        if (!c.saved) continue;
        EXPECT_EQ(canned.asked[0].field("logoutType"), "user");
        EXPECT_EQ(canned.asked[0].userAgent, kDesktopAgent);
        // The logout form's own post comes first, then the confirmations: a redirected
        // confirmation makes 1 + 2 = 3 requests.
        EXPECT_EQ(canned.asked.size(), 1 + c.confirmations);
        for (size_t i = 1; i < canned.asked.size(); ++i) {
            EXPECT_EQ(canned.asked[i].path(), "/zj/portalLogoutSubmit.do");
            // The field comes from the confirmation form in the reply, so this shows that the
            // reply's form is posted and not just its address visited.
            EXPECT_EQ(canned.asked[i].field("paramStr"), "t1");
        }
    }
}

// The Jiangxi engine serves two kinds of login page at one address, and the page received decides
// which login runs. The web login succeeds when its reply yields a usable logout address; the
// classic login takes its result from the code in the reply. Both fetch the page by GET and post
// once.
TEST_F(CmccVariantsCanned, JiangxiWebAndClassicLogins) {
    using C = CannedProbe;
    const std::string base = kJx;
    const std::string loginUrl = base + "/jx/portal?wlanacname=1037.0791.791.00&wlanuserip=10.2.3.6";
    // The web login's page as those portals write it, in capitals.
    const C::Answer webPage = html(
        "<HTML><BODY>\n<FORM NAME=\"loginform\" METHOD=\"post\" ACTION=\"" + base +
            "/jx/webLogin.do\">\n<INPUT TYPE=\"hidden\" NAME=\"wlanacname\" VALUE=\"1037.0791.791.00\">\n"
            "<INPUT TYPE=\"text\" NAME=\"bpssUSERNAME\" VALUE=\"\">\n<INPUT TYPE=\"password\" NAME=\"bpssBUSPWD\" "
            "VALUE=\"\">\n<INPUT TYPE=\"checkbox\" NAME=\"isSaveAuthInfo\" VALUE=\"1\">\n</FORM>\n</BODY></HTML>\n",
        {{"Set-Cookie", "JXSESSION=c1; Path=/"}});
    // This form has the same name as the web login's; the action and the field names are what
    // differ.
    const C::Answer classicPage = html(
        form("loginform", base + "/jx/login.do", {{"wlanacname", "1037.0791.791.00"}, {"USER", ""}, {"PWD", ""}}),
        {{"Set-Cookie", "JXSESSION=c1; Path=/"}});
    const std::string webLogout = base + "/jx/logout.do?sessionid=w1";
    // A recognisable earlier form: its address matches no other in the table, so the check
    // afterwards can tell a replaced form from one left alone.
    const platform::Json kept = {{"action", "http://192.0.2.105/kept"}, {"sessionid", "k0"}};
    struct Case {
        const char* what;
        C::Answer page;
        C::Answer reply;  // to the login post
        int result;
        std::string code;  // the result's and the getter's
        std::string path;
        int netType;
        std::string userField, passwordField;
        std::string savedAction;  // the logout form kept afterwards
        std::optional<std::string> opCode;
    };
    // The two logins report failure differently. A refused classic login passes on the portal's
    // own code, so "1" is both the result code and the record. A web login has no code to read:
    // without a usable link it leaves the code empty and records 1002.
    const Case cases[] = {
        {"web login", webPage, html(sim::PortalPages::jxWebLoginReply(webLogout)), 0, "0", "/jx/webLogin.do", 3,
         "bpssUSERNAME", "bpssBUSPWD", webLogout, std::nullopt},
        // A link relative to the success page resolves against the post's
        // address; a script may be the page's only word on the address.
        {"web login, a relative logout link", webPage,
         html(sim::PortalPages::jxWebLoginReply("logout.do?sessionid=w1")), 0, "0", "/jx/webLogin.do", 3,
         "bpssUSERNAME", "bpssBUSPWD", webLogout, std::nullopt},
        // A script's quoted text is often a fragment of the address it builds:
        // the link names it whole.
        {"web login, a link beside a script that builds the address", webPage,
         html("<html><body><a class=\"btn\" href=\"" + webLogout +
              "\">下线</a>\n<script>\nvar sid = \"w1\";\nfunction bye() { location.href = \"logout.do?sessionid=\" + "
              "sid; }\n</script></body></html>"),
         0, "0", "/jx/webLogin.do", 3, "bpssUSERNAME", "bpssBUSPWD", webLogout, std::nullopt},
        {"web login, the address in a script only", webPage,
         html("<html><body><script>var logoutUrl = \"" + webLogout + "\";</script></body></html>"), 0, "0",
         "/jx/webLogin.do", 3, "bpssUSERNAME", "bpssBUSPWD", webLogout, std::nullopt},
        // Only the status comment's own field is package information here.
        {"classic login", classicPage,
         html(sim::PortalPages::cmccLoginReply("0", "登录成功，剩余时长60分钟", "", base + "/jx/classicLogout.do")), 0,
         "0", "/jx/login.do", 4, "USER", "PWD", base + "/jx/classicLogout.do", std::nullopt},
        // A refused classic login keeps the last logout form.
        {"classic refused", classicPage, html(sim::PortalPages::cmccLoginReply("1", "用户名或密码错误", "", "")), 1,
         "1", "/jx/login.do", 4, "USER", "PWD", "http://192.0.2.105/kept", "1"},
        {"web login without a logout link", webPage, html("<html><body><p>认证失败，请重新登录。</p></body></html>"),
         1, "", "/jx/webLogin.do", 3, "bpssUSERNAME", "bpssBUSPWD", "http://192.0.2.105/kept", "1002"},
        {"web login, its logout link a file", webPage, html(sim::PortalPages::jxWebLoginReply("file:///etc/logout.do")),
         1, "", "/jx/webLogin.do", 3, "bpssUSERNAME", "bpssBUSPWD", "http://192.0.2.105/kept", "1002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        // Seeded anew for each case, since formAfter expects the store to hold exactly this form
        // when the engine returns.
        session_keys::saveLogoutForm(kept);
        canned.on("/jx/portal", {c.page});
        canned.on(c.path, {c.reply});

        const portal::CmccLoginResult r =
            portal::cmccLogin(portal::CmccEngine::Jiangxi, loginUrl, kUser, kPassword, canned.transport());
        EXPECT_EQ(r.code(), c.result);
        // The optional must hold a value even where the expected code is "", unlike a Zhejiang
        // login, which leaves it unset.
        EXPECT_EQ(r.resultCode, c.code);
        EXPECT_EQ(r.packageInfo, "");
        EXPECT_EQ(r.wlanHost, "192.0.2.105");
        const platform::Json after = formAfter(r, kept);
        EXPECT_EQ(after.value("action", ""), c.savedAction);
        // In the successful cases this shows that the password was not carried over into the new
        // logout form.
        EXPECT_FALSE(after.contains(c.passwordField));
        EXPECT_EQ(takeOpCode(), c.opCode);
        // The location is expected after refused logins too, so it does not depend on the outcome.
        EXPECT_EQ(QNSettingData::getUserLoactionByAcName(), "jx");
        EXPECT_EQ(QNSettingData::getUserCity(), "南昌市");

        // Fatal, because the second request is used below. It also rules out a repeated post after
        // a refusal.
        ASSERT_EQ(canned.paths(), (std::vector<std::string>{"GET /jx/portal", "POST " + c.path}));
        EXPECT_EQ(canned.asked[0].userAgent, kDesktopAgent);
        const CannedExchanges::Exchange& post = canned.asked[1];
        EXPECT_EQ(post.netType, c.netType);
        EXPECT_EQ(post.cookie, "JXSESSION=c1; Path=/");
        EXPECT_EQ(post.field(c.userField), kUser);
        EXPECT_EQ(post.field(c.passwordField), kPassword);
        EXPECT_EQ(post.field("wlanacname"), "1037.0791.791.00");
        EXPECT_EQ(post.field("isSaveAuthInfo"), std::nullopt);
    }
}

// After a web login the saved form is only an address, and the logout visits it by GET. An answer
// with a body gives 0, while an empty one gives 1 with the record 1003.
TEST_F(CmccVariantsCanned, JiangxiWebLogout) {
    using C = CannedProbe;
    const std::string link = std::string(kJx) + "/jx/logout.do?sessionid=w1";
    struct Case {
        const char* what;
        C::Answer reply;
        int result;
        std::optional<std::string> opCode;
    };
    const Case cases[] = {
        {"answered", html("<p>您已成功下线。</p>"), 0, std::nullopt},
        {"empty answer", html(""), 1, "1003"},
        // A lost exchange is the hotspot's trouble, not the portal's: no record.
        {"lost", C::nothing(), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        session_keys::saveLogoutForm(platform::Json{{"action", link}});
        // Registered under the whole address with its query, not by path as elsewhere in these
        // tests.
        canned.on(link, {c.reply});
        EXPECT_EQ(portal::cmccLogout(portal::CmccEngine::Jiangxi, canned.transport()), c.result);
        EXPECT_EQ(takeOpCode(), c.opCode);
        // Holds for the lost exchange as well: this logout is not tried again, unlike a Zhejiang
        // confirmation.
        ASSERT_EQ(canned.asked.size(), 1u);
        EXPECT_EQ(canned.asked[0].method, "GET");
        EXPECT_EQ(canned.asked[0].url, link);
        EXPECT_EQ(canned.asked[0].userAgent, kDesktopAgent);
    }
}

// Runs each kind of login with logging on, then searches the written log. The log must show the
// form contents with masked passwords, and neither the password nor a session cookie may appear in
// it.
TEST_F(CmccVariantsCanned, NoPasswordReachesTheLog) {
    // The part before the & is what the log is searched for. It reads the same whether the
    // password was written plain or with the & encoded as %26, so both would be caught.
    const std::string password = "Zq9-secret&pw";
    QNSettingData::saveLogOpenFlag(true);
    // The generic portal, a Zhejiang chain and both Jiangxi logins, each
    // logged in.
    canned.on("/portal", {html(sim::PortalPages::cmccLoginPage("http://192.0.2.101/login",
                                                                                 "1037.0571.571.00"),
                                                 {{"Set-Cookie", "JSESSIONID=s1"}})});
    canned.on("/login",
              {html(sim::PortalPages::cmccLoginReply("0", "登录成功", "", "http://192.0.2.101/logout"))});
    // Here the portal address answers with the login page at once, without the redirect used in
    // the chain test.
    canned.on("/zj/portal",
              {html(sim::PortalPages::zjPortalPage(std::string(kZj) + "/zj/portalLogin.do",
                                                   std::string(kZj) + "/zj/portalSubmit.do",
                                                   std::string(kZj) + "/zj/portalLoginRedirect.do"),
                    {{"Set-Cookie", "JSESSIONID=s2"}})});
    canned.on("/zj/portalLogin.do", {html(form("submitForm", std::string(kZj) + "/zj/portalSubmit.do", {{"p", "1"}}))});
    // The password also comes back inside the portal's page, so logging a received form is covered
    // as well as logging a posted one.
    canned.on("/zj/portalSubmit.do",
              {html(form("formLogout", std::string(kZj) + "/zj/portalLoginRedirect.do", {{"userPwd", password}}))});
    // Two answers for one path, used in turn: the first Jiangxi login gets the classic page and
    // the second the web page. This is why the same address stands twice in the list below.
    canned.on("/jx/portal",
              {html(form("loginform", std::string(kJx) + "/jx/login.do", {{"USER", ""}, {"PWD", ""}}),
                    {{"Set-Cookie", "JSESSIONID=s3"}}),
               html("<FORM NAME=\"loginform\" ACTION=\"" + std::string(kJx) +
                        "/jx/webLogin.do\"><INPUT NAME=\"bpssUSERNAME\" VALUE=\"\"><INPUT NAME=\"bpssBUSPWD\" "
                        "VALUE=\"\"></FORM>",
                    {{"Set-Cookie", "JSESSIONID=s4"}})});
    canned.on("/jx/login.do", {html(sim::PortalPages::cmccLoginReply("0", "登录成功", "", std::string(kJx) + "/out"))});
    canned.on("/jx/webLogin.do", {html(sim::PortalPages::jxWebLoginReply(std::string(kJx) + "/jx/logout.do?s=1"))});

    const std::pair<portal::CmccEngine, std::string> logins[] = {
        {portal::CmccEngine::Generic, "http://192.0.2.101/portal?wlanacname=1037.0571.571.00"},
        {portal::CmccEngine::Zhejiang, std::string(kZj) + "/zj/portal?wlanacname=1037.0571.571.00"},
        {portal::CmccEngine::Jiangxi, std::string(kJx) + "/jx/portal?wlanacname=1037.0791.791.00"},
        {portal::CmccEngine::Jiangxi, std::string(kJx) + "/jx/portal?wlanacname=1037.0791.791.00"},
    };
    for (const auto& [engine, url] : logins) {
        // Each login has to succeed, because one that stopped early would write less and the
        // searches for absent text would prove little.
        EXPECT_EQ(portal::cmccLogin(engine, url, kUser, password, canned.transport()).code(), 0) << url;
    }

    const std::string log = writtenLog();
    // These three searches show that the forms really were logged; with an empty log the two
    // absence checks below would pass by themselves.
    EXPECT_NE(log.find("[QNCMCCZJProtocol][loginByDic]检查logoutFormField内容"), std::string::npos);
    EXPECT_NE(log.find("[bpssBUSPWD=XXX"), std::string::npos);
    // The opening bracket matters: without it, the text would also be found inside the masked
    // bpssBUSPWD entry.
    EXPECT_NE(log.find("[PWD=XXX"), std::string::npos);
    EXPECT_EQ(log.find("Zq9-secret"), std::string::npos);
    // The canned session values run from s1 to s4, so this one prefix covers all four logins.
    EXPECT_EQ(log.find("JSESSIONID=s"), std::string::npos);
}
