// The China Telecom engine's probe and login decisions over canned replies;
// its journeys through the simulated portal are in PortalJourneysTest.cpp.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/services/Analytics.h"
#include "platform/store/UserDefaults.h"
#include "portal/PortalTransport.h"
#include "portal/QNChinaNetProtocol.h"
#include "sim/PortalPages.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/SessionKeys.h"
#include "tests/portal/CannedExchanges.h"
#include "tests/portal/CannedProbe.h"

namespace {

using platform::Json;

// Serves both as the target a reply points to and as the result expected, so the probe must hand
// the address back unchanged, query included.
constexpr const char* kListedPortal = "https://wlan.chinanet-portal.example.cn/WlanPortalPap/index.jsp?wlanuserip=1";
// Expected when the site is answered by a plain page that names no portal. Nothing in that reply
// contains this address, so the engine has to supply it whole.
constexpr const char* kDefaultPage = "https://wlan.chinanet-portal.example.cn/WlanPortalPap/index.jsp?basetype=2";
// Its host is not on the whitelist. The query says ssid=ChinaNet in every case that uses it, so
// the different results come from the hotspot the device is on, not from this text.
constexpr const char* kUnlisted = "http://10.10.10.10/portal?ssid=ChinaNet";

// Holds the state for the probe and whitelist tests. Province and hotspot are left to each case,
// because the probe's site and its verdict depend on them.
class ChinaNetProbe : public CoreTest {
protected:
    // transport() captures this object by pointer, so the object has to outlive the probe call
    // that uses the transport.
    CannedProbe probe;
};

// The logins' decisions over canned replies, on the hotspot "ChinaNet" in 江苏.
class ChinaNetCanned : public CoreTest {
protected:
    // The two hosts are kept apart on purpose: the login page comes from kPortalHost, while a
    // LoginURL that is only a query, such as "?x=1", is expected to be posted to https on
    // kWisprHost as "/login?x=1".
    static constexpr const char* kPortalHost = "wlan.chinanet-portal.example.cn";
    static constexpr const char* kWisprHost = "wispr.chinanet-portal.example.cn";

    // The hotspot, province and city set here come back in the failure record and the analytics
    // event, so changing them changes what the fake portal test must expect. The frame test
    // replaces the province.
    void SetUp() override {
        CoreTest::SetUp();
        onWifi("ChinaNet");
        QNSettingData::setUserProvince(std::string("江苏"));
        QNSettingData::setUserCity(std::string("南京"));
    }

    // The loops do not reset the failure record themselves, so each round has to call this;
    // otherwise a code left by one case could be read as the next one's.
    static std::optional<std::string> takeOpCode(std::string* host = nullptr) {
        return takeFailureCode("ChinaNet", host);
    }

    // The holder's logout address, which the attempt's result carries for
    // the session to keep with the login's outcome; the engine writes none
    // to the settings.
    static std::optional<std::string> logoutUrl(const portal::ChinaNetLoginResult& r) {
        // Three places are compared: the holder, the settings and the attempt's result. The
        // settings must stay empty, which is why the loops clear them before each login.
        std::optional<std::string> held = QNLoginInstance::getUserInfo()->logoutUrl();
        EXPECT_FALSE(QNSettingData::getLogoutUrl()) << "written by the engine";
        std::optional<std::string> carried;
        // Two levels can be empty: the result may carry no logout at all, or one without a value.
        // Both count as no address here, and so match an empty holder.
        if (r.logout && r.logout->value()) carried = r.logout->value()->get<std::string>();
        EXPECT_EQ(carried, held);
        return held;
    }

    // Differs from html() in the declared type, so a case can show whether a WISPr reply is found
    // in an XML document or inside a page.
    static CannedProbe::Answer xml(const std::string& body) {
        return CannedProbe::reply(200, {{"Content-Type", "text/xml"}}, body);
    }
    static CannedProbe::Answer html(const std::string& body) {
        return CannedProbe::reply(200, {{"Content-Type", "text/html; charset=utf-8"}}, body);
    }

