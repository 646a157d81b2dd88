// A login attempt owns what its engine reads: the portal's result and the
// login page's cookie. Attempts one after the other, and attempts running at
// once, never see each other's.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/QNSettingData.h"
#include "portal/CmccEngines.h"
#include "portal/QNCMCCProtocol.h"
#include "sim/PortalPages.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/portal/CannedExchanges.h"
#include "tests/portal/CannedProbe.h"

namespace {

using C = CannedProbe;

constexpr const char* kUser = "13800138000";
constexpr const char* kPassword = "pw";

class LoginAttempts : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        onWifi("CMCC");
    }

    static C::Answer html(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
        more.emplace_back("Content-Type", "text/html; charset=utf-8");
        return C::reply(200, std::move(more), body);
    }
};

// Holds each arrival until all have arrived; false when they did not
// within 30 s.
class Meeting {
public:
    explicit Meeting(int parties) : left_(parties) {}

    bool arriveAndWait() {
        std::unique_lock<std::mutex> lock(mu_);
        if (--left_ <= 0) {
            cv_.notify_all();
            return true;
        }
        return cv_.wait_for(lock, std::chrono::seconds(30), [this] { return left_ <= 0; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int left_;
};

}  // namespace

// Each engine's attempts in a row: a refusal, an acceptance whose page came
// through a redirect (no cookie of its own), and one that never reaches the
// portal. Only a retry within one attempt goes on with what its first try
// was given.
TEST_F(LoginAttempts, InARowEachReadsOnlyItsOwn) {
    struct Engine {
        const char* what;
        portal::CmccEngine engine;
        std::string base;
        std::string acname;
        int postNetType;
    };
    const Engine engines[] = {
        {"generic", portal::CmccEngine::Generic, "http://192.0.2.101", "1037.0571.571.00", 1},
        {"Jiangxi", portal::CmccEngine::Jiangxi, "http://192.0.2.105", "1037.0791.791.00", 4},
    };
    for (const Engine& e : engines) {
        SCOPED_TRACE(e.what);
        const std::string loginUrl = e.base + "/portal?wlanacname=" + e.acname + "&wlanuserip=10.2.3.4";
        const std::string action = e.base + "/login";
        const C::Answer page = html(sim::PortalPages::cmccLoginPage(action, e.acname), {{"Set-Cookie", "PAGE=1"}});
        const C::Answer hop = C::reply(302, {{"Location", "/portal/login.jsp"}, {"Set-Cookie", "HOP=2"}});
        const C::Answer refused = html(sim::PortalPages::cmccLoginReply("1", "用户名或密码错误", "", ""));
        const C::Answer accepted = html(sim::PortalPages::cmccLoginReply("0", "登录成功", "套餐A", e.base + "/logout"));
        CannedExchanges canned;
        // The login post of the last attempt; nothing when none was made.
        auto lastPost = [&canned]() -> std::optional<CannedExchanges::Exchange> {
            for (auto it = canned.asked.rbegin(); it != canned.asked.rend(); ++it) {
                if (it->method == "POST") return *it;
            }
            return std::nullopt;
        };

        canned.on("/portal", {page});
        canned.on(action, {refused});
        const portal::CmccLoginResult first =
            portal::CmccLoginAttempt(e.engine).login(loginUrl, kUser, kPassword, canned.transport());
        EXPECT_EQ(first.code(), 1);
        EXPECT_EQ(first.resultCode, "1");
        EXPECT_EQ(first.resultMsg, "用户名或密码错误");
        EXPECT_EQ(first.wlanHost, portal::hostOf(e.base));
        ASSERT_TRUE(lastPost());
        EXPECT_EQ(lastPost()->cookie, "PAGE=1");
        EXPECT_EQ(lastPost()->netType, e.postNetType);

        canned.clear();
        canned.on("/portal", {hop});
        canned.on("/portal/login.jsp", {page});
        canned.on(action, {accepted});
        const portal::CmccLoginResult second =
            portal::CmccLoginAttempt(e.engine).login(loginUrl, kUser, kPassword, canned.transport());
        EXPECT_EQ(second.code(), 0);
        EXPECT_EQ(second.resultCode, "0");
        EXPECT_EQ(second.resultMsg, "登录成功");
        EXPECT_EQ(second.packageInfo, "套餐A");
        // The logout form it read goes with it, for the session to keep.
        ASSERT_TRUE(second.logout && second.logout->value());
        EXPECT_EQ(second.logout->value()->value("action", ""), e.base + "/logout");
        // The page came through the hop: the post carries no cookie, not
        // the one the refused attempt's page set.
        ASSERT_TRUE(lastPost());
        EXPECT_EQ(lastPost()->cookie, std::nullopt);

        canned.clear();
        const portal::CmccLoginResult third =
            portal::CmccLoginAttempt(e.engine).login(loginUrl, kUser, kPassword, canned.transport());
        EXPECT_EQ(third.code(), -1);
        EXPECT_EQ(third.resultCode, std::nullopt);
        EXPECT_EQ(third.resultMsg, std::nullopt);
        EXPECT_EQ(third.wlanHost, std::nullopt);
        EXPECT_EQ(third.packageInfo, std::nullopt);
        EXPECT_FALSE(third.logout);

        // A retry is the same attempt: its page through the hop, it posts
        // with the cookie of the first try's page, and keeps its reading
        // when it stops short of the portal.
        canned.clear();
        canned.on("/portal", {page, hop, C::nothing()});
        canned.on("/portal/login.jsp", {page});
        canned.on(action, {refused, accepted});
        portal::CmccLoginAttempt retried(e.engine);
        EXPECT_EQ(retried.login(loginUrl, kUser, kPassword, canned.transport()).code(), 1);
        EXPECT_EQ(retried.login(loginUrl, kUser, kPassword, canned.transport()).code(), 0);
        EXPECT_EQ(lastPost()->cookie, "PAGE=1");
        const portal::CmccLoginResult cut = retried.login(loginUrl, kUser, kPassword, canned.transport());
        EXPECT_EQ(cut.code(), -1);
        EXPECT_EQ(cut.resultCode, "0");
    }
}

// Two logins at two portals at once, as the connection screen's and a
// background handler's can run: both have posted before either reads its
// result, and each reads its own portal's.
TEST_F(LoginAttempts, AtOnceEachKeepsItsOwn) {
    struct Run {
        std::string host;
        std::string status;
        std::string message;
        std::string cookie;
        CannedExchanges canned;
        QNCMCCProtocol engine;
        int code = -2;
        bool met = false;
    };
    Run runs[2];
    runs[0].host = "192.0.2.101";
    runs[0].status = "1";
    runs[0].message = "用户名或密码错误";
    runs[0].cookie = "PAGE=a";
    runs[1].host = "192.0.2.102";
    runs[1].status = "0";
    runs[1].message = "登录成功";
    runs[1].cookie = "PAGE=b";

    Meeting posting(2);
    Meeting finished(2);
    std::vector<std::thread> threads;
    for (Run& run : runs) {
        const std::string base = "http://" + run.host;
        run.canned.on("/portal", {html(sim::PortalPages::cmccLoginPage(base + "/login", "1037.0571.571.00"),
                                       {{"Set-Cookie", run.cookie}})});
        run.canned.on("/login",
                      {html(sim::PortalPages::cmccLoginReply(run.status, run.message, "", base + "/logout"))});
        threads.emplace_back([&run, base, &posting, &finished] {
            portal::PortalTransport transport = run.canned.transport();
            const auto post = transport.post;
            transport.post = [&posting, post](const std::string& url, const QNFormPairs& fields,
                                              const std::optional<std::string>& cookie, int netType) {
                posting.arriveAndWait();
                return post(url, fields, cookie, netType);
            };
            run.code = run.engine.loginByFormUsernamePassword(
                base + "/portal?wlanacname=1037.0571.571.00&wlanuserip=10.2.3.4", kUser, kPassword, transport);
            run.met = finished.arriveAndWait();
        });
    }
    for (std::thread& t : threads) t.join();

    for (const Run& run : runs) {
        SCOPED_TRACE(run.host);
        EXPECT_TRUE(run.met);
        EXPECT_EQ(run.code, run.status == "0" ? 0 : 1);
        EXPECT_EQ(run.engine.getLoginResultCode(), run.status);
        EXPECT_EQ(run.engine.getLoginResultMsg(), run.message);
        EXPECT_EQ(run.engine.getLoginWlanHost(), run.host);
        ASSERT_EQ(run.canned.paths(), (std::vector<std::string>{"GET /portal", "POST /login"}));
        EXPECT_EQ(run.canned.asked[1].cookie, run.cookie);
    }
}
