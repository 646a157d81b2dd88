// The own-brand engine's probe, login and logout decisions over canned
// replies; its journey through the simulated portal is in
// PortalJourneysTest.cpp.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/UserDefaults.h"
#include "portal/PortalTransport.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/SessionKeys.h"
#include "tests/portal/CannedExchanges.h"
#include "tests/portal/CannedProbe.h"

namespace {

using platform::Json;
using platform::localized;

// The own portal's decisions over canned replies, on the hotspot
// "QuorelWiFi". Its address is the configured one.
class QuorelWiFiCanned : public CoreTest {
protected:
    // The page and the post target share one host. An address on another host, as in the foreign
    // host case further down, is refused before a request goes out.
    static constexpr const char* kPage = "http://172.30.1.1/portal/index";
    static constexpr const char* kAuth = "http://172.30.1.1/portal/auth";

    void SetUp() override {
        CoreTest::SetUp();
        onWifi("QuorelWiFi");
    }

    // The content type is added after the caller's own headers. The list is taken by value so that
    // it can be extended and then moved into the reply.
    static CannedProbe::Answer html(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
        more.emplace_back("Content-Type", "text/html; charset=utf-8");
        return CannedProbe::reply(200, std::move(more), body);
    }
    // A page with two filled hidden fields and two empty inputs. A login has to send back the
    // hidden values and put its credentials into the empty ones. The headers let a test attach a
    // cookie to the page.
    static CannedProbe::Answer loginPage(std::vector<std::pair<std::string, std::string>> headers = {}) {
        return html(std::string("<html><body><form name=\"loginform\" method=\"post\" action=\"") + kAuth +
                        "\"><input type=\"hidden\" name=\"nasip\" value=\"172.30.1.1\">"
                        "<input type=\"hidden\" name=\"userip\" value=\"10.0.0.2\">"
                        "<input type=\"text\" name=\"username\" value=\"\">"
                        "<input type=\"password\" name=\"password\" value=\"\"></form></body></html>",
                    std::move(headers));
    }
    // The result travels in an HTML comment whose fields are split by bars. The code is the third
    // field and the message the fourth, so code 0 gives quorelWiFi|auth|0|message.
    static CannedProbe::Answer portalAnswer(const std::string& code, const std::string& message) {
        return html("<html><body><!--quorelWiFi|auth|" + code + "|" + message + "--></body></html>");
    }

    static std::optional<std::string> takeOpCode() { return takeFailureCode("QuorelWiFi"); }

    // Each test gets a new fixture and so its own exchanges. Tests that play several logins in a
    // row call clear() between them, so that the requests of one are not counted for the next.
    CannedExchanges canned;
};

}  // namespace

// The reader is called directly, without a transport. It returns one flat object that holds the
// form's action beside its fields, the shape that loginByDicCookie() takes further down.
TEST_F(QuorelWiFiCanned, FormReader) {
    // Replacements are added even where the form has no such input: the form with capital tags
    // holds only k, yet the result has username and password too.
    const Json replacements = {{"username", "u"}, {"password", "p"}};
    struct Case {
        const char* what;
        std::string page;
        const char* key;
        Json expected;
    };
    // In the first form x has the literal value null and y has no value, and both are read as
    // empty text. The submit button has no name and is left out, and username changes from old to
    // u. A form without an action gives an empty object, not the replacements alone, just as a
    // page without a form does.
    const Case cases[] = {
        {"named inputs, nested ones too, replacements over them",
         R"(<form action="/a"><input name="x" value="null"><input name="y"><input type="submit" value="Go">)"
         R"(<input name="username" value="old"><div><input name="nested" value="1"></div></form>)",
         "//form[1]",
         {{"action", "/a"}, {"x", ""}, {"y", ""}, {"nested", "1"}, {"username", "u"}, {"password", "p"}}},
        {"capital tags, chosen by name",
         R"(<FORM name="other" action="/o"></FORM><FORM NAME="loginform" ACTION="/l"><INPUT NAME="k" VALUE="v"></FORM>)",
         "//form[@name='loginform']",
         {{"action", "/l"}, {"k", "v"}, {"username", "u"}, {"password", "p"}}},
        {"no action", R"(<form name="loginform"><input name="k" value="v"></form>)", "//form[1]", Json::object()},
        {"no form", "<html><body>hello</body></html>", "//form[1]", Json::object()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QNQuorelWiFiProtocol::parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(
                      c.page, c.key, replacements, "UTF-8", false),
                  c.expected)
            << c.what;
    }
    // GBK is widened to GB18030, which contains it, so GBK text still decodes the same.
    EXPECT_EQ(QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(std::string("text/html; charset=GBK"), ""),
              "GB18030");
    EXPECT_EQ(QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(std::string("text/html; charset=UTF-8"), ""),
              "UTF-8");
    // With no header at all the reader settles on UTF-8.
    EXPECT_EQ(QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(std::nullopt, ""), "UTF-8");
}

