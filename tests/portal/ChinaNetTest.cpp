#include <functional>
#include <memory>
#include <mutex>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/OperationQueue.h"
#include "platform/store/FileUtil.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "portal/ProbeReply.h"
#include "portal/QNChinaNetProtocol.h"
#include "portal/QNHtmlParser.h"
#include "sim/PortalPages.h"
#include "tests/portal/PortalWorld.h"
#include "tests/portal/CannedProbe.h"
#include "tests/core/LogFile.h"

namespace {

using platform::Json;

constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
constexpr const char* kListedPortal = "https://wlan.chinanet-portal.example.cn/WlanPortalPap/index.jsp?wlanuserip=1";
constexpr const char* kDefaultPage = "https://wlan.chinanet-portal.example.cn/WlanPortalPap/index.jsp?basetype=2";
constexpr const char* kUnlisted = "http://10.10.10.10/portal?ssid=ChinaNet";

class ChinaNetProbe : public CoreTest {
protected:
    CannedProbe probe;
};

class ChinaNet : public PortalWorld {
protected:
    void SetUp() override {
        PortalWorld::SetUp();
        world.chinaNet().addAccount(account, password);
        ASSERT_TRUE(world.joinNetwork("ChinaNet"));
    }

    int login(const std::string& user, const std::string& pwd) {
        return QNChinaNetProtocol::loginByFormUsernamePasswordIsUseR2(world.chinaNet().loginPageUrl(), user, pwd, true);
    }

    // The holder's and the settings store's logout address, which must agree.
    std::optional<std::string> logoutUrl() {
        std::optional<std::string> held = QNLoginInstance::getUserInfo()->logoutUrl();
        EXPECT_EQ(held, QNSettingData::getLogoutUrl());
        return held;
    }

    std::string portalBase() { return "https://" + world.chinaNet().portalHost(); }
    std::string wisprBase() { return "https://" + world.chinaNet().wisprHost(); }

    const std::string account = std::string("13300001111@") + sim::ChinaNetPortal::kRealm;
    const std::string password = "ct&Pass+2 x";
};

}  // namespace

TEST_F(ChinaNetProbe, OutcomesByWhatTheSitesAnswer) {
    using C = CannedProbe;
    const auto icon404 = C::reply(404, {{"Content-Type", "image/x-icon"}}, "ICO");
    const auto page = C::reply(200, {{"Content-Type", "text/html"}}, "<html><body>请登录</body></html>");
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNSettingData::setUserProvince(std::string(c.province));
        onWifi(c.ssid);
        const std::vector<std::string> site = {
            QNHTTPUtil::publicSiteIconUrl(std::string(c.province) == "浙江" ? 1 : 0)};
        probe.answer(c.http, c.socket);
        EXPECT_EQ(QNChinaNetProtocol::isNetworkAuthentication(probe.transport()), c.expected);
        EXPECT_EQ(probe.httpAsked, site);
        EXPECT_EQ(probe.socketAsked, c.socketUsed ? site : std::vector<std::string>{});
    }
}

