/*
 * Runs QNCMCCProtocol against the simulated generic portal. The probe yields the login address,
 * the login fetches that page and posts its form, and the logout posts the form the login saved.
 * Results live in static state behind the getters, so the first test's steps depend on their
 * order. The second test takes the address from the portal itself and repeats the login over GBK
 * pages.
 */
#include "portal/QNCMCCProtocol.h"
#include "tests/portal/CmccWorld.h"

namespace {

class CmccProtocol : public CmccWorld {
protected:
    sim::CmccPortal& portal() { return world.cmcc().generic(); }
};

}  // namespace

TEST_F(CmccProtocol, LoginAndLogoutAtTheGenericPortal) {
    QNCMCCProtocol::clearAllStatus();
    // While the portal holds the client, the probe returns the login page's address; once let
    // through, it returns "0", as checked after the login.
    const std::string loginUrl = QNCMCCProtocol::isNetworkAuthentication();
    ASSERT_EQ(loginUrl, portal().loginUrl());

    ASSERT_EQ(QNCMCCProtocol::loginByFormUsernamePassword(loginUrl, kUser, kPassword), 0);
    std::vector<sim::SeenRequest> seen = seenBy("cmcc");
    ASSERT_EQ(paths(seen), (std::vector<std::string>{"/portal", "/login"}));
    EXPECT_EQ(seen[0].header("User-Agent"), "G3WLAN");
    // This refers into seen, so it must not be used after seen is assigned again for the logout.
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
    // Searching backwards from position 0 makes this a prefix test, leaving the rest of the
    // session number open.
    EXPECT_EQ(cookie->rfind("JSESSIONID=s", 0), 0u) << *cookie;

    EXPECT_EQ(QNCMCCProtocol::getLoginResultCode(), "0");
    EXPECT_EQ(QNCMCCProtocol::getLoginResultMsg(), "登录成功，剩余时长120分钟");
    EXPECT_EQ(QNCMCCProtocol::getLoginPackageInfo(), "登录成功，剩余时长120分钟");
    EXPECT_EQ(QNCMCCProtocol::getLoginWlanHost(), "127.0.0.50");
    EXPECT_EQ(QNSettingData::getUserLoactionByAcName(), "zj");
    EXPECT_EQ(QNSettingData::getUserProvince(), "浙江");
    EXPECT_EQ(QNSettingData::getUserCity(), "杭州市");

    // What is saved is the logout form, ready to post: its target is already the logout address.
    platform::Json form = savedForm();
    EXPECT_EQ(form.value("action", ""), portal().baseUrl() + "/logout");
    EXPECT_EQ(form.value("actiontype", ""), "LOGOUT");
    EXPECT_EQ(form.value("USER", ""), kUser);
    EXPECT_FALSE(form.contains("PWD"));
    EXPECT_TRUE(world.isLetThrough("CMCC"));
    EXPECT_EQ(QNCMCCProtocol::isNetworkAuthentication(), "0");

    // Emptying the record leaves the logout as the only request for the next check.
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

// Pages and replies in GB18030, named so by the reply's Content-Type: the
// client's decoding, then the engine's reading, end in a login.
TEST_F(CmccProtocol, GbPagesByTheirContentTypeLogIn) {
    portal().addAccount(kUser, kPassword);
    // The charset must be set before the login, which reads both the page and the reply in it.
    portal().setCharset("gbk");
    holdBy(portal().loginUrl());
    EXPECT_EQ(QNCMCCProtocol::loginByFormUsernamePassword(portal().loginUrl(), kUser, kPassword), 0);
    EXPECT_EQ(QNCMCCProtocol::getLoginResultCode(), "0");
    EXPECT_EQ(recordedOpCode(), std::nullopt);
    EXPECT_EQ(paths(seenBy("cmcc")), (std::vector<std::string>{"/portal", "/login"}));
    EXPECT_EQ(savedForm().value("action", ""), portal().baseUrl() + "/logout");
    EXPECT_FALSE(savedForm().contains("PWD"));
}
