/*
 * Drives the account screens of the running application against the simulated world: signing in
 * and out, sharing for a coupon, keeping a balance that cannot be refreshed, and handling sign-in
 * replies that cannot be used. The fixture adds one user and counts login announcements from
 * before the launch. The tests then act mostly through the driver and check the top screen, the
 * alert, the stored settings and the requests the world received. Replies come in real time, so
 * steps that depend on the server wait in pump, and request counts are taken before the action
 * that should raise them.
 */
#include "account/QNMyInfoViewController.h"
#include "account/QNNewLoginViewController.h"
#include "application/QNMainTabViewControllerImpl.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/services/ShareClient.h"
#include "screens/QNSocialShareView.h"
#include "tests/e2e/AppFixture.h"

using namespace platform::ui;

namespace {

class AccountFlowTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        user = world.makerData().addUser("13800130000", "s3cret", 42);
        // Registered before the launch, so that no announcement from start-up onwards is missed.
        // The callback captures this, which is why TearDown has to drop the token.
        signedIn = platform::NotificationCenter::defaultCenter().observe(kLoginSuccessNotification,
                                                                          [this](const platform::Notification&) { ++announced; });
        launch();
        waitForLaunch();
        // Read only now because launch() creates the application delegate that these calls go
        // through.
        nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
    }
    void TearDown() override {
        // Goes before the base TearDown, which runs the loop once more: a late announcement must
        // not reach this fixture any longer.
        signedIn.reset();
        AppFixture::TearDown();
    }
    Driver::Result tapBar(bool right) {
        auto item = right ? tabs_()->navigationItem().rightBarButtonItem : tabs_()->navigationItem().leftBarButtonItem;
        return driver.tap(item->customView());
    }
    // Types and taps "登录" on the sign-in screen shown, then lets the reply in.
    void signIn(const std::string& phone, const std::string& password, const std::function<bool()>& until) {
        // A failed ASSERT in a helper returns from the helper alone, so the calling test is marked
        // failed but carries on. The until condition must still be false when this is called, or
        // the wait proves nothing.
        ASSERT_TRUE(driver.type("usernameField", phone));
        ASSERT_TRUE(driver.type("passwordField", password));
        ASSERT_TRUE(driver.tap("signInButton"));
        ASSERT_TRUE(pump(until));
    }
    std::string topAlert() const {
        // No alert reads as "", which lets a test wait for one by polling for a text that is not
        // empty.
        auto a = Application::shared().alerts().top();
        return a ? a->message() : "";
    }
    std::string top() const { return nav->topViewController()->className(); }

    sim::MakerUser user;
    platform::ObserverToken signedIn;
    int announced = 0;
    std::shared_ptr<NavigationController> nav;
};

}  // namespace

