#include <functional>
#include <set>

#include "core/QNCommon.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/FileUtil.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "tests/portal/PortalWorld.h"
#include "tests/core/LogFile.h"

namespace {

using platform::Json;

std::string text(const char* key) { return platform::Localizer::shared().text(key); }

class QuorelWiFi : public PortalWorld {
protected:
    void SetUp() override {
        PortalWorld::SetUp();
        world.quorel().addAccount(user, token);
        ASSERT_TRUE(world.joinNetwork("QuorelWiFi"));
    }

    Json login(const std::string& url, const std::string& pwd) {
        return QNQuorelWiFiProtocol::loginByFormUsernamePassword(url, user, pwd);
    }

    std::string base() { return world.quorel().baseUrl(); }

    static std::set<std::string> fieldNames(const sim::SeenRequest& r) {
        std::vector<std::string> n = names(r.form);
        return {n.begin(), n.end()};
    }

    const std::string user = "4711-5001";
    const std::string token = "tok&en+1 ok";
};

}  // namespace

TEST_F(QuorelWiFi, LoginThroughTheRedirectHopThenLogout) {
    const std::string address = QNQuorelWiFiProtocol::isNetworkAuthentication();
    ASSERT_EQ(address, world.quorel().loginPageUrl());

    EXPECT_EQ(login(address, token), Json({{"result_code", "0"}, {"result_msg", text("QNGetOnlineSuccess")}}));
    EXPECT_TRUE(world.isLetThrough("QuorelWiFi"));
    EXPECT_EQ(QNQuorelWiFiProtocol::isNetworkAuthentication(), "0");
    EXPECT_EQ(QNQuorelWiFiProtocol::lastResultCodeForTests(), "0");
    EXPECT_FALSE(takeRecord());

    // The login page one manual hop away, fetched with the hop's cookie;
    // the post carries the form's fields with the credentials and no cookie
    // (the module keeps only a directly fetched page's cookie).
    auto first = seen("quorel", "/portal/index");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].header("User-Agent"), "G3WLAN");
    EXPECT_FALSE(first[0].header("Cookie"));
    auto page = seen("quorel", "/portal/page");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].header("Cookie"), "QPORTAL=hop1; Path=/");
    auto posts = seen("quorel", "/portal/auth");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(fieldNames(posts[0]), (std::set<std::string>{"nasip", "userip", "username", "password"}));
    EXPECT_EQ(sim::findValue(posts[0].form, "username"), user);
    EXPECT_EQ(sim::findValue(posts[0].form, "password"), token);
    EXPECT_EQ(sim::findValue(posts[0].form, "nasip"), "172.30.1.1");
    EXPECT_EQ(posts[0].header("User-Agent"), "G3WLAN");
    EXPECT_FALSE(posts[0].header("Cookie"));
    EXPECT_FALSE(QNQuorelWiFiProtocol::cookieForTests());
    const std::string log = writtenLog();
    EXPECT_NE(log.find("[QNQuorelWiFiProtocol][loginByForm]跳转地址是: "), std::string::npos);
    EXPECT_EQ(log.find("hop1"), std::string::npos);

    const std::string session = world.quorel().sessions().at(0);
    EXPECT_EQ(QNSettingData::getLogoutUrl(), base() + "/portal/logout/online?session=" + session);
    EXPECT_EQ(QNQuorelWiFiProtocol::loginOut(), 0);
    EXPECT_FALSE(world.isLetThrough("QuorelWiFi"));
    EXPECT_TRUE(world.quorel().sessions().empty());
}

TEST_F(QuorelWiFi, DirectPageCookieIsKeptForLaterPosts) {
    world.quorel().setDirectPage(true);
    EXPECT_EQ(login(world.quorel().loginPageUrl(), token)["result_code"], "0");
    EXPECT_EQ(QNQuorelWiFiProtocol::cookieForTests(), "QPORTAL=page1; Path=/");
    EXPECT_EQ(seen("quorel", "/portal/auth").back().header("Cookie"), "QPORTAL=page1; Path=/");

    world.quorel().setDirectPage(false);
    world.letThrough("QuorelWiFi", false);
    EXPECT_EQ(login(world.quorel().loginPageUrl(), token)["result_code"], "0");
    EXPECT_NE(seen("quorel", "/portal/page").back().header("Cookie"), "QPORTAL=page1; Path=/");
    EXPECT_EQ(seen("quorel", "/portal/auth").back().header("Cookie"), "QPORTAL=page1; Path=/");
    EXPECT_EQ(QNQuorelWiFiProtocol::cookieForTests(), "QPORTAL=page1; Path=/");
}

