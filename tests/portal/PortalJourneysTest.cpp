// Whole journeys through the simulated portals on loopback, one or two per
// engine: the probe that finds the portal, the login as the portal's server
// sees it, and the logout. The engines' decisions are tables of canned
// replies beside each engine's own tests.
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/OperationQueue.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"
#include "portal/QNChinaNetProtocol.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "portal/QNHtmlParser.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "tests/core/LogFile.h"
#include "tests/portal/CannedExchanges.h"
#include "tests/portal/CmccWorld.h"
#include "tests/portal/PortalWorld.h"

namespace {

using platform::Json;

class ChinaNet : public PortalWorld {
protected:
    void SetUp() override {
        PortalWorld::SetUp();
        world.chinaNet().addAccount(account, password);
        ASSERT_TRUE(world.joinNetwork("ChinaNet"));
    }

    int login(const std::string& user, const std::string& pwd) {
        return QNChinaNetProtocol().loginByFormUsernamePasswordIsUseR2(world.chinaNet().loginPageUrl(), user, pwd, true);
    }

    // The holder's logout address. The settings store gets it from the
    // session with the login's outcome, never from the engine.
    std::optional<std::string> logoutUrl() {
        std::optional<std::string> held = QNLoginInstance::getUserInfo()->logoutUrl();
        EXPECT_FALSE(QNSettingData::getLogoutUrl()) << "written by the engine";
        return held;
    }

    std::string portalBase() { return "https://" + world.chinaNet().portalHost(); }
    std::string wisprBase() { return "https://" + world.chinaNet().wisprHost(); }

    const std::string account = std::string("13300001111@") + sim::ChinaNetPortal::kRealm;
    const std::string password = "ct&Pass+2 x";
};

class QuorelWiFi : public PortalWorld {
protected:
    void SetUp() override {
        PortalWorld::SetUp();
        world.quorel().addAccount(user, token);
        ASSERT_TRUE(world.joinNetwork("QuorelWiFi"));
    }

    // Each login an attempt of its own; the last one's engine is kept.
    Json login(const std::string& url, const std::string& pwd) {
        last = QNQuorelWiFiProtocol();
        return last.loginByFormUsernamePassword(url, user, pwd);
    }

    std::string base() { return world.quorel().baseUrl(); }

    static std::set<std::string> fieldNames(const sim::SeenRequest& r) {
        std::vector<std::string> n = names(r.form);
        return {n.begin(), n.end()};
    }

    const std::string user = "4711-5001";
    const std::string token = "tok&en+1 ok";
    QNQuorelWiFiProtocol last;
};

class CmccVariants : public CmccWorld {
protected:
    sim::CmccZjPortal& zj() { return world.cmcc().zhejiang(); }
    sim::CmccJxPortal& jx() { return world.cmcc().jiangxi(); }
};

class CmccProtocol : public CmccWorld {
protected:
    sim::CmccPortal& portal() { return world.cmcc().generic(); }
};

}  // namespace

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

    QNChinaNetProtocol engine;
    EXPECT_EQ(engine.loginByFormUsernamePasswordIsUseR2(*probed, "13300001111", password, false), 50);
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
    ASSERT_TRUE(engine.getLogout());
    EXPECT_EQ(engine.getLogout()->value(), Json(*logoutUrl()));
    EXPECT_EQ(engine.getLoginResultCode(), "50");
    EXPECT_EQ(engine.getLoginResultMsg(), "Authentication success");
    EXPECT_EQ(engine.getLoginWlanHost(), "127.0.0.71");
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
    // The probe's login keeps its reading to itself; the portal accepted.
    EXPECT_FALSE(takeRecord());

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
        EXPECT_FALSE(logoutUrl()) << round;
        EXPECT_FALSE(takeRecord()) << round;
    }
}

