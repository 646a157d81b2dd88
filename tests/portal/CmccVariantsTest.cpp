#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"
#include "tests/portal/CmccWorld.h"

namespace {

constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

class CmccVariants : public CmccWorld {
protected:
    sim::CmccZjPortal& zj() { return world.cmcc().zhejiang(); }
    sim::CmccJxPortal& jx() { return world.cmcc().jiangxi(); }
};

}  // namespace

TEST_F(CmccVariants, ZhejiangChainAndItsLogout) {
    zj().addAccount(kUser, kPassword);
    holdBy(zj().loginUrl());
    EXPECT_TRUE(QNCMCCBase::isZJPortalHost("127.0.0.51"));
    EXPECT_FALSE(QNCMCCBase::isJXPortalHost("127.0.0.51"));
    QNCMCCProtocol::clearAllStatus();
    const std::optional<std::string> genericCode = QNCMCCProtocol::getLoginResultCode();

    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced login" : "plain login");
        zj().setForceLogin(force);
        world.requests().clear();
        ASSERT_EQ(QNCMCCZJProtocol::loginByFormUsernamePassword(zj().loginUrl(), kUser, kPassword), 0);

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

        platform::Json form = savedForm();
        EXPECT_EQ(form.value("action", "").find(zj().baseUrl() + "/zj/portalLogout.do?paramStr="), 0u) << form;
        EXPECT_EQ(form.value("logoutType", ""), "user");
        EXPECT_FALSE(form.contains("userPwd"));
        EXPECT_TRUE(world.isLetThrough("CMCC"));
    }
    // A Zhejiang login leaves the generic engine's result alone.
    EXPECT_EQ(QNCMCCProtocol::getLoginResultCode(), genericCode);

    world.requests().clear();
    EXPECT_EQ(QNCMCCZJProtocol::loginOut(), 0);
    // The logout's confirmation answers 302, so it is posted a second time.
    EXPECT_EQ(paths(seenBy("cmcc-zj")), (std::vector<std::string>{"/zj/portalLogout.do", "/zj/portalLogoutSubmit.do",
                                                                  "/zj/portalLogoutSubmit.do"}));
    EXPECT_FALSE(world.isLetThrough("CMCC"));
    EXPECT_EQ(recordedOpCode(), std::nullopt);

    // Refused: the chain never reaches a confirmation.
    EXPECT_EQ(QNCMCCZJProtocol::loginByFormUsernamePassword(zj().loginUrl(), kUser, "wrong"), 1);
    EXPECT_EQ(recordedOpCode(), "1002");
    // Gone from the portal: the logout reply has no confirmation form.
    clearRecord();
    EXPECT_EQ(QNCMCCZJProtocol::loginOut(), 1);
    EXPECT_EQ(recordedOpCode(), "1003");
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
        QNCMCCJXProcotol::clearAllStatus();
        world.requests().clear();
        ASSERT_EQ(QNCMCCJXProcotol::loginByFormUsernamePassword(jx().loginUrl(), kUser, kPassword), 0);

        std::vector<sim::SeenRequest> seen = seenBy("cmcc-jx");
        ASSERT_EQ(paths(seen), (std::vector<std::string>{"/jx/portal", c.path}));
        EXPECT_EQ(seen[0].header("User-Agent"), kDesktopAgent);
        EXPECT_EQ(seen[1].header("User-Agent"), c.agent);
        EXPECT_EQ(formOf(seen[1], c.userField), kUser);
        EXPECT_EQ(formOf(seen[1], c.passwordField), kPassword);
        EXPECT_EQ(formOf(seen[1], "wlanacname"), sim::CmccJxPortal::kAcname);
        EXPECT_EQ(formOf(seen[1], "isSaveAuthInfo"), std::nullopt);
        EXPECT_EQ(QNCMCCJXProcotol::getLoginResultCode(), "0");
        // Only the status comment's own field is package information here.
        EXPECT_EQ(QNCMCCJXProcotol::getLoginPackageInfo(), "");
        EXPECT_EQ(QNCMCCJXProcotol::getLoginWlanHost(), "127.0.0.52");
        EXPECT_EQ(QNSettingData::getUserLoactionByAcName(), "jx");
        EXPECT_EQ(QNSettingData::getUserCity(), "南昌市");
        EXPECT_EQ(savedForm().value("action", "").find(jx().baseUrl() + c.logoutPath), 0u) << savedForm();
        EXPECT_TRUE(world.isLetThrough("CMCC"));

        world.requests().clear();
        EXPECT_EQ(QNCMCCJXProcotol::loginOut(), 0);
        seen = seenBy("cmcc-jx");
        ASSERT_EQ(paths(seen), std::vector<std::string>{c.logoutPath});
        EXPECT_EQ(seen[0].header("User-Agent"), c.logoutAgent);
        EXPECT_FALSE(world.isLetThrough("CMCC"));
    }

    // A refused classic login keeps the last logout form.
    const platform::Json before = savedForm();
    EXPECT_EQ(QNCMCCJXProcotol::loginByFormUsernamePassword(jx().loginUrl(), kUser, "wrong"), 1);
    EXPECT_EQ(QNCMCCJXProcotol::getLoginResultCode(), "1");
    EXPECT_EQ(savedForm(), before);
    EXPECT_EQ(recordedOpCode(), "1");
}

TEST_F(CmccVariants, NoPasswordReachesTheLog) {
    const std::string password = "Zq9-secret&pw";
    struct Case {
        const char* what;
        std::string loginUrl;
        int (*login)(const std::string&, const std::string&, const std::string&);
    };
    world.cmcc().jiangxi().setKind(sim::CmccJxPortal::Kind::Classic);
    const Case cases[] = {
        {"generic", world.cmcc().generic().loginUrl(), &QNCMCCProtocol::loginByFormUsernamePassword},
        {"Zhejiang", zj().loginUrl(), &QNCMCCZJProtocol::loginByFormUsernamePassword},
        {"Jiangxi classic", jx().loginUrl(), &QNCMCCJXProcotol::loginByFormUsernamePassword},
    };
    for (const Case& c : cases) {
        holdBy(c.loginUrl);
        EXPECT_EQ(c.login(c.loginUrl, kUser, password), 0) << c.what;
    }
    jx().setKind(sim::CmccJxPortal::Kind::Web);
    EXPECT_EQ(QNCMCCJXProcotol::loginByFormUsernamePassword(jx().loginUrl(), kUser, password), 0);

    const std::string log = logText();
    EXPECT_NE(log.find("[QNCMCCZJProtocol][loginByDic]检查logoutFormField内容"), std::string::npos);
    EXPECT_NE(log.find("[bpssBUSPWD=XXX"), std::string::npos);
    EXPECT_EQ(log.find("Zq9-secret"), std::string::npos);
    EXPECT_EQ(log.find("JSESSIONID=s"), std::string::npos);
}