TEST_F(QuorelWiFi, FailuresGiveTheirCodeMessageAndRecord) {
    const std::string own = world.quorel().loginPageUrl();
    const std::string authPath = "/portal/auth";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string url;
        const char* password;
        Json expected;
        std::optional<std::string> opCode;  // of the failure record
        bool portalAsked;
    };
    const Case cases[] = {
        {"refused", [] {}, own, "wrong", {{"result_code", "1"}, {"result_msg", "用户名或密码错误"}}, "1", true},
        {"foreign host",
         [] {},
         "http://10.9.8.7/portal/index",
         token.c_str(),
         {{"result_code", "-1"}, {"result_msg", ""}},
         "-2",
         false},
        {"page text as address",
         [] {},
         "<html><body>portal</body></html>",
         token.c_str(),
         {{"result_code", "-1"}, {"result_msg", ""}},
         "-2",
         false},
        {"scheme not in lower case",
         [] {},
         "HTTP" + own.substr(4),
         token.c_str(),
         {{"result_code", "-1"}, {"result_msg", text("QNNetDetectUrlFormatError")}},
         "1002",
         false},
        {"page dropped",
         [&] { world.quorel().fault("/portal/index", sim::Fault::noAnswer(0.05)); },
         own,
         token.c_str(),
         {{"result_code", "-1"}, {"result_msg", text("QNGetOnlineNetError")}},
         std::nullopt,
         true},
        {"empty page",
         [&] { world.quorel().fault("/portal/index", sim::Fault::statusReply(200, "")); },
         own,
         token.c_str(),
         {{"result_code", "1"}, {"result_msg", text("QNGetOnlineContentIsEmpty")}},
         "1002",
         true},
        {"no form",
         [&] { world.quorel().fault("/portal/index", sim::Fault::statusReply(200, "<html>hi</html>", "text/html")); },
         own,
         token.c_str(),
         {{"result_code", "1"}, {"result_msg", text("QNGetOnlineFormParseError")}},
         "1002",
         true},
        {"post dropped",
         [&] { world.quorel().fault(authPath, sim::Fault::noAnswer(0.05)); },
         own,
         token.c_str(),
         {{"result_code", "1"}, {"result_msg", text("QNGetOnlineNetError")}},
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        world.quorel().clearFaults();
        world.requests().clear();
        c.arrange();
        EXPECT_EQ(login(c.url, c.password), c.expected) << c.what;
        EXPECT_FALSE(world.isLetThrough("QuorelWiFi")) << c.what;
        EXPECT_FALSE(QNSettingData::getLogoutUrl()) << c.what;
        EXPECT_EQ(world.requests().forPeer("quorel").empty(), !c.portalAsked) << c.what;
        std::optional<Json> record = takeRecord();
        EXPECT_EQ(record ? std::optional<std::string>((*record)["opCode"].get<std::string>()) : std::nullopt, c.opCode)
            << c.what;
        if (record) {
            EXPECT_EQ((*record)["ssid"], "QuorelWiFi") << c.what;
        }
    }
}