TEST_F(QuorelWiFi, LoginThroughTheRedirectHopThenLogout) {
    const std::string address = QNQuorelWiFiProtocol::isNetworkAuthentication();
    ASSERT_EQ(address, world.quorel().loginPageUrl());

    EXPECT_EQ(login(address, token),
              Json({{"result_code", "0"}, {"result_msg", platform::Localizer::shared().text("QNGetOnlineSuccess")}}));
    EXPECT_TRUE(world.isLetThrough("QuorelWiFi"));
    EXPECT_EQ(QNQuorelWiFiProtocol::isNetworkAuthentication(), "0");
    EXPECT_EQ(last.lastResultCodeForTests(), "0");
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
    EXPECT_FALSE(last.cookieForTests());
    const std::string log = writtenLog();
    EXPECT_NE(log.find("[QNQuorelWiFiProtocol][loginByForm]跳转地址是: "), std::string::npos);
    EXPECT_EQ(log.find("hop1"), std::string::npos);

    const std::string session = world.quorel().sessions().at(0);
    // The address the session keeps with the acceptance; the engine writes
    // none itself.
    EXPECT_FALSE(QNSettingData::getLogoutUrl());
    ASSERT_TRUE(last.getLogout());
    EXPECT_EQ(last.getLogout()->value(), Json(base() + "/portal/logout/online?session=" + session));
    session_keys::keepLogout(last.getLogout());
    EXPECT_EQ(QNQuorelWiFiProtocol::loginOut(), 0);
    EXPECT_FALSE(world.isLetThrough("QuorelWiFi"));
    EXPECT_TRUE(world.quorel().sessions().empty());
}

TEST_F(CmccVariants, ZhejiangChainAndItsLogout) {
    zj().addAccount(kUser, kPassword);
    holdBy(zj().loginUrl());
    EXPECT_TRUE(QNCMCCBase::isZJPortalHost("127.0.0.51"));
    EXPECT_FALSE(QNCMCCBase::isJXPortalHost("127.0.0.51"));

    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced login" : "plain login");
        zj().setForceLogin(force);
        world.requests().clear();
        session_keys::keepLogout(QNCarrierSession::PortalLogout::none(QNCarrierSession::PortalLogout::Kind::Form));
        QNCMCCZJProtocol engine;
        ASSERT_EQ(engine.loginByFormUsernamePassword(zj().loginUrl(), kUser, kPassword), 0);

        std::vector<sim::SeenRequest> seen = seenBy("cmcc-zj");
        std::vector<std::string> expected = {"/zj/portal", "/zj/login.jsp", "/zj/portalLogin.do"};
        if (force) expected.push_back("/zj/portalForce.do");
        expected.insert(expected.end(), {"/zj/portalSubmit.do", "/zj/portalLoginRedirect.do"});
        ASSERT_EQ(paths(seen), expected);
        EXPECT_EQ(seen[0].header("User-Agent"), kDesktopAgent);
        // The redirect's cookie goes with the fetch of the page it leads to.
        EXPECT_EQ(seen[1].header("Cookie").value_or("").rfind("ZJHOP=", 0), 0u);
        const sim::SeenRequest& login = seen[2];
        EXPECT_EQ(login.header("User-Agent"), "G3WLAN");
        EXPECT_EQ(formOf(login, "userName"), kUser);
        EXPECT_EQ(formOf(login, "userPwd"), kPassword);
        // The confirmation's redirect is posted on with its header fields.
        EXPECT_TRUE(formOf(seen.back(), "Location").has_value());

        platform::Json form = keptAfter(engine);
        EXPECT_EQ(form.value("action", "").find(zj().baseUrl() + "/zj/portalLogout.do?paramStr="), 0u) << form;
        EXPECT_EQ(form.value("logoutType", ""), "user");
        EXPECT_FALSE(form.contains("userPwd"));
        EXPECT_TRUE(world.isLetThrough("CMCC"));
    }

    world.requests().clear();
    EXPECT_EQ(QNCMCCZJProtocol::loginOut(), 0);
    // The logout's confirmation answers 302, so it is posted a second time.
    EXPECT_EQ(paths(seenBy("cmcc-zj")), (std::vector<std::string>{"/zj/portalLogout.do", "/zj/portalLogoutSubmit.do",
                                                                  "/zj/portalLogoutSubmit.do"}));
    EXPECT_FALSE(world.isLetThrough("CMCC"));
    EXPECT_EQ(recordedOpCode(), std::nullopt);
}