// The cookie belongs to one engine object and one login. Two engines log in one after the other
// here, to show that neither reads the other's cookie.
TEST_F(QuorelWiFiCanned, DirectPageCookieGoesWithItsOwnLoginsPost) {
    const std::string pageCookie = "QPORTAL=page1; Path=/";
    canned.on(kPage, {loginPage({{"Set-Cookie", pageCookie}})});
    canned.on(kAuth, {portalAnswer("0", "登录成功")});
    QNQuorelWiFiProtocol first;
    EXPECT_EQ(first.loginByFormUsernamePassword(kPage, "4711-5001", "tok", canned.transport())["result_code"], "0");
    // The cookie is kept whole, with its Path attribute, and the post then sends that same text.
    EXPECT_EQ(first.cookieForTests(), pageCookie);
    ASSERT_EQ(canned.paths(), (std::vector<std::string>{"GET /portal/index", "POST /portal/auth"}));
    EXPECT_EQ(canned.asked[1].cookie, pageCookie);

    // The next login, its page one hop away: the hop's cookie goes with the
    // page's fetch, and the post carries no cookie of the earlier login.
    canned.clear();
    // The Location is a path alone, so it has to be resolved against the address of the page that
    // sent it before it can be fetched.
    canned.on(kPage, {CannedProbe::reply(302, {{"Location", "/portal/page?nasip=172.30.1.1"},
                                               {"Set-Cookie", "QPORTAL=hop2; Path=/"}})});
    // This page sets no cookie, unlike the first login's page. That is why the post below must
    // carry none.
    canned.on("/portal/page", {loginPage()});
    canned.on(kAuth, {portalAnswer("0", "登录成功")});
    QNQuorelWiFiProtocol second;
    EXPECT_EQ(second.loginByFormUsernamePassword(kPage, "4711-5001", "tok", canned.transport())["result_code"], "0");
    ASSERT_EQ(canned.paths(),
              (std::vector<std::string>{"GET /portal/index", "GET /portal/page", "POST /portal/auth"}));
    EXPECT_EQ(canned.asked[1].cookie, "QPORTAL=hop2; Path=/");
    // The hop's cookie is used for the page's fetch and then dropped: only a cookie set by the
    // login page itself reaches the post.
    EXPECT_EQ(canned.asked[2].cookie, std::nullopt);
    EXPECT_EQ(second.cookieForTests(), std::nullopt);
    // The second login leaves the first engine's cookie as it was, which would fail if the cookie
    // were shared between engines.
    EXPECT_EQ(first.cookieForTests(), pageCookie);
}