TEST_F(AccountFlowTest, SignInFromTheScanButtonSignOutOnTheMineTabAndSignInAgainFromItsHeader) {
    // Signed out, the scan button opens the sign-in screen.
    ASSERT_TRUE(tapBar(false));
    EXPECT_EQ(top(), "QNNewLoginViewController");
    EXPECT_TRUE(driver.showsText("忘记密码 >"));

    // Ten digits and a space make eleven characters, so a check of the length alone would accept
    // this number.
    ASSERT_TRUE(driver.type("usernameField", "1380013800 "));
    ASSERT_TRUE(driver.type("passwordField", "s3cret"));
    ASSERT_TRUE(driver.tap("signInButton"));
    // There is no pump before this check: the number has to be refused on the device, without
    // waiting for a reply.
    EXPECT_EQ(topAlert(), "请输入合法的手机号码");
    ASSERT_TRUE(driver.pressAlertButton(0));

    // Waiting for any alert text works only because the alert about the number was dismissed just
    // before.
    signIn("13800130000", "wrong", [&] { return !topAlert().empty(); });
    EXPECT_EQ(topAlert(), "用户名或密码错误!");
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(top(), "QNNewLoginViewController");

    // The launch may have asked for the configuration already, so the test looks for growth over
    // this count and not for a first request.
    size_t checks = seen("/config/client");
    signIn("13800130000", "s3cret", [&] { return announced == 1; });
    EXPECT_EQ(top(), "QNMainTabViewController");
    EXPECT_TRUE(pump([&] { return seen("/config/client") > checks; }));

    // The Mine tab shows the account and its beans.
    ASSERT_TRUE(driver.selectTab(1));
    EXPECT_TRUE(pump([&] { return driver.showsText("42"); }));
    EXPECT_TRUE(driver.showsText("用户ID:" + std::to_string(user.uid)));
    // Of 13800130000 the first three and last four digits stay, and the four between are masked.
    EXPECT_TRUE(driver.showsText("绑定手机:138****0000"));

    // Signing out brings the buttons back.
    ASSERT_TRUE(driver.selectRow(0, 0));
    EXPECT_EQ(topAlert(), "确定要注销？");
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    EXPECT_TRUE(driver.showsText("注册"));
    EXPECT_FALSE(driver.showsText("用户ID:" + std::to_string(user.uid)));
    EXPECT_EQ(QNSettingData::getUserID(), "");

    // "登录" in the header opens the Mine tab's sign-in screen, which comes
    // back to the Mine tab with the balance asked for.
    auto mine = std::dynamic_pointer_cast<QNMyInfoViewController>(tabs_()->viewControllers()[1]);
    // The header is reached through the tab's own table, so a wrong controller at index 1 must end
    // the test here, before it is dereferenced.
    ASSERT_NE(mine, nullptr);
    auto header = std::dynamic_pointer_cast<QNLoginTableCell>(mine->contentTbv()->cellForRow({0, 0}));
    ASSERT_TRUE(driver.tap(header->loginButton()));
    EXPECT_EQ(top(), "QNSignInViewController");
    size_t beans = seen("/ics/bean");
    signIn("13800130000", "s3cret", [&] { return announced == 2; });
    EXPECT_EQ(top(), "QNMainTabViewController");
    EXPECT_EQ(tabs_()->getCurSelectIndex(), 1);
    // The request and the redrawn user id are waited for together, since either may come first.
    EXPECT_TRUE(pump([&] { return seen("/ics/bean") > beans && driver.showsText("用户ID:" + std::to_string(user.uid)); }));
}

TEST_F(AccountFlowTest, ASinaWeiboShareConfirmedByThePersonEarnsTheShareCoupon) {
    ASSERT_TRUE(tapBar(true));
    std::shared_ptr<QNSocialShareView> sheet;
    // The share sheet lies directly on the key window and not on the navigation stack, so it is
    // found there by its type.
    for (const auto& v : Application::shared().keyWindow()->subviews()) {
        if (auto s = std::dynamic_pointer_cast<QNSocialShareView>(v)) sheet = s;
    }
    ASSERT_NE(sheet, nullptr);
    Application::shared().keyWindow()->layoutAll();
    std::string labels, enabled;
    for (int i = 0; i < 5; ++i) {
        auto cell = std::dynamic_pointer_cast<QNShareCollectionView>(sheet->shareCollectionView()->cellForItem({0, i}));
        ASSERT_NE(cell, nullptr);
        labels += cell->socialAppLabel()->text() + " ";
        enabled += cell->socialAppButton()->isEnabled() ? "1" : "0";
    }
    EXPECT_EQ(labels, "朋友圈 空间 新浪微博 微信好友 QQ ");
    // One digit for each cell in label order: the single 1 is the third, 新浪微博, the one target that
    // needs no installed application.
    EXPECT_EQ(enabled, "00100");  // no other application is installed
    EXPECT_EQ(sheet->activityTitleLabel()->text(), "分享得Quorel豆");

    ASSERT_TRUE(driver.tap("Share_Icon_Sina"));
    // The sheet leaves the window on the tap itself, before the person has confirmed anything. The
    // local pointer keeps it alive for this question.
    EXPECT_FALSE(sheet->superview());
    auto confirm = Application::shared().alerts().top();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "分享到新浪微博");
    ASSERT_TRUE(driver.pressAlertButton("发送"));
    // The confirmation was pressed away, so the next alert to appear is the one that follows the
    // coupon report.
    ASSERT_TRUE(pump([&] { return Application::shared().alerts().top() != nullptr; }));
    EXPECT_EQ(Application::shared().alerts().top()->title(), "加券成功");
    auto reports = world.requests().forPath("/coupon/executeEvent");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].param("event"), "7");
    auto outbox = platform::ShareClient::shared().outbox();
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].target, "sina");
    EXPECT_EQ(outbox[0].text, "QuorelWiFi\n免费连接热点\nhttp://www.quorelwifi.example/share");
    EXPECT_EQ(outbox[0].imagePath, platform::AppPaths::documents() + "/shareImg.png");

    // The sharing applications hand their URLs back through the application.
    const auto& config = platform::AppConfig::get();
    // The two schemes are built differently: one is the configured id alone, the other has
    // "tencent" in front of it. An ordinary web address is declined.
    EXPECT_TRUE(Application::shared().handleOpenURL(config.string("share.wechatAppId") + "://oauth?code=1", "com.tencent.xin"));
    EXPECT_TRUE(Application::shared().handleOpenURL("tencent" + config.string("share.qqAppId") + "://qzapp", "com.tencent.mqq"));
    EXPECT_FALSE(Application::shared().handleOpenURL("http://www.quorelwifi.example/", "com.apple.mobilesafari"));
}