    // Shared by the rounds of a test's loop, which must call clear() first: the checks read
    // asked[0] and asked[1] as this round's page and post.
    CannedExchanges canned;
};

}  // namespace

// The probe answers with one string. The cases give "0" for the icon, "1" when nothing answers,
// "2" when neither fetch yields an icon or a portal, and "3" for an address off the list while on
// "ChinaNet". Otherwise the string is the portal's address itself.
TEST_F(ChinaNetProbe, OutcomesByWhatTheSitesAnswer) {
    using C = CannedProbe;
    // An image type with a failing status: the type alone must not pass for being online.
    const auto icon404 = C::reply(404, {{"Content-Type", "image/x-icon"}}, "ICO");
    const auto page = C::reply(200, {{"Content-Type", "text/html"}}, "<html><body>请登录</body></html>");
    // The target sits in the page's markup under status 200, whereas redirect() below puts it in
    // the Location header of a 302. The probe has to find it in both.
    auto refresh = [](const std::string& target) {
        return C::reply(200, {{"Content-Type", "text/html"}}, sim::PortalPages::metaRefreshPage(target));
    };
    auto redirect = [](const std::string& target) { return C::reply(302, {{"Location", target}}); };
    struct Case {
        const char* what;
        const char* province;
        const char* ssid;
        C::Answer http;
        C::Answer socket;
        std::string expected;
        bool socketUsed;
    };
    // The socket is asked when the HTTP reply settles nothing: a 404, no answer, or an address
    // refused on "ChinaNet". An icon, a listed address or a bare page ends the probe at once. In
    // "HTTP dropped, socket redirect" the socket's address becomes the result.
    const Case cases[] = {
        {"icon", "江苏", "ChinaNet", C::icon(), C::nothing(), "0", false},
        {"icon with 404, socket icon", "江苏", "ChinaNet", icon404, C::icon(), "0", true},
        {"icon with 404 both ways", "江苏", "ChinaNet", icon404, icon404, "2", true},
        {"bare page: the default portal page", "江苏", "ChinaNet", page, C::nothing(), kDefaultPage, false},
        {"refresh to a listed portal", "江苏", "ChinaNet", refresh(kListedPortal), C::nothing(), kListedPortal, false},
        {"refresh off the list on ChinaNet", "江苏", "ChinaNet", refresh(kUnlisted), refresh(kUnlisted), "3", true},
        {"redirect to a listed portal", "江苏", "ChinaNet", redirect(kListedPortal), C::nothing(), kListedPortal,
         false},
        {"redirect off the list on ChinaNet", "江苏", "ChinaNet", redirect(kUnlisted), redirect(kUnlisted), "3", true},
        {"redirect off the list elsewhere", "江苏", "chinanet", redirect(kUnlisted), C::nothing(), kUnlisted, false},
        {"relative redirect on ChinaNet", "江苏", "ChinaNet", redirect("/portal"), redirect("/portal"), "3", true},
        {"HTTP dropped, socket redirect", "江苏", "ChinaNet", C::nothing(), redirect(kListedPortal), kListedPortal,
         true},
        {"nothing answers", "江苏", "ChinaNet", C::nothing(), C::nothing(), "1", true},
        {"浙江 asks the second site", "浙江", "ChinaNet", C::icon(), C::nothing(), "0", false},
    };
    // Province and hotspot are set anew in each round, since the rows change both. The name is
    // compared with its case: "chinanet" accepts the unlisted address that "ChinaNet" turns into
    // "3".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNSettingData::setUserProvince(std::string(c.province));
        onWifi(c.ssid);
        // Both fetches must ask for the same icon address, exactly once. 浙江 uses site 1 and the
        // other provinces in the table site 0; the std::string makes this a comparison of text,
        // not of pointers.
        const std::vector<std::string> site = {
            QNHTTPUtil::publicSiteIconUrl(std::string(c.province) == "浙江" ? 1 : 0)};
        // Also empties both lists of asked addresses, so the checks below see this round's
        // requests alone.
        probe.answer(c.http, c.socket);
        EXPECT_EQ(QNChinaNetProtocol::isNetworkAuthentication(probe.transport()), c.expected);
        EXPECT_EQ(probe.httpAsked, site);
        EXPECT_EQ(probe.socketAsked, c.socketUsed ? site : std::vector<std::string>{});
    }
}