TEST_F(QuorelWiFi, ResultCommentAndLogoutAddress) {
    const std::string refresh =
        "<meta http-equiv=\"refresh\" content=\"2; url=http://h/portal/login/login.do?to=login\"/>";
    struct Case {
        const char* what;
        std::string page;
        Json expected;
        std::optional<std::string> logoutUrl;
    };
    const Case cases[] = {
        {"every login becomes logout",
         refresh + "\n<!--quorelWiFi|auth|0|ok|extra-->",
         {{"result_code", "0"}, {"result_msg", text("QNGetOnlineSuccess")}},
         "http://h/portal/logout/logout.do?to=logout"},
        {"brand word in capitals, Login kept",
         "<meta http-equiv=\"refresh\" content=\"0;url=http://h/Login?x=1\"/>\n<!--  QUORELWIFI|a|0|ok -->",
         {{"result_code", "0"}, {"result_msg", text("QNGetOnlineSuccess")}},
         "http://h/Login?x=1"},
        {"success without a refresh",
         "<!--quorelWiFi|auth|0|ok-->",
         {{"result_code", "0"}, {"result_msg", text("QNGetOnlineSuccess")}},
         ""},
        {"two refresh tags",
         refresh + "\n" + refresh + "\n<!--quorelWiFi|auth|0|ok-->",
         {{"result_code", "0"}, {"result_msg", text("QNGetOnlineSuccess")}},
         ""},
        {"three fields", refresh + "\n<!--quorelWiFi|auth|0-->", {{"result_code", "1"}}, std::nullopt},
        {"refused", "<!--quorelWiFi|auth|7|已欠费-->", {{"result_code", "1"}, {"result_msg", "已欠费"}}, std::nullopt},
    };
    const Json form = {{"action", base() + "/portal/auth"}, {"username", user}, {"password", token}};
    for (const Case& c : cases) {
        QNSettingData::saveLogoutUrl(std::nullopt);
        world.quorel().fault("/portal/auth", sim::Fault::statusReply(200, c.page, "text/html; charset=utf-8"));
        EXPECT_EQ(QNQuorelWiFiProtocol::loginByDicCookie(form, std::nullopt), c.expected) << c.what;
        EXPECT_EQ(QNSettingData::getLogoutUrl(), c.logoutUrl) << c.what;
        std::optional<Json> record = takeRecord();
        if (c.what == std::string("refused")) {
            ASSERT_TRUE(record);
            EXPECT_EQ((*record)["opCode"], "7");
            EXPECT_EQ((*record)["wlanHost"], "127.0.0.80");
        } else {
            EXPECT_FALSE(record) << c.what;  // three fields: no code to record
        }
    }
}

TEST_F(QuorelWiFi, LogoutRetriesOnceAndFailsWhenThePortalIsUnreachable) {
    const std::string path = "/portal/logout/online";
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        bool saved;
        int result;
        size_t requests;
    };
    const Case cases[] = {
        {"answered", std::nullopt, true, 0, 1},
        {"500 twice", sim::Fault::statusReply(500, "busy"), true, -1, 2},
        {"302 with a Location", sim::Fault::statusReply(302, "", "text/html", {{"Location", "http://h/bye"}}), true, 0,
         1},
        {"302 without a Location", sim::Fault::statusReply(302, ""), true, -1, 1},
        {"dropped", sim::Fault::noAnswer(0.05), true, -1, 1},
        {"no logout address", std::nullopt, false, -1, 0},
    };
    for (const Case& c : cases) {
        world.quorel().clearFaults();
        world.requests().clear();
        if (c.fault) world.quorel().fault(path, *c.fault);
        QNSettingData::saveLogoutUrl(c.saved ? std::optional<std::string>(base() + path + "?session=q9")
                                             : std::nullopt);
        EXPECT_EQ(QNQuorelWiFiProtocol::loginOut(), c.result) << c.what;
        EXPECT_EQ(seen("quorel", path).size(), c.requests) << c.what;
    }
}

TEST_F(QuorelWiFi, FormReader) {
    const Json replacements = {{"username", "u"}, {"password", "p"}};
    struct Case {
        const char* what;
        std::string page;
        const char* key;
        Json expected;
    };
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
    EXPECT_EQ(QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(std::string("text/html; charset=GBK"), ""),
              "GB18030");
    EXPECT_EQ(QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(std::string("text/html; charset=UTF-8"), ""),
              "UTF-8");
    EXPECT_EQ(QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(std::nullopt, ""), "UTF-8");
}

TEST_F(QuorelWiFi, ProbeAgainstTheWorld) {
    const std::string page = "<html><body>QuorelWiFi portal</body></html>";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string expected;
    };
    const Case cases[] = {
        {"held by the portal", [] {}, world.quorel().loginPageUrl()},
        {"portal answers with its page",
         [&] { world.probe().portalReply("QuorelWiFi", sim::Fault::statusReply(200, page, "text/html")); }, page},
        {"portal answers 404", [&] { world.probe().portalReply("QuorelWiFi", sim::Fault::statusReply(404, "no")); },
         "1"},
        {"let through", [&] { world.letThrough("QuorelWiFi", true); }, "0"},
        {"no network", [&] { world.leaveNetwork(); }, "1"},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(QNQuorelWiFiProtocol::isNetworkAuthentication(), c.expected) << c.what;
    }
}
