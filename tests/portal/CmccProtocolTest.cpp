#include <functional>

#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"
#include "tests/portal/CmccWorld.h"

namespace {

class CmccProtocol : public CmccWorld {
protected:
    sim::CmccPortal& portal() { return world.cmcc().generic(); }
};

}  // namespace

TEST_F(CmccProtocol, LoginAndLogoutAtTheGenericPortal) {
    QNCMCCProtocol::clearAllStatus();
    const std::string loginUrl = QNCMCCProtocol::isNetworkAuthentication();
    ASSERT_EQ(loginUrl, portal().loginUrl());

    ASSERT_EQ(QNCMCCProtocol::loginByFormUsernamePassword(loginUrl, kUser, kPassword), 0);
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

    EXPECT_EQ(QNCMCCProtocol::getLoginResultCode(), "0");
    EXPECT_EQ(QNCMCCProtocol::getLoginResultMsg(), "登录成功，剩余时长120分钟");
    EXPECT_EQ(QNCMCCProtocol::getLoginPackageInfo(), "登录成功，剩余时长120分钟");
    EXPECT_EQ(QNCMCCProtocol::getLoginWlanHost(), "127.0.0.50");
    EXPECT_EQ(QNSettingData::getUserLoactionByAcName(), "zj");
    EXPECT_EQ(QNSettingData::getUserProvince(), "浙江");
    EXPECT_EQ(QNSettingData::getUserCity(), "杭州市");

    platform::Json form = savedForm();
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

    // Logged out already: the portal says so, which is no failure worth a record.
    EXPECT_EQ(QNCMCCProtocol::loginOut(), 1);
    EXPECT_EQ(recordedOpCode(), std::nullopt);

    QNCMCCProtocol::clearAllStatus();
    EXPECT_EQ(QNCMCCProtocol::getLoginResultCode(), "");
    EXPECT_EQ(QNCMCCProtocol::getLoginPackageInfo(), "");
}