TEST_F(AccountFlowTest, ARelaunchAgainstAWorldThatForgotTheInstallationKeepsTheCachedBalance) {
    QNSettingData::saveUserID(std::to_string(user.uid));
    QNSettingData::saveUserToken(user.token);
    // Looked up on each use, because relaunch() builds new tabs and a kept pointer would still
    // show the old application's screen.
    auto mine = [&] { return std::dynamic_pointer_cast<QNMyInfoViewController>(tabs_()->viewControllers()[1]); };
    ASSERT_TRUE(driver.selectTab(1));
    ASSERT_TRUE(pump([&] { return mine()->nThinkBeans() == 42; }));
    EXPECT_EQ(QNSettingData::getUserBeansCache(), 42);

    // Another world, whose server never registered this installation: it
    // refuses the balance request as from an unknown client.
    sim::World other;
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(other.install());
    // The other world is started and installed before this one stops, so the relaunched
    // application finds a server that answers, though with a refusal.
    world.stop();
    relaunch();
    ASSERT_TRUE(driver.selectTab(1));
    // Both halves are needed: the request arrives while the screen still shows its loading value,
    // and that value must be gone before the balance is compared.
    ASSERT_TRUE(pump([&] {
        return !other.requests().forPath("/ics/bean").empty() &&
               mine()->nThinkBeans() != QNMyInfoViewController::kBeansLoading;
    }));
    EXPECT_EQ(mine()->nThinkBeans(), 42);
    EXPECT_EQ(QNSettingData::getUserBeansCache(), 42);
    // With purchases open the row shows the beans themselves. Otherwise it shows minutes, ten for
    // each bean: 42 x 10 = 420.
    EXPECT_EQ(mine()->contentTbv()->cellForRow({1, 0})->detailTextLabel()->text(),
              QNCommon::isOpenBuy() ? "42" : "420分钟");
    // The condition never holds, so this waits the full 0.3 seconds for remaining traffic. The
    // base TearDown stops only its own world, hence the stop that follows.
    pump([] { return false; }, 0.3);
    other.stop();
}

TEST_F(AccountFlowTest, ASignInReplyThatIsNoAnswerIsAFailedExchange) {
    ASSERT_TRUE(tapBar(false));
    const std::string failed = platform::Localizer::shared().text("QNNetworkDisconnectToast");
    struct Case {
        const char* what;
        sim::Fault fault;
    };
    // In both cases a reply does arrive, so the exchange succeeds at the network level and fails
    // only when its content or status is looked at.
    const Case cases[] = {
        {"a page that is not JSON", sim::Fault::notJson()},
        {"the address refused as too long",
         sim::Fault::statusReply(414, "<html><body>414 Request-URI Too Long</body></html>", "text/html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.maker().fault("/auth/login", c.fault);
        // Without this the error of the previous case would satisfy the wait at once, before the
        // new reply had come.
        Hud::clearHistory();
        signIn("13800130000", "s3cret", [] {
            return !Hud::history().empty() && Hud::history().back().action == "error";
        });
        EXPECT_TRUE(Hud::isVisible());
        EXPECT_EQ(Hud::state().text, failed);
        EXPECT_EQ(top(), "QNNewLoginViewController");
        EXPECT_EQ(QNSettingData::getUserID(), "");
        // Moves the manual clock: the error has to take itself down within a second, which also
        // leaves the next case with a clear screen.
        loop->advance(1.0);
        EXPECT_FALSE(Hud::isVisible());
    }
}