TEST_F(ChinaNetProbe, WhitelistMatchesTheHostOnly) {
    // The host is taken out of the address first, then compared whole and without regard to case;
    // the port 8443 plays no part. A listed name fails as the beginning of a longer host, in the
    // path, or without a scheme, where there is no host to read.
    const std::pair<const char*, bool> cases[] = {
        {"https://WLAN.ChinaNet-Portal.example.cn:8443/x", true},
        {"http://198.51.100.21/portal", true},
        {"https://wlan.chinanet-portal.example.cn.evil.example/", false},
        {"https://evil.example/wlan.chinanet-portal.example.cn", false},
        {"wlan.chinanet-portal.example.cn", false},
        {"", false},
    };
    for (const auto& [url, valid] : cases) EXPECT_EQ(QNChinaNetProtocol::isValidLoginUrl(url), valid) << url;
}

TEST_F(ChinaNetCanned, WisprLoginReadsThePortalsAnswer) {
    using C = CannedProbe;
    const std::string page = std::string("https://") + kPortalHost + "/WlanPortalPap/index.jsp?wlanuserip=10.3.4.5";
    const std::string wispr = std::string("https://") + kWisprHost + "/login";
    const std::string logoff = std::string("https://") + kWisprHost + "/logout?session=s1";
    const std::string realm = platform::AppConfig::get().string("portal.chinaNetRealm");
    // Without a logoffUrl the reply names no logout address, so a login can succeed with code 50
    // and still leave nothing to log out with.
    auto answer = [&](const std::string& code, const std::string& message, const std::string& logoffUrl = "") {
        return xml(sim::PortalPages::wisprAuthenticationReply(code, message, logoffUrl));
    };
    // Two kinds of loss are told apart: an unset reply means the page itself never comes, while
    // nothing() lets the page through and drops the post. Likewise postedTo may be unset (no
    // post), empty (a post to an empty address) or a full address.
    struct Case {
        const char* what;
        std::string loginUrlText;  // as the portal page writes it
        std::string user;
        std::optional<C::Answer> reply;  // to the post; nothing: no page at all
        std::optional<std::string> postedTo;  // nothing when nothing is posted
        std::string postedUser;
        int code;
        // Unset and empty differ: unset means no reply to the post arrived, while "" means one
        // arrived without that value, as with the "Service unavailable" page.
        std::optional<std::string> resultCode, message, wlanHost;  // nothing: no reply reached
        std::optional<std::string> opCode;
        // The record names the host of the login page, even where the refusal came from the WISPr
        // host that wlanHost reports.
        std::string recordedHost;
        std::optional<std::string> logout;
    };
    // The number and the text of a code are checked apart. "5O" with a letter O gives the number
    // 5, so it is not taken for the success 50, and the record keeps the text "5O". " 100\n" is
    // trimmed to "100" before either use. In a LoginURL "&amp;" becomes "&", but "%2F" stays
    // encoded.
    const Case cases[] = {
        {"accepted", "?wlanuserip=10.3.4.5", "13300001111", answer("50", "Authentication success", logoff),
         wispr + "?wlanuserip=10.3.4.5", "13300001111@" + realm, 50, "50", "Authentication success", kWisprHost,
         std::nullopt, "", logoff},
        {"refused", "?wlanuserip=10.3.4.5", "13300001111", answer("100", "用户名或密码错误"),
         wispr + "?wlanuserip=10.3.4.5", "13300001111@" + realm, 100, "100", "用户名或密码错误", kWisprHost, "100",
         kPortalHost, std::nullopt},
        {"an account's own realm stays", "?wlanuserip=10.3.4.5", "0551ct@other.example",
         answer("50", "Authentication success", logoff), wispr + "?wlanuserip=10.3.4.5", "0551ct@other.example", 50,
         "50", "Authentication success", kWisprHost, std::nullopt, "", logoff},
        // The LoginURL as portals write it: relative, absolute over plain
        // HTTP (posted over TLS), in capitals; entities unescaped.
        {"relative LoginURL", "?a=1&amp;b=2", "0551ct", answer("50", "ok"), wispr + "?a=1&b=2",
         "0551ct@" + realm, 50, "50", "ok", kWisprHost, std::nullopt, "", std::nullopt},
        {"plain HTTP LoginURL", std::string("http://") + kPortalHost + "/login?a=1&amp;b=%2F", "0551ct",
         answer("50", "ok"), std::string("https://") + kPortalHost + "/login?a=1&b=%2F", "0551ct@" + realm, 50, "50",
         "ok", kPortalHost, std::nullopt, "", std::nullopt},
        {"LoginURL in capitals", "HTTPS://WLAN.ChinaNet-Portal.example.cn/login?c=3", "0551ct", answer("50", "ok"),
         "HTTPS://WLAN.ChinaNet-Portal.example.cn/login?c=3", "0551ct@" + realm, 50, "50", "ok", kPortalHost,
         std::nullopt, "", std::nullopt},
        // No LoginURL: nowhere to post (the client refuses the empty
        // address), a transport failure.
        {"no LoginURL", "", "13300001111", answer("50", "ok"), "", "13300001111@" + realm, -1, std::nullopt, std::nullopt, std::nullopt,
         "1002", kPortalHost, std::nullopt},
        // A lost exchange is the hotspot's trouble, not the portal's: no record.
        {"page dropped", "?x=1", "13300001111", std::nullopt, std::nullopt, "", -1, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, "", std::nullopt},
        {"post dropped", "?x=1", "13300001111", C::nothing(), wispr + "?x=1", "13300001111@" + realm, -1,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt},
        // A reply that did arrive is the portal's answer, never a network
        // error (-1): its code is read as a number, 0 when it has none.
        {"no code", "?x=1", "13300001111", answer("", "no code"), wispr + "?x=1", "13300001111@" + realm, 0, "",
         "no code", kWisprHost, "", kPortalHost, std::nullopt},
        {"letter O for zero", "?x=1", "13300001111", answer("5O", "letter O"), wispr + "?x=1",
         "13300001111@" + realm, 5, "5O", "letter O", kWisprHost, "5O", kPortalHost, std::nullopt},
        {"blanks around a refusal", "?x=1", "13300001111", answer(" 100\n", "blanks around"), wispr + "?x=1",
         "13300001111@" + realm, 100, "100", "blanks around", kWisprHost, "100", kPortalHost, std::nullopt},
        {"no WISPr reply at all", "?x=1", "13300001111", html("<html><body>Service unavailable</body></html>"),
         wispr + "?x=1", "13300001111@" + realm, 0, "", "", kWisprHost, "", kPortalHost, std::nullopt},
        // Portals write the code with the blanks and line breaks of their
        // templates.
        {"template blanks around a success", "?x=1", "13300001111",
         xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WISPAccessGatewayParam>\n  <AuthenticationReply>\n"
             "    <MessageType>120</MessageType>\n    <ResponseCode>\n      50\n    </ResponseCode>\n"
             "    <ReplyMessage>Login succeeded</ReplyMessage>\n  </AuthenticationReply>\n</WISPAccessGatewayParam>\n"),
         wispr + "?x=1", "13300001111@" + realm, 50, "50", "Login succeeded", kWisprHost, std::nullopt, "",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        // The logout address lives in the settings and in the user info. Both are emptied, or the
        // address of an earlier success would show up in a case that expects none.
        session_keys::saveLogoutUrl(std::nullopt);
        QNLoginInstance::getUserInfo()->setLogoutUrl(std::nullopt);
        // An address that is given no answer here fails like a lost exchange. That is how "page
        // dropped" gets no page and how the post to an empty address fails.
        if (c.reply) {
            canned.on(page, {html(sim::PortalPages::wisprRedirectPage(c.loginUrlText, ""))});
            if (c.postedTo && !c.postedTo->empty()) canned.on(*c.postedTo, {*c.reply});
        }

        // The password contains "&", "+" and a blank, which careless form handling would split or
        // change; it must reach the Password field exactly as given here.
        const portal::ChinaNetLoginResult r = QNChinaNetProtocol::login(page, c.user, "ct&Pass+2 x", canned.transport());
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.resultCode, c.resultCode);
        EXPECT_EQ(r.resultMsg, c.message);
        EXPECT_EQ(r.wlanHost, c.wlanHost);
        EXPECT_EQ(logoutUrl(r), c.logout);
        std::string host;
        EXPECT_EQ(takeOpCode(&host), c.opCode);
        // The host means something only when a failure was recorded, so successes and lost
        // exchanges skip it.
        if (c.opCode) {
            EXPECT_EQ(host, c.recordedHost);
        }

        // The page by the carrier's client, then the post, if anywhere.
        ASSERT_FALSE(canned.asked.empty());
        EXPECT_EQ(canned.asked[0].url, page);
        EXPECT_EQ(canned.asked[0].userAgent, "CDMA+WLAN");
        // Asserted rather than expected, because asked[1] is read below. It also shows that a lost
        // page or post is not tried again.
        ASSERT_EQ(canned.asked.size(), c.postedTo ? 2u : 1u);
        if (!c.postedTo) continue;
        const CannedExchanges::Exchange& post = canned.asked[1];
        EXPECT_EQ(post.url, c.postedTo);
        EXPECT_EQ(post.userAgent, "CDMA+WLAN");
        // The list is compared in order, so moving a field in the engine's form fails here as
        // surely as dropping one.
        EXPECT_EQ(post.fieldNames(),
                  (std::vector<std::string>{"button", "UserName", "Password", "FNAME", "OriginatingServer"}));
        EXPECT_EQ(post.field("UserName"), c.postedUser);
        EXPECT_EQ(post.field("Password"), "ct&Pass+2 x");
    }
}