// Each way a login can fail is checked for three things: the code and message returned, the
// failure record, and whether a request was made at all.
TEST_F(QuorelWiFiCanned, FailuresGiveTheirCodeMessageAndRecord) {
    using C = CannedProbe;
    struct Case {
        const char* what;
        std::string url;
        std::optional<C::Answer> page;  // nothing: the page is not fetched
        C::Answer post;
        Json expected;
        std::optional<std::string> opCode;  // of the failure record
    };
    const std::string own = kPage;
    // The returned code tells how far the login came. It is -1 when no page was received, whether
    // the address was refused or the fetch was lost, and 1 once a page has arrived, even an empty
    // one. The record has its own codes: a foreign host returns -1 but is recorded as -2.
    const Case cases[] = {
        {"refused", own, loginPage(), portalAnswer("1", "用户名或密码错误"),
         {{"result_code", "1"}, {"result_msg", "用户名或密码错误"}}, "1"},
        {"foreign host", "http://10.9.8.7/portal/index", std::nullopt, C::nothing(),
         {{"result_code", "-1"}, {"result_msg", ""}}, "-2"},
        {"page text as address", "<html><body>portal</body></html>", std::nullopt, C::nothing(),
         {{"result_code", "-1"}, {"result_msg", ""}}, "-2"},
        {"scheme not in lower case", "HTTP://172.30.1.1/portal/index", std::nullopt, C::nothing(),
         {{"result_code", "-1"}, {"result_msg", localized("QNNetDetectUrlFormatError")}}, "1002"},
        // A lost exchange is the hotspot's trouble, not the portal's: no record.
        {"page dropped", own, C::nothing(), C::nothing(),
         {{"result_code", "-1"}, {"result_msg", localized("QNGetOnlineNetError")}}, std::nullopt},
        {"empty page", own, html(""), C::nothing(),
         {{"result_code", "1"}, {"result_msg", localized("QNGetOnlineContentIsEmpty")}}, "1002"},
        {"no form", own, html("<html>hi</html>"), C::nothing(),
         {{"result_code", "1"}, {"result_msg", localized("QNGetOnlineFormParseError")}}, "1002"},
        {"post dropped", own, loginPage(), C::nothing(),
         {{"result_code", "1"}, {"result_msg", localized("QNGetOnlineNetError")}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        // An unset page differs from a dropped one. Unset means that the address must be refused
        // before any fetch, while dropped means that the fetch is made and gets no reply.
        if (c.page) canned.on(c.url, {*c.page});
        canned.on(kAuth, {c.post});
        EXPECT_EQ(QNQuorelWiFiProtocol().loginByFormUsernamePassword(c.url, "4711-5001", "tok", canned.transport()),
                  c.expected);
        // A failed login must leave no logout address behind.
        EXPECT_FALSE(QNSettingData::getLogoutUrl());
        // A refused address must cause no request, and an accepted one must cause at least the
        // page's fetch.
        EXPECT_EQ(canned.asked.empty(), !c.page);
        EXPECT_EQ(takeOpCode(), c.opCode);
    }
    // The post carries the form's fields with the credentials, by the
    // portal's own client.
    canned.clear();
    canned.on(kPage, {loginPage()});
    // The password holds an ampersand, a plus and a space on purpose. In a form body a bare
    // ampersand would end the field and a bare plus would be read as a space, so the value
    // survives only if it is encoded.
    QNQuorelWiFiProtocol().loginByFormUsernamePassword(kPage, "4711-5001", "tok&en+1 ok", canned.transport());
    // This check stops the test on a wrong count, because the lines below index both requests.
    ASSERT_EQ(canned.asked.size(), 2u);
    EXPECT_EQ(canned.asked[0].userAgent, "G3WLAN");
    const CannedExchanges::Exchange& post = canned.asked[1];
    EXPECT_EQ(post.url, kAuth);
    EXPECT_EQ(post.userAgent, "G3WLAN");
    EXPECT_EQ(post.field("nasip"), "172.30.1.1");
    EXPECT_EQ(post.field("username"), "4711-5001");
    EXPECT_EQ(post.field("password"), "tok&en+1 ok");
}

// The reply to the post is read for two separate things: the result comment decides success, and a
// refresh tag supplies the logout address. A success without a usable address is still a success.
TEST_F(QuorelWiFiCanned, ResultCommentAndLogoutAddress) {
    // The word login occurs three times in this address, in the directory, the file name and the
    // query, so a replacement that stopped after the first would be noticed.
    const std::string refresh =
        "<meta http-equiv=\"refresh\" content=\"2; url=http://h/portal/login/login.do?to=login\"/>";
    struct Case {
        const char* what;
        std::string page;
        Json expected;
        std::optional<std::string> logoutUrl;
        std::optional<std::string> opCode;
    };
    // On success the portal's own message is replaced by the localized one, and a fifth field is
    // ignored. Only lower-case login is rewritten, so an address with Login stays as it is. Two
    // refresh tags give no address, even when they are identical. A refusal with code 7 returns 1
    // to the caller, while the record keeps the 7.
    const Case cases[] = {
        {"every login becomes logout",
         refresh + "\n<!--quorelWiFi|auth|0|ok|extra-->",
         {{"result_code", "0"}, {"result_msg", localized("QNGetOnlineSuccess")}},
         "http://h/portal/logout/logout.do?to=logout",
         std::nullopt},
        {"brand word in capitals, Login kept",
         "<meta http-equiv=\"refresh\" content=\"0;url=http://h/Login?x=1\"/>\n<!--  QUORELWIFI|a|0|ok -->",
         {{"result_code", "0"}, {"result_msg", localized("QNGetOnlineSuccess")}},
         "http://h/Login?x=1",
         std::nullopt},
        {"success without a refresh",
         "<!--quorelWiFi|auth|0|ok-->",
         {{"result_code", "0"}, {"result_msg", localized("QNGetOnlineSuccess")}},
         std::nullopt,
         std::nullopt},
        {"two refresh tags",
         refresh + "\n" + refresh + "\n<!--quorelWiFi|auth|0|ok-->",
         {{"result_code", "0"}, {"result_msg", localized("QNGetOnlineSuccess")}},
         std::nullopt,
         std::nullopt},
        // The refresh target is read on the page it is on, the reply to the post.
        {"relative refresh",
         "<meta http-equiv=\"refresh\" content=\"2; url=/portal/login/online?s=1\"/>\n<!--quorelWiFi|auth|0|ok-->",
         {{"result_code", "0"}, {"result_msg", localized("QNGetOnlineSuccess")}},
         "http://172.30.1.1/portal/logout/online?s=1",
         std::nullopt},
        {"refresh to a file",
         "<meta http-equiv=\"refresh\" content=\"2; url= file:///portal/login\"/>\n<!--quorelWiFi|auth|0|ok-->",
         {{"result_code", "0"}, {"result_msg", localized("QNGetOnlineSuccess")}},
         std::nullopt,
         std::nullopt},
        // Three fields: no code to record.
        {"three fields", refresh + "\n<!--quorelWiFi|auth|0-->", {{"result_code", "1"}}, std::nullopt, std::nullopt},
        {"refused", "<!--quorelWiFi|auth|7|已欠费-->", {{"result_code", "1"}, {"result_msg", "已欠费"}}, std::nullopt,
         "7"},
    };
    // The action is the address to post to and stands in the same object as the fields, so no page
    // has to be fetched first.
    const Json form = {{"action", kAuth}, {"username", "4711-5001"}, {"password", "tok"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        // Cleared before each case, so that the check after the login can only see an address
        // written by that login.
        session_keys::saveLogoutUrl(std::nullopt);
        canned.on(kAuth, {html(c.page)});
        // The engine is named here, not a temporary, because the logout address is read from it
        // after the login returns.
        QNQuorelWiFiProtocol engine;
        EXPECT_EQ(engine.loginByDicCookie(form, std::nullopt, canned.transport()), c.expected);
        // The address goes with the attempt, for the session to keep with
        // the acceptance; the engine writes none.
        EXPECT_FALSE(QNSettingData::getLogoutUrl());
        // Two levels can be empty: the attempt may have no logout at all, or one without a value.
        // Both count as no address in the comparison.
        const std::optional<QNCarrierSession::PortalLogout>& logout = engine.getLogout();
        EXPECT_EQ(logout && logout->value() ? std::optional<std::string>(logout->value()->get<std::string>()) : std::nullopt,
                  c.logoutUrl);
        std::optional<Json> record = stored("log_error_code");
        if (record) {
            // The recorded host is that of the form's action. The refresh target's host, h in
            // several cases, must not appear here.
            EXPECT_EQ((*record)["wlanHost"], "172.30.1.1");
        }
        EXPECT_EQ(takeOpCode(), c.opCode);
    }
}

// Logout is a static call that works from the saved address alone, so no engine from the login has
// to be alive.
TEST_F(QuorelWiFiCanned, LogoutRetriesOnceAndFailsWhenThePortalIsUnreachable) {
    using C = CannedProbe;
    const std::string url = "http://172.30.1.1/portal/logout/online?session=q9";
    struct Case {
        const char* what;
        C::Answer answer;
        bool saved;
        int result;
        size_t requests;
    };
    // A 200 or a redirect that names its target counts as logged out. Only the 500 is asked again,
    // once, which makes two requests. A dropped exchange and a redirect without a target fail at
    // the first try, and without a saved address nothing is sent.
    const Case cases[] = {
        {"answered", html("<html><body>您已下线</body></html>"), true, 0, 1},
        {"500 twice", C::reply(500, {}, "busy"), true, -1, 2},
        {"302 with a Location", C::reply(302, {{"Location", "http://h/bye"}}), true, 0, 1},
        {"302 without a Location", C::reply(302), true, -1, 1},
        {"dropped", C::nothing(), true, -1, 1},
        {"no logout address", html(""), false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        canned.on(url, {c.answer});
        session_keys::saveLogoutUrl(c.saved ? std::optional<std::string>(url) : std::nullopt);
        EXPECT_EQ(QNQuorelWiFiProtocol::loginOut(canned.transport()), c.result);
        EXPECT_EQ(canned.asked.size(), c.requests);
        for (const CannedExchanges::Exchange& e : canned.asked) EXPECT_EQ(e.url, url);
    }
}

// The probe's answer is one string with several meanings: 0 for an open network, 1 for no usable
// answer, and otherwise the portal's address or the text of its page. Such page text is what the
// login refuses in the case of page text as address.
TEST_F(QuorelWiFiCanned, ProbeByWhatTheSitesAnswer) {
    using C = CannedProbe;
    const std::string page = "<html><body>QuorelWiFi portal</body></html>";
    const C::Answer pageAnswer = C::reply(200, {{"Content-Type", "text/html"}}, page);
    const C::Answer notFound = C::reply(404, {}, "no");
    struct Case {
        const char* what;
        C::Answer http;
        C::Answer socket;
        std::string expected;
        bool socketUsed;
    };
    // HTTP is asked first, and the socket only when HTTP brings a 404 or nothing. A redirect, a
    // page or the icon settles the matter at once. When the socket then gets a redirect, its
    // target is returned just as it would be over HTTP.
    const Case cases[] = {
        {"held by the portal", C::reply(302, {{"Location", kPage}}), C::nothing(), kPage, false},
        {"portal answers with its page", pageAnswer, C::nothing(), page, false},
        {"portal answers 404", notFound, notFound, "1", true},
        {"let through", C::icon(), C::nothing(), "0", false},
        {"HTTP dropped, socket redirect", C::nothing(), C::reply(302, {{"Location", kPage}}), kPage, true},
        {"no network", C::nothing(), C::nothing(), "1", true},
    };
    const std::vector<std::string> site = {QNHTTPUtil::publicSiteIconUrl()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.probe.answer(c.http, c.socket);
        EXPECT_EQ(QNQuorelWiFiProtocol::isNetworkAuthentication(canned.probe.transport()), c.expected);
        // The whole list is compared, so a second HTTP request for the same address would fail the
        // case as well.
        EXPECT_EQ(canned.probe.httpAsked, site);
        EXPECT_EQ(canned.probe.socketAsked, c.socketUsed ? site : std::vector<std::string>{});
    }
}
