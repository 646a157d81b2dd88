// Portal pages and replies as real portals write them: charsets declared only
// in <meta>, table layouts, form names in any letter case, hidden fields
// named "action", comments and odd spacing, redirects by path alone.
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "sim/PortalPages.h"
#include "tests/portal/CmccWorld.h"

namespace {

class RealPortalPages : public CmccWorld {
protected:
    sim::CmccPortal& portal() { return world.cmcc().generic(); }

    // A GB2312 login page that names its charset only in <meta> (the reply's
    // Content-Type is a bare "text/html"), laid out in a table, its login
    // form after a search form and named in mixed case.
    std::string gbLoginPage() {
        const std::string page = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<!-- 中国移动 WLAN 门户 -->
<META http-equiv=Content-Type content="text/html; charset=gb2312">
<title>中国移动WLAN业务</title>
</head>
<body>
<form name="search" action=")" + portal().baseUrl() +
                                 R"(/search"><input type="text" name="q" value=""></form>
<form  method=post name="LoginForm"   action=")" + portal().baseUrl() +
                                 R"(/login" >
<table width="100%" border=0 cellpadding=2>
  <tr><td>手机号码：</td><td><input type="text" name="USER" value="" size=20></td></tr>
  <tr><td>密码：</td><td><input type="password" name="PWD" value="" size=20></td></tr>
  <tr><td colspan=2>
    <input type="hidden" name="wlanacname" value=")" + std::string(sim::CmccPortal::kAcname) +
                                 R"(">
    <input type="hidden" name="区域" value="杭州">
    <input type="hidden" name="action" value="login">
    <input type="submit" value="登 录">
  </td></tr>
</table>
</form>
</body>
</html>
)";
        return sim::PortalPages::gb18030(page);
    }
};

}  // namespace

TEST_F(RealPortalPages, GbPageWithMetaCharsetAndTableLayoutLogsIn) {
    portal().addAccount(kUser, kPassword);
    portal().fault("/portal", sim::Fault::statusReply(200, gbLoginPage(), "text/html"));
    holdBy(portal().loginUrl());

    ASSERT_EQ(QNCMCCProtocol().loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), 0);
    std::vector<sim::SeenRequest> posts;
    for (const sim::SeenRequest& r : seenBy("cmcc"))
        if (r.method == "POST") posts.push_back(r);
    ASSERT_EQ(posts.size(), 1u);
    const sim::SeenRequest& post = posts[0];
    EXPECT_EQ(post.path, "/login");
    EXPECT_EQ(formOf(post, "USER"), kUser);
    EXPECT_EQ(formOf(post, "PWD"), kPassword);
    // The hidden fields go back as the page held them: Chinese text intact,
    // and a field named "action" posted like any other.
    EXPECT_EQ(formOf(post, "区域"), "杭州");
    EXPECT_EQ(formOf(post, "action"), "login");
    EXPECT_EQ(formOf(post, "wlanacname"), sim::CmccPortal::kAcname);
    EXPECT_FALSE(recordedOpCode());
}

TEST_F(RealPortalPages, RetryLaterInAGbReplyIsNoFailure) {
    portal().addAccount(kUser, kPassword);
    const std::string reply = sim::PortalPages::gb18030(R"(<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=GBK" />
</head>
<body>
<!--cmcccs|login_res|3|系统繁忙，请稍后重试|-->
<div>系统繁忙，请稍后重试</div>
</body>
</html>
)");
    portal().fault("/login", sim::Fault::statusReply(200, reply, "text/html"));
    holdBy(portal().loginUrl());

    QNCMCCProtocol engine;
    EXPECT_EQ(engine.loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), 1);
    EXPECT_EQ(engine.getLoginResultCode(), "3");
    EXPECT_EQ(engine.getLoginResultMsg(), "系统繁忙，请稍后重试");
    EXPECT_FALSE(recordedOpCode());
}

TEST_F(RealPortalPages, RedirectsByPathAloneAreFollowed) {
    // The generic engine's login page one hop away.
    portal().addAccount(kUser, kPassword);
    portal().setPageBehindRedirect(true);
    portal().setRelativeRedirects(true);
    holdBy(portal().loginUrl());
    EXPECT_EQ(QNCMCCProtocol().loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), 0);
    EXPECT_EQ(paths(seenBy("cmcc")), (std::vector<std::string>{"/portal", "/portal/login.jsp", "/login"}));
    EXPECT_FALSE(recordedOpCode());

    // Zhejiang: the page behind its redirect, and the confirmation whose
    // redirect leads to the page with the logout form.
    sim::CmccZjPortal& zj = world.cmcc().zhejiang();
    zj.addAccount(kUser, kPassword);
    zj.setRelativeRedirects(true);
    holdBy(zj.loginUrl());
    world.requests().clear();
    QNCMCCZJProtocol engine;
    EXPECT_EQ(engine.loginByFormUsernamePassword(zj.loginUrl(), kUser, kPassword), 0);
    EXPECT_EQ(paths(seenBy("cmcc-zj")),
              (std::vector<std::string>{"/zj/portal", "/zj/login.jsp", "/zj/portalLogin.do", "/zj/portalSubmit.do",
                                        "/zj/portalLoginRedirect.do"}));
    const platform::Json kept = keptAfter(engine);
    EXPECT_EQ(kept.value("action", "").find(zj.baseUrl() + "/zj/portalLogout.do?paramStr="), 0u) << kept;
    EXPECT_FALSE(recordedOpCode());
}

TEST_F(RealPortalPages, OwnBrandLoginPageBehindARelativeRedirect) {
    world.quorel().addAccount("4711", "token");
    world.quorel().setRelativeRedirects(true);
    ASSERT_TRUE(world.joinNetwork("QuorelWiFi"));
    const platform::Json result =
        QNQuorelWiFiProtocol().loginByFormUsernamePassword(world.quorel().loginPageUrl(), "4711", "token");
    EXPECT_EQ(result.value("result_code", ""), "0") << result;
    EXPECT_EQ(world.requests().forPath("/portal/page").size(), 1u);
}

TEST_F(RealPortalPages, LogoutReplyReadByItsMetaCharset) {
    // A UTF-8 reply whose header names no charset: read by the page's own
    // <meta>, not as GB18030.
    session_keys::saveLogoutForm({{"action", portal().baseUrl() + "/logout"}, {"sessionid", "u1"}});
    portal().fault("/logout", sim::Fault::statusReply(200, R"(<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>
<body>
<!--cmcccs|logout_res|1|您已自动下线|-->
</body>
</html>
)",
                                                      "text/html"));
    EXPECT_EQ(QNCMCCProtocol::loginOut(), QNCMCCBase::kAlreadyOffline);
    EXPECT_FALSE(recordedOpCode());
    EXPECT_NE(logText().find("您已自动下线"), std::string::npos);
}
