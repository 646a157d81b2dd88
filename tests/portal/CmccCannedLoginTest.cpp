// The generic China Mobile engine's decisions after its login post, over
// canned replies: the portal's status comment, lost posts, the post's
// redirect, and the probe that settles what the portal left open.
#include <optional>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"
#include "portal/PortalTransport.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "sim/PortalPages.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/portal/CannedProbe.h"

namespace {

constexpr const char* kLoginUrl = "http://192.0.2.101/portal?wlanacname=1037.0571.571.00&wlanuserip=10.2.3.4";
constexpr const char* kAction = "http://192.0.2.101/login";
constexpr const char* kLogout = "http://192.0.2.101/logout";

// The portal's login page, then each post answered in turn (nothing once
// the answers run out), and the public site online or not.
struct CannedPortal {
    struct Post {
        std::string url;
        int netType;
        std::optional<std::string> cookie;
        size_t fields;
    };

    std::vector<CannedProbe::Answer> answers;
    CannedProbe probe;
    std::vector<Post> posts;

    portal::PortalTransport transport() {
        portal::PortalTransport t;
        t.probe = probe.transport();
        t.page = [](const std::string&, const std::optional<std::string>&, const std::string&) {
            return CannedProbe::reply(200, {{"Content-Type", "text/html; charset=utf-8"}, {"Set-Cookie", "PORTAL=1"}},
                                      sim::PortalPages::cmccLoginPage(kAction, "1037.0571.571.00"))
                .http();
        };
        t.post = [this](const std::string& url, const QNFormPairs& fields, const std::optional<std::string>& cookie,
                        int netType) {
            posts.push_back({url, netType, cookie, fields.size()});
            return posts.size() <= answers.size() ? answers[posts.size() - 1].http() : CannedProbe::nothing().http();
        };
        // Only a login address is given here, never a page as text.
        t.loginPost = [](const std::string&, const QNFormPairs&, const std::optional<std::string>&) {
            return CannedProbe::nothing().http();
        };
        return t;
    }
};

class CmccCannedLogin : public CoreTest {};

CannedProbe::Answer verdict(const std::string& status, const std::string& message, const std::string& package = "") {
    return CannedProbe::reply(200, {{"Content-Type", "text/html; charset=utf-8"}},
                              sim::PortalPages::cmccLoginReply(status, message, package, kLogout));
}

}  // namespace

TEST_F(CmccCannedLogin, VerdictsAfterThePost) {
    using C = CannedProbe;
    const C::Answer redirect = C::reply(302, {{"Location", "/login/done"}, {"Set-Cookie", "STEP=2"}});
    struct Case {
        const char* what;
        std::vector<C::Answer> answers;
        bool online;
        int result;
        std::string code;     // the result getter afterwards ("" for none)
        std::string package;  // likewise
        std::vector<int> netTypes;
        std::optional<std::string> record;  // the failure record's code
        std::string savedAction;            // the saved logout form's target
    };
    const Case cases[] = {
        {"accepted", {verdict("0", "登录成功")}, false, 0, "0", "", {1}, std::nullopt, kLogout},
        {"remaining time becomes the package", {verdict("0", "剩余时长120分钟")}, false, 0, "0", "剩余时长120分钟",
         {1}, std::nullopt, kLogout},
        {"the package field", {verdict("0", "登录成功", "套餐A")}, false, 0, "0", "套餐A", {1}, std::nullopt, kLogout},
        {"refused", {verdict("1", "密码错误")}, true, 1, "1", "", {1}, "1", kAction},
        {"try again later is no failure", {verdict("3", "请稍后重试")}, false, 1, "3", "", {1}, std::nullopt,
         kAction},
        {"105, then online", {verdict("105", "处理中")}, true, 0, "0", "", {1}, std::nullopt, kAction},
        {"105, still offline", {verdict("105", "处理中")}, false, 1, "105", "", {1}, "105", kAction},
        {"no status comment, offline", {C::reply(200, {{"Content-Type", "text/html"}}, "<html>ok</html>")}, false, 1,
         "-1", "", {1}, "-1", kAction},
        {"first post lost, second answers", {C::nothing(), verdict("0", "登录成功")}, false, 0, "0", "", {1, 4},
         std::nullopt, kLogout},
        {"both posts lost, then online", {}, true, 0, "0", "", {1, 4}, std::nullopt, kAction},
        // A lost exchange is the hotspot's trouble, not the portal's: no record.
        {"both posts lost", {}, false, 1, "", "", {1, 4}, std::nullopt, ""},
        {"the post's redirect followed", {redirect, verdict("0", "登录成功")}, false, 0, "0", "", {1, 1},
         std::nullopt, kLogout},
        {"the post's redirect lost", {redirect}, false, 1, "", "", {1, 1}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNCMCCProtocol::clearAllStatus();
        QNCMCCWisprParam::saveCMCCLoginParam(platform::Json::object());
        platform::UserDefaults::standard().remove("log_error_code");
        QNSettingData::saveLogOpenFlag(true);
        CannedPortal portal;
        portal.answers = c.answers;
        portal.probe.http = c.online ? C::icon() : C::nothing();

        EXPECT_EQ(QNCMCCProtocol::loginByFormUsernamePassword(kLoginUrl, "13800138000", "pw", portal.transport()),
                  c.result);
        EXPECT_EQ(QNCMCCProtocol::getLoginResultCode().value_or(""), c.code);
        EXPECT_EQ(QNCMCCProtocol::getLoginPackageInfo().value_or(""), c.package);
        std::vector<int> netTypes;
        for (const auto& post : portal.posts) netTypes.push_back(post.netType);
        EXPECT_EQ(netTypes, c.netTypes);
        std::optional<platform::Json> record = stored("log_error_code");
        EXPECT_EQ(record ? std::optional<std::string>(record->value("opCode", "")) : std::nullopt, c.record);
        const platform::Json saved = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
        EXPECT_EQ(saved.value("action", ""), c.savedAction);
        EXPECT_FALSE(saved.contains("PWD"));
        // Every post goes to the form's target with the login page's cookie;
        // the redirect's own is posted on, with no fields.
        ASSERT_FALSE(portal.posts.empty());
        EXPECT_EQ(portal.posts[0].url, kAction);
        EXPECT_EQ(portal.posts[0].cookie, "PORTAL=1");
        if (c.answers.size() > 0 && c.answers[0].status == 302) {
            EXPECT_EQ(portal.posts[1].url, "http://192.0.2.101/login/done");
            EXPECT_EQ(portal.posts[1].cookie, "STEP=2");
            EXPECT_EQ(portal.posts[1].fields, 0u);
        }
    }
}