// Both logins must turn the address down before sending anything, so no canned answer is set up.
TEST_F(ChinaNetCanned, AddressOffTheWhitelistIsAFakePortal) {
    using Login = portal::ChinaNetLoginResult (*)(const std::string&, const std::string&, const std::string&,
                                                  const portal::PortalTransport&);
    // The two logins share one signature, which lets the same checks run over both.
    const Login logins[] = {&QNChinaNetProtocol::login, &QNChinaNetProtocol::loginThroughFrame};
    for (Login fn : logins) {
        // Cleared for each login, so the single event expected below belongs to this one.
        platform::Analytics::shared().clearForTests();
        // The host is written in mixed case to show that the record and the event carry it in
        // lower case.
        const portal::ChinaNetLoginResult r = fn("https://Fake.Example/portal", "13300001111", "pw", canned.transport());
        EXPECT_EQ(r.code, -1);
        EXPECT_FALSE(r.resultCode);
        // Looked at before takeOpCode() below, which takes the record away.
        std::optional<Json> record = stored("log_error_code");
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["wlanHost"], "fake.example");
        EXPECT_EQ((*record)["location"], "js");
        // The caller sees the general failure -1; the reason, -2 for a fake portal, is found only
        // in the record.
        EXPECT_EQ(takeOpCode(), "-2");
        auto events = platform::Analytics::shared().events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "ios_monitor_fake");
        EXPECT_EQ(events[0].attributes, (std::map<std::string, std::string>{
                                            {"wlanHost", "fake.example"},
                                            {"location", "js"},
                                            {"city", QNSettingData::getUserCity()},
                                            {"ssid", "ChinaNet"},
                                        }));
    }
    // Checked after both logins: the user name and password were not sent to the unlisted host.
    EXPECT_TRUE(canned.asked.empty());
}