TEST_F(ChinaNetProbe, WhitelistMatchesTheHostOnly) {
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

TEST_F(ChinaNet, WisprLoginPostsTheFormAndKeepsTheLogoutAddress) {
    // The probe operation of network type 1 finds the portal's page.
    platform::OperationQueue queue("chinanet-probe");
    std::mutex mu;
    std::optional<std::string> probed;
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(1);
    op->setCompletionHandler([&](const std::optional<std::string>& r) {
        std::lock_guard<std::mutex> lock(mu);
        probed = r;
    });
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(probed, world.chinaNet().loginPageUrl());

    EXPECT_EQ(QNChinaNetProtocol::loginByFormUsernamePasswordIsUseR2(*probed, "13300001111", password, false), 50);
    EXPECT_TRUE(world.isLetThrough("ChinaNet"));
    EXPECT_EQ(QNChinaNetProtocol::isNetworkAuthentication(), "0");

    // The page fetch and the post, as the portal saw them: the relative
    // LoginURL "?...&amp;..." completed on the WISPr host and unescaped.
    auto pages = seen("chinanet", sim::ChinaNetPortal::kLoginPagePath);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header("User-Agent"), "CDMA+WLAN");
    auto posts = seen("wispr", "/login");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].rawQuery, "wlanuserip=10.3.4.5&wlanacip=61.160.0.1&ssid=ChinaNet");
    EXPECT_EQ(posts[0].header("User-Agent"), "CDMA+WLAN");
    EXPECT_EQ(names(posts[0].form),
              (std::vector<std::string>{"button", "UserName", "Password", "FNAME", "OriginatingServer"}));
    EXPECT_EQ(sim::findValue(posts[0].form, "button"), "Login");
    EXPECT_EQ(sim::findValue(posts[0].form, "UserName"), account);
    EXPECT_EQ(sim::findValue(posts[0].form, "Password"), password);
    EXPECT_EQ(sim::findValue(posts[0].form, "FNAME"), "0");
    EXPECT_EQ(sim::findValue(posts[0].form, "OriginatingServer"),
              platform::AppConfig::get().string("services.originatingServer"));

    const std::string session = world.chinaNet().sessions().at(0);
    EXPECT_EQ(logoutUrl(), wisprBase() + "/logout?session=" + session + "&wlanuserip=10.3.4.5");
    EXPECT_EQ(QNChinaNetProtocol::getLoginResultCode(), "50");
    EXPECT_EQ(QNChinaNetProtocol::getLoginResultMsg(), "Authentication success");
    EXPECT_EQ(QNChinaNetProtocol::getLoginWlanHost(), "127.0.0.71");
    EXPECT_FALSE(takeRecord());

    // Fetching the logout address answers a LogoffReply with 150 and holds
    // the device again.
    QNHTTPResult bye = QNHTTPUtil::logoutChinaNetRequestWithUrl(*logoutUrl());
    ASSERT_FALSE(bye.error);
    QNWisprParam reply = QNHtmlParser::parseWispr(bye.responseString.value_or(""));
    EXPECT_EQ(reply.replyType, 3);
    EXPECT_EQ(reply.responseCode, "150");
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
    EXPECT_TRUE(world.chinaNet().sessions().empty());
}

TEST_F(ChinaNet, RefusalsAndTheRealm) {
    world.chinaNet().addAccount("0551ct@other.example", "pw");
    struct Case {
        const char* user;
        const char* password;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"13300001111", "wrong", 100, "用户名或密码错误"},
        {"0551ct@other.example", "pw", 50, "Authentication success"},  // a realm of its own stays
        {"0551ct", "pw", 100, "用户名或密码错误"},                     // the configured realm is added
    };
    for (const Case& c : cases) {
        world.letThrough("ChinaNet", false);
        EXPECT_EQ(login(c.user, c.password), c.result) << c.user;
        EXPECT_EQ(world.isLetThrough("ChinaNet"), c.result == 50) << c.user;
        EXPECT_EQ(QNChinaNetProtocol::getLoginResultCode(), std::to_string(c.result)) << c.user;
        EXPECT_EQ(QNChinaNetProtocol::getLoginResultMsg(), c.message) << c.user;
        EXPECT_EQ(QNChinaNetProtocol::getLoginWlanHost(), "127.0.0.71") << c.user;
        std::optional<Json> record = takeRecord();
        if (c.result == 50) {
            EXPECT_FALSE(record) << c.user;
        } else {
            ASSERT_TRUE(record) << c.user;
            EXPECT_EQ((*record)["opCode"], std::to_string(c.result));
            EXPECT_EQ((*record)["ssid"], "ChinaNet");
            EXPECT_EQ((*record)["wlanHost"], "127.0.0.70");
        }
    }
    EXPECT_EQ(sim::findValue(seen("wispr", "/login").back().form, "UserName"),
              std::string("0551ct@") + sim::ChinaNetPortal::kRealm);

    QNChinaNetProtocol::clearAllStatus();
    EXPECT_EQ(QNChinaNetProtocol::getLoginResultCode(), "");
    EXPECT_EQ(QNChinaNetProtocol::getLoginResultMsg(), "");
    EXPECT_EQ(QNChinaNetProtocol::getLoginWlanHost(), "");
}

TEST_F(ChinaNet, LoginUrlForms) {
    const std::string chinanet = world.chinaNet().portalHost();
    struct Case {
        std::string loginUrl;  // as the portal page writes it
        const char* peer;      // where the credentials went
        const char* rawQuery;
    };
    const Case cases[] = {
        {"?a=1&amp;b=2", "wispr", "a=1&b=2"},
        {"http://" + chinanet + "/login?a=1&amp;b=%2F", "chinanet", "a=1&b=%2F"},
        {"HTTPS://" + chinanet + "/login?c=3", "chinanet", "c=3"},
    };
    for (const Case& c : cases) {
        world.requests().clear();
        world.chinaNet().setLoginUrlText(c.loginUrl);
        EXPECT_EQ(login("13300001111", password), 50) << c.loginUrl;
        auto posts = seen(c.peer, "/login");
        ASSERT_EQ(posts.size(), 1u) << c.loginUrl;
        EXPECT_EQ(posts[0].rawQuery, c.rawQuery) << c.loginUrl;
    }

    // No LoginURL: nowhere to post, a transport failure.
    world.requests().clear();
    world.chinaNet().setLoginUrlText("");
    EXPECT_EQ(login("13300001111", password), -1);
    EXPECT_TRUE(seen("wispr", "/login").empty());
    EXPECT_TRUE(seen("chinanet", "/login").empty());
    std::optional<Json> record = takeRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["opCode"], "1002");
}

