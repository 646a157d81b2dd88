/*
 * Follows a share from share() to its answer: an alert asks the person, a button or
 * confirmPending() settles it, and the callback gets a code. A scripted answer takes the place of
 * the alert. Confirmed shares are read back through outbox() and from its file; cancelled ones
 * must leave no trace there. The client is one object for the whole process, so the fixture resets
 * it around each test and gives each a home folder of its own. The tests run the loop until idle
 * before they look at the answers.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "platform/config/AppConfig.h"
#include "platform/services/ShareClient.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"
#include "platform/ui/Alerts.h"
#include "ui/UiFixture.h"

using namespace platform;

namespace {

class ShareClientTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // mkdtemp writes the final name over the X's, so it needs a string it may change, which
        // then holds the folder's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "qn-share-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        // Set before the config is loaded and the client reset, so that files they use are looked
        // for in this test's folder.
        AppPaths::setHome(home);
        ASSERT_EQ(AppConfig::load(), std::nullopt);
        client.resetForTests();
    }
    // Undoes SetUp in reverse: the client is reset while its home still stands, the config is
    // loaded again without the overlay a test may have laid, and the folder goes only after it has
    // stopped being the home.
    void TearDown() override {
        client.resetForTests();
        AppConfig::load();
        AppPaths::setHome("");
        std::filesystem::remove_all(home);
        UiFixture::TearDown();
    }
    // Each call replaces the list of the one before: after {"qq"} and then {"wechat"}, qq is no
    // longer available.
    void installed(std::vector<std::string> apps) {
        ASSERT_EQ(AppConfig::loadWithOverlay(Json{{"share", {{"installed", apps}}}}), std::nullopt);
    }
    // Starts a share and records its answer.
    void start(const std::string& target) {
        // Answers are kept in the order they come, as target and code: "sina:200".
        ASSERT_TRUE(client.share(target, [this](int code, const std::string& t) { answers.push_back(t + ":" + std::to_string(code)); }));
    }

    ShareClient& client = ShareClient::shared();
    std::string home;
    std::vector<std::string> answers;
};

}  // namespace

TEST_F(ShareClientTest, OnlyTargetsWhoseApplicationIsConfiguredAsInstalledAreAvailable) {
    struct Case {
        std::vector<std::string> installed;
        std::string available;  // of wxtimeline, qzone, sina, wxsession, qq
    };
    const Case cases[] = {
        {{}, "sina"},
        {{"qq"}, "qzone sina qq"},
        {{"wechat"}, "wxtimeline sina wxsession"},
        {{"wechat", "qq"}, "wxtimeline qzone sina wxsession qq"},
    };
    // wechat brings wxtimeline and wxsession, qq brings qzone and qq, and sina is there with no
    // application at all. The names are joined in the order of the inner loop, which the expected
    // text has to follow.
    for (const auto& c : cases) {
        installed(c.installed);
        std::string got;
        for (const char* t : {"wxtimeline", "qzone", "sina", "wxsession", "qq"}) {
            if (client.isTargetAvailable(t)) got += (got.empty() ? "" : " ") + std::string(t);
        }
        EXPECT_EQ(got, c.available) << c.installed.size();
    }
    // A target that is not there is refused without an answer.
    installed({});
    EXPECT_FALSE(client.share("qq", [&](int, const std::string&) { answers.push_back("called"); }));
    EXPECT_FALSE(client.share("facebook", [&](int, const std::string&) { answers.push_back("called"); }));
    // An answer could have been posted for later, so the loop is drained before the list is taken
    // to be empty.
    loop->runUntilIdle();
    EXPECT_TRUE(answers.empty());
}

TEST_F(ShareClientTest, TheConfirmedShareGoesToTheOutboxAndAnswers200AndACancelledOneDoesNot) {
    client.setCommonContent("免费连接热点", "/pics/share.png");
    // The empty last field leaves the picture to the common content, while the text given here
    // wins over the common text.
    client.setTargetContent("sina", {"", "http://q.example/s", "QuorelWiFi\n免费连接热点\nhttp://q.example/s", ""});

    start("sina");
    auto alert = ui::Application::shared().alerts().top();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "分享到新浪微博");
    // The text carries the link already: it shows once.
    EXPECT_EQ(alert->message(), "QuorelWiFi\n免费连接热点\nhttp://q.example/s");
    // The target counts as pending only while the alert waits; once answered it is empty, as
    // checked at the end.
    EXPECT_EQ(client.pendingTarget(), "sina");
    ASSERT_TRUE(driver.pressAlertButton("发送"));
    loop->runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::string>{"sina:200"}));
    auto outbox = client.outbox();
    ASSERT_EQ(outbox.size(), 1u);
    const auto& s = outbox[0];
    EXPECT_EQ(s.target, "sina");
    EXPECT_EQ(s.url, "http://q.example/s");
    EXPECT_EQ(s.text, "QuorelWiFi\n免费连接热点\nhttp://q.example/s");
    EXPECT_EQ(s.imagePath, "/pics/share.png");  // the common picture
    // One share has been sent, so the whole file parses as a single object. Its keys are link and
    // picture where the struct has url and imagePath.
    auto line = parseJson(readFile(ShareClient::outboxPath()).value_or(""));
    ASSERT_TRUE(line && line->is_object());
    EXPECT_EQ(line->value("target", ""), "sina");
    EXPECT_EQ(line->value("link", ""), "http://q.example/s");
    EXPECT_EQ(line->value("picture", ""), "/pics/share.png");

    start("sina");
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    loop->runUntilIdle();
    EXPECT_EQ(answers.back(), "sina:" + std::to_string(ShareClient::kResponseCancelled));
    // Still the one share confirmed earlier: cancelling answers the caller but adds nothing.
    EXPECT_EQ(client.outbox().size(), 1u);
    EXPECT_FALSE(client.pendingTarget());
}

TEST_F(ShareClientTest, AScriptedAnswerNeedsNoPersonAndANewShareCancelsAWaitingOne) {
    start("sina");
    start("sina");  // the first gives way
    loop->runUntilIdle();
    // Only the first share has been answered; the second still waits behind the one alert left on
    // screen.
    EXPECT_EQ(answers, (std::vector<std::string>{"sina:" + std::to_string(ShareClient::kResponseCancelled)}));
    EXPECT_EQ(ui::Application::shared().alerts().visible().size(), 1u);
    // Does the work of the send button from code: the share is answered with 200 and its alert
    // goes away.
    client.confirmPending();
    loop->runUntilIdle();
    EXPECT_EQ(answers.back(), "sina:200");
    EXPECT_TRUE(ui::Application::shared().alerts().visible().empty());

    client.setScriptedAnswer(ShareClient::kResponseCancelled);
    start("sina");
    // Checked before the loop runs: with a scripted answer the alert is never put up, not even for
    // a moment.
    EXPECT_TRUE(ui::Application::shared().alerts().visible().empty());
    loop->runUntilIdle();
    EXPECT_EQ(answers.back(), "sina:" + std::to_string(ShareClient::kResponseCancelled));
    EXPECT_EQ(client.outbox().size(), 1u);
}

TEST_F(ShareClientTest, URLsComeBackOnlyFromTheRegisteredApplications) {
    EXPECT_FALSE(client.handleOpenURL("wx4d232e3f9632522d://oauth?code=1"));
    client.setWXAppId("wx4d232e3f9632522d", "secret", "");
    client.setQQWithAppId("1104127753", "key", "http://share.example/social");
    // The same address was refused above, before the ids were registered. The WX scheme is the id
    // itself and the QQ one is "tencent" and the id, so tencent999 belongs to nobody here.
    EXPECT_TRUE(client.handleOpenURL("wx4d232e3f9632522d://oauth?code=1"));
    EXPECT_TRUE(client.handleOpenURL("tencent1104127753://qzapp"));
    EXPECT_FALSE(client.handleOpenURL("tencent999://qzapp"));
    EXPECT_FALSE(client.handleOpenURL("quorelwifi://open"));
}