// The frame portals' login: two servlet posts, the second answered with the
// logout form "form1" and the WISPr reply in a comment.
TEST_F(ChinaNetCanned, FrameLoginDecisions) {
    using C = CannedProbe;
    // The code "ah" is what the lent account's province list is compared with, without regard to
    // case: "AH" in "js,AH" allows it.
    QNSettingData::setUserProvince(std::string("安徽"));
    QNSettingData::setUserProvinceCode(std::string("ah"));
    const std::string frame = std::string("https://") + kPortalHost + "/WlanPortalPap/frame.jsp";
    const std::string servlet = std::string("https://") + kPortalHost + "/authServlet";
    const std::string logout = std::string("https://") + kPortalHost + "/logoutServlet?session=s1";
    // The form's rooted action, taken against kPortalHost, and the address in the WISPr comment
    // lead to the same logout address, the one the result must carry.
    const C::Answer success = html("<html><body><!--\n" +
                                   sim::PortalPages::wisprAuthenticationReply("50", "认证成功", logout) +
                                   "-->\n<form name=\"form1\" action=\"/logoutServlet?session=s1\" method=\"post\">"
                                   "<input type=\"hidden\" name=\"session\" value=\"s1\"></form></body></html>");
    // The status is 200 like that of a success, so the status cannot tell the two apart; the
    // failure shows in where the Location header points.
    const C::Answer refused = C::reply(200, {{"Location", std::string("https://") + kPortalHost + "/wlanportal/LOGIN_FAIL.jsp"}},
                                       "<html>认证失败</html>");
    // Carries code 50 and a logout address in the comment, yet must count as failed: without the
    // form "form1" the accepted code is not enough.
    const C::Answer noLogoutForm = html("<html><body><!--\n" +
                                        sim::PortalPages::wisprAuthenticationReply("50", "认证成功", logout) +
                                        "--></body></html>");
    // An empty list of hosts or provinces sets no limit.
    struct Case {
        const char* what;
        const char* hosts;      // the lent account's portals
        const char* provinces;  // and provinces
        C::Answer second;       // the second post's answer
        int code;
        std::optional<std::string> opCode;
    };
    // A mismatch is recorded as -4 for the portal and -3 for the province while the result stays
    // 50. The generic China Mobile engine differs: there the same two codes are returned and
    // nothing is sent to the portal.
    const Case cases[] = {
        // The lent account's limits are only recorded; the login goes on.
        {"no limits", "", "", success, 50, std::nullopt},
        {"within the limits", "10.0.0.1,wlan.chinanet-portal.example.cn", "js,AH", success, 50, std::nullopt},
        {"another portal", "10.0.0.1", "", success, 50, "-4"},
        {"another province", "", "js,zj", success, 50, "-3"},
        // Whole entries, as the China Mobile engines read the same lists: a
        // longer address or province code that merely contains ours is
        // another one.
        {"a longer portal address", "wlan.chinanet-portal.example.cnx", "", success, 50, "-4"},
        {"a longer province code", "", "sah", success, 50, "-3"},
        // A refusal in capitals, or no logout form: no login, nothing kept.
        {"sent to the failure page", "", "", refused, -1, std::nullopt},
        {"no logout form", "", "", noLogoutForm, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canned.clear();
        session_keys::saveLogoutUrl(std::nullopt);
        QNLoginInstance::getUserInfo()->setLogoutUrl(std::nullopt);
        // Both limits are written in every round, empty ones too, so that one case's limit does
        // not reach the next.
        QNSettingData::saveAllowHost(std::string(c.hosts));
        QNSettingData::saveAllowLocation(std::string(c.provinces));
        canned.on(frame, {html("<html>frame</html>")});
        // Both posts go to this one address and are answered in order, so the case's own answer is
        // the one to the second post.
        canned.on(servlet, {html("<html>first</html>"), c.second});

        const portal::ChinaNetLoginResult r =
            QNChinaNetProtocol::loginThroughFrame(frame, "13300001111", "ct&Pass+2 x", canned.transport());
        EXPECT_EQ(r.code, c.code);
        // Code, host and logout address are set together or not at all: a failed login must not
        // leave half a result behind.
        EXPECT_EQ(r.resultCode, c.code == 50 ? std::optional<std::string>("50") : std::nullopt);
        EXPECT_EQ(r.wlanHost, c.code == 50 ? std::optional<std::string>(kPortalHost) : std::nullopt);
        EXPECT_EQ(logoutUrl(r), c.code == 50 ? std::optional<std::string>(logout) : std::nullopt);
        EXPECT_EQ(takeOpCode(), c.opCode);

        // 安徽: a desktop look first, then the page by the client's own
        // User-Agent; both posts as a desktop browser.
        ASSERT_EQ(canned.paths(), (std::vector<std::string>{"GET /WlanPortalPap/frame.jsp",
                                                            "GET /WlanPortalPap/frame.jsp", "POST /authServlet",
                                                            "POST /authServlet"}));
        EXPECT_EQ(canned.asked[0].userAgent, kDesktopAgent);
        EXPECT_EQ(canned.asked[1].userAgent, std::nullopt);
        EXPECT_EQ(canned.asked[2].fieldNames(),
                  (std::vector<std::string>{"button", "UserName", "UserName1", "PassWord", "PassWord1", "UserType",
                                            "province", "OriginatingServer"}));
        // The second post spells the field "Username", the first "UserName", and it is the second
        // that is checked for the realm.
        EXPECT_EQ(canned.asked[3].field("Username"),
                  "13300001111@" + platform::AppConfig::get().string("portal.chinaNetRealm"));
        EXPECT_EQ(canned.asked[2].userAgent, kDesktopAgent);
        EXPECT_EQ(canned.asked[3].userAgent, kDesktopAgent);
    }
}

// One GET to the saved address decides the logout, and the result's flags are derived from the
// reply. Each case checks them side by side, because they are not opposites of one another.
TEST_F(ChinaNetCanned, LogoutReadsThePortalsAnswer) {
    const std::string logoff = std::string("https://") + kWisprHost + "/logout?session=s1";
    struct Case {
        const char* what;
        std::optional<CannedProbe::Answer> reply;  // nothing: the portal is not reached
        // A reply can be reached without logging out, and a failed logout need not be recorded: an
        // empty page gives true, false, false.
        bool reached, loggedOut, worthRecording;
        std::string code, message;
        bool alreadyOffline = false;  // the session is over all the same
    };
    // 150 means logged out. 255 is a refusal with a code, so it is worth recording. The page
    // saying 您已自动下线 has no code and counts as already offline, not as logged out by this request.
    const Case cases[] = {
        {"logged out", xml(sim::PortalPages::wisprLogoffReply("150")), true, true, false, "150", ""},
        {"refused", xml(sim::PortalPages::wisprAuthenticationReply("255", "no such session", "")), true, false, true,
         "255", "no such session"},
        {"ended already", CannedProbe::reply(200, {{"Content-Type", "text/html"}}, "<html>您已自动下线</html>"), true,
         false, false, "", "", true},
        {"an empty page", CannedProbe::reply(200, {}, ""), true, false, false, "", ""},
        {"no answer", std::nullopt, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new set of exchanges for each case, used instead of the fixture's, so nothing has to
        // be cleared between rounds.
        CannedExchanges site;
        if (c.reply) site.on(logoff, {*c.reply});
        const portal::ChinaNetLogoutResult result = QNChinaNetProtocol::logout(logoff, site.transport());
        // One request even when no answer comes: the logout is not repeated. The assertion also
        // guards the reads of asked[0] below.
        ASSERT_EQ(site.asked.size(), 1u);
        EXPECT_EQ(site.asked[0].method, "GET");
        EXPECT_EQ(site.asked[0].userAgent, std::optional<std::string>("CDMA+WLAN"));
        EXPECT_EQ(!result.error, c.reached);
        EXPECT_EQ(result.loggedOut(), c.loggedOut);
        EXPECT_EQ(result.worthRecording(), c.worthRecording);
        EXPECT_EQ(result.alreadyOffline(), c.alreadyOffline);
        // Without a WISPr reply both texts are empty rather than unset, also when the portal was
        // not reached; the error tells that case from an empty page.
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.replyMessage, c.message);
    }
}