// A reply that did arrive is the portal's answer, never a network error
// (-1): its code is read as a number, 0 when it has none.
TEST_F(ChinaNet, RepliesWithoutANumericCodeAreFailures) {
    struct Case {
        std::string body;
        std::string code;  // as the getter and the failure record give it
        int result;
    };
    const Case cases[] = {
        {sim::PortalPages::wisprAuthenticationReply("", "no code", ""), "", 0},
        {sim::PortalPages::wisprAuthenticationReply("5O", "letter O", ""), "5O", 5},
        {sim::PortalPages::wisprAuthenticationReply(" 100\n", "blanks around", ""), "100", 100},
        {"<html><body>Service unavailable</body></html>", "", 0},
    };
    for (const Case& c : cases) {
        world.chinaNet().fault("/login", sim::Fault::statusReply(200, c.body, "text/xml"));
        EXPECT_EQ(login("13300001111", password), c.result) << c.body;
        EXPECT_EQ(QNChinaNetProtocol::getLoginResultCode(), c.code) << c.body;
        EXPECT_FALSE(logoutUrl()) << c.body;
        std::optional<Json> record = takeRecord();
        ASSERT_TRUE(record) << c.body;
        EXPECT_EQ((*record)["opCode"], c.code) << c.body;
    }
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
}

// Portals write the code with the blanks and line breaks of their templates.
TEST_F(ChinaNet, ResponseCodeWithBlanksAroundLogsIn) {
    world.chinaNet().fault("/login",
                           sim::Fault::statusReply(200,
                                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<WISPAccessGatewayParam>\n  <AuthenticationReply>\n"
                                                   "    <MessageType>120</MessageType>\n"
                                                   "    <ResponseCode>\n      50\n    </ResponseCode>\n"
                                                   "    <ReplyMessage>Login succeeded</ReplyMessage>\n"
                                                   "  </AuthenticationReply>\n</WISPAccessGatewayParam>\n",
                                                   "text/xml"));
    EXPECT_EQ(login("13300001111", password), 50);
    EXPECT_EQ(QNChinaNetProtocol::getLoginResultCode(), "50");
    EXPECT_FALSE(takeRecord());
}

TEST_F(ChinaNet, AddressOffTheWhitelistIsAFakePortal) {
    QNSettingData::setUserProvince(std::string("江苏"));
    QNSettingData::setUserCity(std::string("南京"));
    using Login = int (*)(const std::string&, const std::string&, const std::string&, bool);
    const Login logins[] = {&QNChinaNetProtocol::loginByFormUsernamePasswordIsUseR2,
                            &QNChinaNetProtocol::loginAHByFormUsernamePasswordIsUseR2};
    for (Login fn : logins) {
        platform::Analytics::shared().clearForTests();
        EXPECT_EQ(fn("https://Fake.Example/portal", "13300001111", password, true), -1);
        std::optional<Json> record = takeRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["opCode"], "-2");
        EXPECT_EQ((*record)["wlanHost"], "fake.example");
        EXPECT_EQ((*record)["location"], "js");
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
    EXPECT_TRUE(world.requests().forPeer("chinanet").empty());
    EXPECT_FALSE(QNChinaNetProtocol::getLoginResultCode());
}