TEST_F(CmccProtocol, OutcomesOfALogin) {
    using Verdict = sim::CmccPortal::Verdict;
    const std::string base = portal().baseUrl();
    const std::string port = base.substr(base.rfind(':'));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string password;
        int result;
        std::optional<std::string> code;    // the result getter afterwards
        std::optional<std::string> record;  // the failure record's code
        std::vector<std::string> portalPaths;
        std::string savedAction;  // the saved logout form's target; "" when nothing was saved
    };
    const Case cases[] = {
        {"refused", [] {}, "wrong", 1, "1", "1", {"/portal", "/login"}, "/login"},
        {"try again later",
         [&] { portal().setVerdict(Verdict::Busy); },
         kPassword,
         1,
         "3",
         std::nullopt,
         {"/portal", "/login"},
         "/login"},
        {"105, then online",
         [&] { portal().setVerdict(Verdict::Pending); },
         kPassword,
         0,
         "0",
         std::nullopt,
         {"/portal", "/login"},
         "/login"},
        {"no status comment, then online",
         [&] { portal().setVerdict(Verdict::NoComment); },
         kPassword,
         0,
         "0",
         std::nullopt,
         {"/portal", "/login"},
         "/login"},
        {"not on the whitelist",
         [&] { holdBy("http://localhost" + port + "/portal?wlanacname=1037.0571.571.00"); },
         kPassword,
         -1,
         std::nullopt,
         "-2",
         {},
         ""},
        {"scheme in capitals: the text is taken for a page",
         [&] { holdBy("HTTP://127.0.0.50" + port + "/portal?wlanacname=1037.0571.571.00"); },
         kPassword,
         -1,
         std::nullopt,
         "1002",
         {},
         ""},
        {"province not allowed",
         [] { QNSettingData::saveAllowLocation("js,sh"); },
         kPassword,
         -3,
         std::nullopt,
         "-3",
         {},
         ""},
        {"host not allowed: whole entries only",
         [] { QNSettingData::saveAllowHost("127.0.0.500,127.0.0.5"); },
         kPassword,
         -4,
         std::nullopt,
         "-4",
         {},
         ""},
        {"both limits met",
         [] {
             QNSettingData::saveAllowLocation("JS, ZJ");
             QNSettingData::saveAllowHost("10.0.0.1,127.0.0.50");
         },
         kPassword,
         0,
         "0",
         std::nullopt,
         {"/portal", "/login"},
         "/logout"},
        {"page behind a redirect",
         [&] { portal().setPageBehindRedirect(true); },
         kPassword,
         0,
         "0",
         std::nullopt,
         {"/portal", "/portal/login.jsp", "/login"},
         "/logout"},
        {"GB18030 pages",
         [&] { portal().setCharset("gbk"); },
         kPassword,
         0,
         "0",
         std::nullopt,
         {"/portal", "/login"},
         "/logout"},
        {"both posts lost, then online",
         [&] {
             portal().dropRequests("/login", 2);
             world.letThrough("CMCC", true);
         },
         kPassword,
         0,
         "0",
         std::nullopt,
         {"/portal", "/login", "/login"},
         "/login"},
        {"both posts lost",
         [&] { portal().dropRequests("/login", 2); },
         kPassword,
         1,
         std::nullopt,
         std::nullopt,
         {"/portal", "/login", "/login"},
         ""},
    };
    portal().addAccount(kUser, kPassword);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNCMCCProtocol::clearAllStatus();
        QNCMCCWisprParam::saveCMCCLoginParam(platform::Json::object());
        clearRecord();
        platform::Analytics::shared().clearForTests();
        QNSettingData::saveAllowLocation("");
        QNSettingData::saveAllowHost("");
        portal().setVerdict(Verdict::Accept);
        portal().setCharset("utf-8");
        portal().setPageBehindRedirect(false);
        portal().clearDrops();
        holdBy(portal().loginUrl());
        world.letThrough("CMCC", false);
        c.arrange();
        world.requests().clear();
        const double before = clock_->now();

        const std::string loginUrl = world.wifi().currentHotspot()->portalLoginUrl;
        EXPECT_EQ(QNCMCCProtocol::loginByFormUsernamePassword(loginUrl, kUser, c.password), c.result);
        EXPECT_EQ(QNCMCCProtocol::getLoginResultCode(), c.code.has_value() ? c.code : std::optional<std::string>(""));
        EXPECT_EQ(recordedOpCode(), c.record);
        EXPECT_EQ(paths(seenBy("cmcc")), c.portalPaths);
        const std::string action = savedForm().value("action", "");
        EXPECT_EQ(action.empty() ? "" : action.substr(base.size()), c.savedAction);
        EXPECT_FALSE(savedForm().contains("PWD"));

        if (c.record == "-2") {
            std::vector<platform::Analytics::Event> events = platform::Analytics::shared().events();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, "ios_monitor_fake");
            EXPECT_EQ(events[0].attributes["wlanHost"], "localhost");
            EXPECT_EQ(events[0].attributes["ssid"], "CMCC");
            EXPECT_EQ(recordedHost(), "localhost");
        } else if (c.record) {
            EXPECT_EQ(recordedHost(), "127.0.0.50");
        }
        // A success by probe keeps the submitted fields, without credentials,
        // for the logout, and waits on the clock rather than for real.
        if (c.result == 0 && c.savedAction == "/login") {
            EXPECT_EQ(savedForm().value("actiontype", ""), "LOGOUT");
            EXPECT_FALSE(savedForm().contains("USER"));
            EXPECT_EQ(QNCMCCProtocol::getLoginResultMsg(), "");
            EXPECT_GE(clock_->now() - before, 2.0);
        }
    }
}

TEST_F(CmccProtocol, AbsentValuesEndInFailures) {
    const std::string formWithoutAction =
        "<html><body><form name=\"loginform\"><input name=\"USER\" value=\"\"></form></body></html>";
    struct Case {
        const char* what;
        sim::Fault reply;  // the portal's answer to the login page fetch
        int result;
    };
    const Case cases[] = {
        {"302 without a Location", sim::Fault::statusReply(302, "moved"), -1},
        {"form without an action", sim::Fault::statusReply(200, formWithoutAction, "text/html; charset=utf-8"), 1},
        {"empty page", sim::Fault::statusReply(200, "", "text/html"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecord();
        portal().fault("/portal", c.reply);
        world.requests().clear();
        EXPECT_EQ(QNCMCCProtocol::loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), c.result);
        EXPECT_EQ(recordedOpCode(), "1002");
        EXPECT_EQ(paths(seenBy("cmcc")), std::vector<std::string>{"/portal"});
    }

    // Nothing saved to log out with: every engine says so without a request.
    world.requests().clear();
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(), std::nullopt);
    EXPECT_EQ(QNCMCCProtocol::loginOut(), 1);
    EXPECT_EQ(QNCMCCZJProtocol::loginOut(), 1);
    EXPECT_EQ(QNCMCCJXProcotol::loginOut(), 1);
    EXPECT_TRUE(world.requests().all().empty());
}