TEST_F(CmccVariants, JiangxiWebAndClassicLogins) {
    using Kind = sim::CmccJxPortal::Kind;
    jx().addAccount(kUser, kPassword);
    holdBy(jx().loginUrl());
    EXPECT_TRUE(QNCMCCBase::isJXPortalHost("127.0.0.52"));

    struct Case {
        const char* what;
        Kind kind;
        std::string path;
        std::string userField, passwordField;
        std::string agent;
        std::string logoutPath;
        std::string logoutAgent;
    };
    const Case cases[] = {
        {"web login", Kind::Web, "/jx/webLogin.do", "bpssUSERNAME", "bpssBUSPWD", kDesktopAgent, "/jx/logout.do",
         kDesktopAgent},
        {"classic login", Kind::Classic, "/jx/login.do", "USER", "PWD", "G3WLAN", "/jx/classicLogout.do",
         QNHTTPUtil::clientUserAgent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jx().setKind(c.kind);
        world.requests().clear();
        session_keys::saveLogoutForm(platform::Json::object());
        QNCMCCJXProcotol engine;
        ASSERT_EQ(engine.loginByFormUsernamePassword(jx().loginUrl(), kUser, kPassword), 0);

        std::vector<sim::SeenRequest> seen = seenBy("cmcc-jx");
        ASSERT_EQ(paths(seen), (std::vector<std::string>{"/jx/portal", c.path}));
        EXPECT_EQ(seen[0].header("User-Agent"), kDesktopAgent);
        EXPECT_EQ(seen[1].header("User-Agent"), c.agent);
        EXPECT_EQ(formOf(seen[1], c.userField), kUser);
        EXPECT_EQ(formOf(seen[1], c.passwordField), kPassword);
        EXPECT_EQ(formOf(seen[1], "wlanacname"), sim::CmccJxPortal::kAcname);
        EXPECT_EQ(formOf(seen[1], "isSaveAuthInfo"), std::nullopt);
        EXPECT_EQ(engine.getLoginResultCode(), "0");
        // Only the status comment's own field is package information here.
        EXPECT_EQ(engine.getLoginPackageInfo(), "");
        EXPECT_EQ(engine.getLoginWlanHost(), "127.0.0.52");
        EXPECT_EQ(QNSettingData::getUserLoactionByAcName(), "jx");
        EXPECT_EQ(QNSettingData::getUserCity(), "南昌市");
        const platform::Json kept = keptAfter(engine);
        EXPECT_EQ(kept.value("action", "").find(jx().baseUrl() + c.logoutPath), 0u) << kept;
        EXPECT_TRUE(world.isLetThrough("CMCC"));

        world.requests().clear();
        EXPECT_EQ(QNCMCCJXProcotol::loginOut(), 0);
        seen = seenBy("cmcc-jx");
        ASSERT_EQ(paths(seen), std::vector<std::string>{c.logoutPath});
        EXPECT_EQ(seen[0].header("User-Agent"), c.logoutAgent);
        EXPECT_FALSE(world.isLetThrough("CMCC"));
    }
}

// However the success page names its logout address, the Jiangxi web
// login keeps the one address it names, whole, and logs out with it; two
// different addresses leave it unknown.
TEST_F(CmccVariants, JiangxiLogoutAddressWhereverThePageNamesIt) {
    using Markup = sim::CmccJxPortal::LogoutMarkup;
    jx().addAccount(kUser, kPassword);
    holdBy(jx().loginUrl());
    const struct {
        const char* what;
        Markup markup;
        bool loggedIn;
    } cases[] = {
        {"link and script", Markup::LinkAndScript, true},
        {"form action only", Markup::FormAction, true},
        {"script only", Markup::Script, true},
        {"relative link", Markup::RelativeLink, true},
        {"two different addresses", Markup::TwoAddresses, false},
        {"a link, and a script that builds the address", Markup::LinkAndBuiltScript, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jx().setLogoutMarkup(c.markup);
        session_keys::saveLogoutForm(platform::Json::object());
        QNCMCCJXProcotol engine;
        ASSERT_EQ(engine.loginByFormUsernamePassword(jx().loginUrl(), kUser, kPassword), c.loggedIn ? 0 : 1);
        if (!c.loggedIn) {
            EXPECT_FALSE(engine.getLogout());
            continue;
        }
        const platform::Json kept = keptAfter(engine);
        EXPECT_EQ(kept.value("action", "").rfind(jx().baseUrl() + "/jx/logout.do?sessionid=w", 0), 0u) << kept;
        EXPECT_TRUE(world.isLetThrough("CMCC"));
        EXPECT_EQ(QNCMCCJXProcotol::loginOut(), 0);
        EXPECT_FALSE(world.isLetThrough("CMCC"));
    }
}

TEST_F(CmccProtocol, LoginAndLogoutAtTheGenericPortal) {
    const std::string loginUrl = QNCMCCProtocol::isNetworkAuthentication();
    ASSERT_EQ(loginUrl, portal().loginUrl());

    QNCMCCProtocol engine;
    ASSERT_EQ(engine.loginByFormUsernamePassword(loginUrl, kUser, kPassword), 0);
    std::vector<sim::SeenRequest> seen = seenBy("cmcc");
    ASSERT_EQ(paths(seen), (std::vector<std::string>{"/portal", "/login"}));
    EXPECT_EQ(seen[0].header("User-Agent"), "G3WLAN");
    const sim::SeenRequest& post = seen[1];
    EXPECT_EQ(post.header("User-Agent"), "G3WLAN");
    EXPECT_EQ(formOf(post, "USER"), kUser);
    EXPECT_EQ(formOf(post, "PWD"), kPassword);
    EXPECT_EQ(formOf(post, "wlanacname"), sim::CmccPortal::kAcname);
    EXPECT_EQ(formOf(post, "actiontype"), "LOGIN");
    EXPECT_EQ(formOf(post, "ssid"), "");  // the page's "null"
    EXPECT_EQ(formOf(post, "action"), std::nullopt);
    // The session cookie the login page set comes back with the post.
    std::optional<std::string> cookie = post.header("Cookie");
    ASSERT_TRUE(cookie.has_value());
    EXPECT_EQ(cookie->rfind("JSESSIONID=s", 0), 0u) << *cookie;

    EXPECT_EQ(engine.getLoginResultCode(), "0");
    EXPECT_EQ(engine.getLoginResultMsg(), "登录成功，剩余时长120分钟");
    EXPECT_EQ(engine.getLoginPackageInfo(), "登录成功，剩余时长120分钟");
    EXPECT_EQ(engine.getLoginWlanHost(), "127.0.0.50");
    EXPECT_EQ(QNSettingData::getUserLoactionByAcName(), "zj");
    EXPECT_EQ(QNSettingData::getUserProvince(), "浙江");
    EXPECT_EQ(QNSettingData::getUserCity(), "杭州市");

    platform::Json form = keptAfter(engine);
    EXPECT_EQ(form.value("action", ""), portal().baseUrl() + "/logout");
    EXPECT_EQ(form.value("actiontype", ""), "LOGOUT");
    EXPECT_EQ(form.value("USER", ""), kUser);
    EXPECT_FALSE(form.contains("PWD"));
    EXPECT_TRUE(world.isLetThrough("CMCC"));
    EXPECT_EQ(QNCMCCProtocol::isNetworkAuthentication(), "0");

    world.requests().clear();
    EXPECT_EQ(QNCMCCProtocol::loginOut(), 0);
    seen = seenBy("cmcc");
    ASSERT_EQ(paths(seen), (std::vector<std::string>{"/logout"}));
    EXPECT_EQ(seen[0].header("User-Agent"), "G3WLAN");
    EXPECT_EQ(formOf(seen[0], "note"), sim::CmccPortal::kLogoutNote);
    EXPECT_FALSE(world.isLetThrough("CMCC"));

    // Logged out already: the portal says so, which ends the session as a
    // logout does and is no failure worth a record.
    EXPECT_EQ(QNCMCCProtocol::loginOut(), QNCMCCBase::kAlreadyOffline);
    EXPECT_EQ(recordedOpCode(), std::nullopt);

    engine.clearAllStatus();
    EXPECT_EQ(engine.getLoginResultCode(), "");
    EXPECT_EQ(engine.getLoginPackageInfo(), "");
}

// Pages and replies in GB18030, named so by the reply's Content-Type: the
// client's decoding, then the engine's reading, end in a login.
TEST_F(CmccProtocol, GbPagesByTheirContentTypeLogIn) {
    portal().addAccount(kUser, kPassword);
    portal().setCharset("gbk");
    holdBy(portal().loginUrl());
    QNCMCCProtocol engine;
    EXPECT_EQ(engine.loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), 0);
    EXPECT_EQ(engine.getLoginResultCode(), "0");
    EXPECT_EQ(recordedOpCode(), std::nullopt);
    EXPECT_EQ(paths(seenBy("cmcc")), (std::vector<std::string>{"/portal", "/login"}));
    const platform::Json kept = keptAfter(engine);
    EXPECT_EQ(kept.value("action", ""), portal().baseUrl() + "/logout");
    EXPECT_FALSE(kept.contains("PWD"));
}

// A logout form whose action is relative (to the post's address, or to the
// page a redirect led to), names only its path, or is empty (the page
// itself) is saved whole, and the logout reaches the portal with it. A
// success page without a logout form leaves the login form, posted back as
// a logout, which closes the session too.
TEST_F(CmccProtocol, ARelativeLogoutActionIsSavedWhole) {
    portal().addAccount(kUser, kPassword);
    holdBy(portal().loginUrl());
    const struct {
        const char* what;
        std::string action;
        bool behindRedirect;
        bool formShown;
        std::string saved;
        std::string logoutPath;
    } cases[] = {
        {"relative to the post", "logout", false, true, "/logout", "/logout"},
        {"by its path", "/result/logout", false, true, "/result/logout", "/result/logout"},
        {"relative to the page behind the redirect", "logout", true, true, "/result/logout", "/result/logout"},
        {"empty: the page itself", "", false, true, "/login", "/login"},
        {"no logout form on the success page", "logout", false, false, "/login", "/login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        portal().setLogoutAction(c.action);
        portal().setReplyBehindRedirect(c.behindRedirect);
        portal().setLogoutFormShown(c.formShown);
        session_keys::saveLogoutForm(platform::Json::object());
        QNCMCCProtocol engine;
        ASSERT_EQ(engine.loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), 0);
        const platform::Json kept = keptAfter(engine);
        EXPECT_EQ(kept.value("action", ""), portal().baseUrl() + c.saved);
        EXPECT_EQ(kept.value("actiontype", ""), "LOGOUT");
        EXPECT_TRUE(world.isLetThrough("CMCC"));

        world.requests().clear();
        EXPECT_EQ(QNCMCCProtocol::loginOut(), 0);
        EXPECT_EQ(paths(seenBy("cmcc")), std::vector<std::string>{c.logoutPath});
        EXPECT_FALSE(world.isLetThrough("CMCC"));
    }
}