TEST_F(ChinaNet, AnhuiProbeLogsInThroughTheFramePage) {
    QNSettingData::setUserProvince(std::string("安徽"));
    auto holder = QNLoginInstance::getUserInfo();
    holder->setUserName("13300001111");
    holder->setUserPwd(password);
    QNLoginInstance::setUserInfo(holder);
    const std::string frame = portalBase() + sim::ChinaNetPortal::kFramePath + "?wlanuserip=10.3.4.5";

    EXPECT_EQ(QNChinaNetProtocol::isNetworkAuthentication(), frame);
    EXPECT_TRUE(world.isLetThrough("ChinaNet"));
    const std::string session = world.chinaNet().sessions().at(0);
    EXPECT_EQ(logoutUrl(), portalBase() + "/logoutServlet?session=" + session);
    EXPECT_EQ(QNChinaNetProtocol::getLoginResultCode(), "50");
    EXPECT_EQ(QNChinaNetProtocol::getLoginWlanHost(), "127.0.0.70");

    // The desktop look at the public site first, then the frame page, the
    // login page and the two authServlet posts.
    auto probes = world.requests().forPeer("probe1");
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes[0].header("User-Agent"), kDesktopAgent);
    auto pages = seen("chinanet", sim::ChinaNetPortal::kFramePath);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].header("User-Agent"), kDesktopAgent);
    EXPECT_EQ(pages[1].header("User-Agent"), QNHTTPUtil::clientUserAgent());
    auto posts = seen("chinanet", "/authServlet");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(names(posts[0].form),
              (std::vector<std::string>{"button", "UserName", "UserName1", "PassWord", "PassWord1", "UserType",
                                        "province", "OriginatingServer"}));
    EXPECT_EQ(sim::findValue(posts[0].form, "UserName1"), account);
    EXPECT_EQ(sim::findValue(posts[0].form, "PassWord1"), password);
    EXPECT_EQ(sim::findValue(posts[0].form, "province"), "ah");
    EXPECT_EQ(sim::findValue(posts[1].form, "Username"), account);
    for (const auto& post : posts) EXPECT_EQ(post.header("User-Agent"), kDesktopAgent);

    const std::string log = writtenLog();
    EXPECT_NE(log.find("====TRY USE FRAME SRC TO LOGIN END===="), std::string::npos);
    EXPECT_EQ(log.find(password), std::string::npos);

    // The servlet's logout form logs out, and says so in the WISPr reply
    // its page carries, as the connection screen reads it.
    const QNHTTPResult logout = QNHTTPUtil::logoutChinaNetRequestWithUrl(*logoutUrl());
    ASSERT_FALSE(logout.error);
    EXPECT_EQ(QNHtmlParser::parseWispr(logout.responseString.value_or("")).responseCode, "150");
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
}

TEST_F(ChinaNet, AnhuiProbeGivesTheFrameAddressWhenTheLoginFails) {
    QNSettingData::setUserProvince(std::string("安徽"));
    const std::string frame = portalBase() + sim::ChinaNetPortal::kFramePath + "?wlanuserip=10.3.4.5";
    const sim::Fault loginFail = sim::Fault::statusReply(200, "<html>认证失败</html>", "text/html",
                                                         {{"Location", portalBase() + "/wlanportal/LOGIN_FAIL.jsp"}});

    // The holder has no account yet; then a portal that refuses in capitals.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            auto holder = QNLoginInstance::getUserInfo();
            holder->setUserName("13300001111");
            holder->setUserPwd(password);
            QNLoginInstance::setUserInfo(holder);
            world.chinaNet().fault("/authServlet", loginFail);
        }
        EXPECT_EQ(QNChinaNetProtocol::isNetworkAuthentication(), frame) << round;
        EXPECT_FALSE(world.isLetThrough("ChinaNet")) << round;
        EXPECT_FALSE(QNChinaNetProtocol::getLoginResultCode()) << round;
        EXPECT_FALSE(logoutUrl()) << round;
        EXPECT_FALSE(takeRecord()) << round;
    }
}

TEST_F(ChinaNet, FrameLoginOnlyRecordsTheLentAccountLimits) {
    QNSettingData::setUserProvince(std::string("安徽"));
    QNSettingData::setUserProvinceCode(std::string("ah"));
    const std::string frame = portalBase() + sim::ChinaNetPortal::kFramePath;
    struct Case {
        const char* hosts;
        const char* provinces;
        std::optional<std::string> opCode;
    };
    const Case cases[] = {
        {"", "", std::nullopt},
        {"10.0.0.1,127.0.0.70", "js,AH", std::nullopt},
        {"10.0.0.1", "", "-4"},
        {"", "js,zj", "-3"},
        // Whole entries, as the China Mobile engines read the same lists: a
        // longer address or province code that merely contains ours is
        // another one.
        {"127.0.0.700", "", "-4"},
        {"", "sah", "-3"},
    };
    for (const Case& c : cases) {
        QNSettingData::saveAllowHost(std::string(c.hosts));
        QNSettingData::saveAllowLocation(std::string(c.provinces));
        world.letThrough("ChinaNet", false);
        EXPECT_EQ(QNChinaNetProtocol::loginAHByFormUsernamePasswordIsUseR2(frame, "13300001111", password, true), 50)
            << c.hosts << c.provinces;
        std::optional<Json> record = takeRecord();
        EXPECT_EQ(record ? std::optional<std::string>((*record)["opCode"].get<std::string>()) : std::nullopt, c.opCode)
            << c.hosts << c.provinces;
    }
}
