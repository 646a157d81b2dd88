/*
 * Takes new and returning users through sign-up and password recovery, in the current screens and
 * the older ones, and then checks which numbers the screens refuse. The tests type and tap as a
 * user would, wait for the class name of the top screen to change, and then look at the parameters
 * of the last request and at the server's user data. SMS codes are read straight from the
 * simulated server once a screen has asked for one. The installation has to be registered before
 * the first signed request.
 */
#include "account/QNGetPwdOneViewController.h"
#include "account/QNLoginTableCell.h"
#include "account/QNMyInfoViewController.h"
#include "account/QNRegOneViewController.h"
#include "account/QNSendMessageViewController.h"
#include "account/QNSignUpOneViewController.h"
#include "account/QNSignUpTwoViewController.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "tests/e2e/AppFixture.h"

using namespace platform::ui;

namespace {

// The connection screen under the account screens keeps using the one
// progress overlay, so these tests wait for what a reply does rather than
// for the overlay to go.
class SignUpE2E : public AppFixture {
protected:
    // The application has started and registered its installation with
    // the world, so that its signed requests verify.
    void launchRegistered() {
        launch();
        waitForLaunch();
    }
    std::shared_ptr<NavigationController> rootNav() const { return QNAppDelegate::getMainAppDelegate()->getMainViewController(); }
    std::string top() const { return rootNav()->topViewController()->className(); }
    // Waits for a screen by its class name, since a new screen is pushed only after the server's
    // reply.
    bool reaches(const std::string& screen) {
        return pump([&] { return top() == screen; });
    }
    // At least one request to the path must have been seen, as back() needs a non-empty list. The
    // result is a copy, so later requests do not change it.
    sim::SeenRequest last(const std::string& path) const { return world.requests().forPath(path).back(); }
    // The header cell of the Mine tab, on screen.
    std::shared_ptr<QNLoginTableCell> mineHeader() {
        // Changes to the Mine tab as a side effect. The result is null if the tab or its first
        // cell is of another type.
        EXPECT_TRUE(driver.selectTab(1));
        auto mine = std::dynamic_pointer_cast<QNMyInfoViewController>(tabs_()->viewControllers()[1]);
        return mine ? std::dynamic_pointer_cast<QNLoginTableCell>(mine->contentTbv()->cellForRow({0, 0})) : nullptr;
    }
    static bool overlayShowed(const std::string& action, const std::string& text) {
        // Looks through the whole history, because the connection screen may already have replaced
        // the text on the overlay.
        for (const auto& e : Hud::history())
            if (e.action == action && e.text == text) return true;
        return false;
    }
};

TEST_F(SignUpE2E, SignUpWithAnSmsCodeSignsTheNewUserInOnTheMineTab) {
    launchRegistered();
    auto header = mineHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(driver.tap(header->registerButton()));
    ASSERT_EQ(top(), "QNSignUpOneViewController");

    // Clearing and ticking the box again opens the terms from the product site.
    ASSERT_TRUE(driver.tap("我已阅读并同意使用条款和隐私政策"));
    ASSERT_TRUE(driver.tap("我已阅读并同意使用条款和隐私政策"));
    ASSERT_EQ(top(), "QNRegAgreementViewController");
    EXPECT_TRUE(driver.showsText("用户协议"));
    ASSERT_TRUE(pump([&] { return driver.showsText("QuorelWiFi 用户协议"); }));
    // Exactly one load: clearing the box must not fetch the terms, ticking it must.
    EXPECT_EQ(world.requests().forPath("/license.html").size(), 1u);
    ASSERT_TRUE(driver.goBack());
    ASSERT_EQ(top(), "QNSignUpOneViewController");

    ASSERT_TRUE(driver.type("请输入手机号码", "13912345678"));
    ASSERT_TRUE(driver.tap("获取验证码"));
    ASSERT_TRUE(reaches("QNSignUpTwoViewController"));
    // Sign-up asks for its code with type 1, recovery with type 2; the older screens must send the
    // same values.
    EXPECT_EQ(last("/auth/code").param("type"), "1");
    auto two = std::dynamic_pointer_cast<QNSignUpTwoViewController>(rootNav()->topViewController());
    EXPECT_TRUE(driver.showsText("59s后重新获取"));
    // 59 less 58 seconds leaves the 1 shown next, and one second more ends the countdown and frees
    // the button.
    loop->advance(58);
    EXPECT_TRUE(driver.showsText("1s后重新获取"));
    loop->advance(1);
    ASSERT_TRUE(driver.canTap(driver.find("发送验证码")));

    // Two resends within one countdown's first second: it still counts once a second.
    for (size_t sent = 2; sent <= 3; ++sent) {
        // A resend counts as handled when a different timer is in place. The count starts at 2
        // because the previous screen already sent the first request.
        auto before = two->timer();
        ASSERT_TRUE(driver.tap("发送验证码"));
        ASSERT_TRUE(pump([&] { return two->timer() && two->timer() != before; }));
        EXPECT_EQ(seen("/auth/code"), sent);
    }
    // If a timer from an earlier send were still running, one second would take more than one off
    // the number, and the two texts below would not match.
    loop->advance(1);
    EXPECT_TRUE(driver.showsText("59s后重新获取"));
    loop->advance(1);
    EXPECT_TRUE(driver.showsText("58s后重新获取"));

    // Read after the resends, so that the code is the one the server holds now. The dereference
    // relies on a code having been requested for this number.
    const std::string code = *world.makerData().smsCode("13912345678");
    ASSERT_TRUE(driver.type("请输入验证码", code));
    ASSERT_TRUE(driver.type("请设置长度为6-14位的密码", "abc123"));
    ASSERT_TRUE(driver.tap("完成"));  // the keyboard goes and uncovers the button
    ASSERT_TRUE(driver.tap("注册并登录"));
    // Success shows in two ways: the account screens have left the stack, and the Mine tab is
    // selected.
    ASSERT_TRUE(pump([&] { return rootNav()->viewControllers().size() == 1 && tabs_()->getCurSelectIndex() == 1; }));
    auto reg = last("/auth/reg");
    EXPECT_EQ(reg.param("verifyCode"), code);
    EXPECT_EQ(reg.param("password"), "abc123");
    auto user = world.makerData().userByMobile("13912345678");
    ASSERT_TRUE(user);
    EXPECT_EQ(QNSettingData::getUserID(), std::to_string(user->uid));
    // Pumped rather than checked at once, as the header may take up the new user after the stack
    // has changed.
    EXPECT_TRUE(pump([&] { return driver.showsText("用户ID:" + std::to_string(user->uid)); }));
    EXPECT_TRUE(driver.showsText("绑定手机:" + user->maskMobile()));
    // The new user's balance comes without a change of tab.
    auto mine = std::dynamic_pointer_cast<QNMyInfoViewController>(tabs_()->viewControllers()[1]);
    EXPECT_TRUE(pump([&] { return mine->nThinkBeans() == user->beans; }));
    EXPECT_FALSE(driver.showsText(platform::Localizer::shared().text("QNMyInfoGetBean")));
}

TEST_F(SignUpE2E, PasswordRecoveryFromTheSignInScreenResetsThePasswordThatThenSignsIn) {
    auto user = world.makerData().addUser("13800138000", "oldpass1");
    launchRegistered();
    // Signed in, then out on the Mine tab.
    QNSettingData::saveUserID(std::to_string(user.uid));
    auto header = mineHeader();
    // Row 0 of section 0 is the header itself; selecting it while signed in asks for confirmation
    // before signing out.
    ASSERT_TRUE(driver.selectRow(0, 0));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_EQ(QNSettingData::getUserID(), "");

    // Fetched again after the sign-out, so that the buttons tapped are those of the cell now on
    // screen.
    header = mineHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(driver.tap(header->loginButton()));
    ASSERT_EQ(top(), "QNSignInViewController");
    // Kept to show later that recovery returns to this very screen and not to a new one; the
    // number typed here is still in place, so the last step types just the password.
    auto signIn = rootNav()->topViewController();
    ASSERT_TRUE(driver.type("usernameField", "13800138000"));
    ASSERT_TRUE(driver.tap("忘记密码 >"));
    ASSERT_EQ(top(), "QNSendMessageViewController");
    ASSERT_TRUE(driver.showsText("13800138000"));  // the number typed on the sign-in screen
    ASSERT_TRUE(driver.tap("获取验证码"));
    ASSERT_TRUE(reaches("QNGetPwdAViewController"));
    EXPECT_EQ(last("/auth/code").param("type"), "2");

    ASSERT_TRUE(driver.type("请输入验证码", *world.makerData().smsCode("13800138000")));
    ASSERT_TRUE(driver.type("请设置长度为6-14位的密码", "newpass1"));
    ASSERT_TRUE(driver.tap("提交"));
    ASSERT_TRUE(pump([&] { return rootNav()->topViewController() == signIn; }));
    EXPECT_TRUE(overlayShowed("success", "密码重置成功"));

    // The new password signs in.
    ASSERT_TRUE(driver.type("passwordField", "newpass1"));
    ASSERT_TRUE(driver.tap("signInButton"));
    ASSERT_TRUE(pump([&] { return QNSettingData::getUserID() == std::to_string(user.uid); }));
    EXPECT_EQ(last("/auth/login").param("password"), "newpass1");
}

TEST_F(SignUpE2E, TheOlderFlowsScreensSendTheSameRequests) {
    world.makerData().addUser("13800138000", "oldpass1");
    launchRegistered();
    // Pushed directly, without a button that leads here, and without animation, so that the screen
    // can be used at once.
    rootNav()->pushViewController(std::make_shared<QNRegOneViewController>(), false);
    ASSERT_TRUE(driver.type("请输入手机号码", "13912345678"));
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(reaches("QNRegThreeViewController"));
    EXPECT_EQ(last("/auth/code").param("type"), "1");
    ASSERT_TRUE(driver.type("请设置密码", "abc123"));
    ASSERT_TRUE(driver.type("请输入验证码", *world.makerData().smsCode("13912345678")));
    ASSERT_TRUE(driver.tap("注册"));
    ASSERT_TRUE(pump([&] { return rootNav()->viewControllers().size() == 1 && tabs_()->getCurSelectIndex() == 1; }));
    EXPECT_TRUE(world.makerData().userByMobile("13912345678"));

    // Sign-up left the root alone on the stack, so this screen lands at index 1.
    rootNav()->pushViewController(std::make_shared<QNGetPwdOneViewController>(), false);
    ASSERT_TRUE(driver.type("请输入手机号码", "13800138000"));
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(reaches("QNGetPwdTwoViewController"));
    EXPECT_EQ(last("/auth/code").param("type"), "2");
    ASSERT_TRUE(driver.type("请输入验证码", *world.makerData().smsCode("13800138000")));
    ASSERT_TRUE(driver.type("请设置新密码", "newpass2"));
    ASSERT_TRUE(driver.tap("提交"));
    ASSERT_TRUE(reaches("QNGetPwdOneViewController"));  // the screen at index 1
    // The server's own record is checked, since returning to the first screen does not prove that
    // the password changed.
    EXPECT_EQ(world.makerData().userByMobile("13800138000")->password, "newpass2");
}

}  // namespace

namespace {

// Pushes five screens in turn, gives each two numbers, and expects the screen's own refusal and no
// request at all.
TEST_F(SignUpE2E, EveryScreenThatTakesANumberRefusesDigitsOfOtherScripts) {
    launchRegistered();
    const std::string signUpRefusal = platform::Localizer::shared().text("QNRegMustValidMobileNumber");
    struct Screen {
        const char* name;
        // A factory rather than an instance, so that each number starts on a new screen with an
        // empty field.
        std::function<ViewControllerPtr()> make;
        const char* field;
        const char* action;
        std::string message;
    };
    // Sign-in is made by the router, which is handed the navigation controller; the other screens
    // are built directly. The messages differ because the two sign-up screens take theirs from the
    // localized texts.
    const Screen screens[] = {
        {"sign-in", [&] { return QNScreenRouter::shared().make(QNScreen::SignIn, platform::Json::object(), rootNav()); }, "usernameField",
         "signInButton", "请输入合法的手机号码"},
        {"sign-up", [] { return std::make_shared<QNSignUpOneViewController>(); }, "请输入手机号码", "获取验证码",
         signUpRefusal},
        {"older sign-up", [] { return std::make_shared<QNRegOneViewController>(); }, "请输入手机号码", "下一步",
         signUpRefusal},
        {"recovery", [] { return std::make_shared<QNSendMessageViewController>(); }, "请输入手机号码", "获取验证码",
         "请输入合法的手机号码"},
        {"older recovery", [] { return std::make_shared<QNGetPwdOneViewController>(); }, "请输入手机号码", "下一步",
         "请输入合法的手机号码"},
    };
    // Both have the right length, three ASCII digits and eight others making eleven, so a check of
    // length alone, or one that accepts any Unicode digit, would let them through.
    const std::string numbers[] = {"138００１３８０００", "139١٢٣٤٥٦٧٨"};  // full-width, Arabic-Indic
    for (const Screen& s : screens) {
        for (const std::string& number : numbers) {
            SCOPED_TRACE(std::string(s.name) + " " + number);
            auto screen = s.make();
            ASSERT_NE(screen, nullptr);
            rootNav()->pushViewController(screen, false);
            // Clears the overlay, so that an error left by the previous round cannot pass for this
            // one.
            Hud::dismiss();
            ASSERT_TRUE(driver.type(s.field, number));
            ASSERT_TRUE(driver.tap(s.action));
            // An alert, or the overlay's error on the recovery screen.
            auto alert = Application::shared().alerts().top();
            // An alert has precedence, then the overlay's error; with neither the text is empty
            // and matches no expected message.
            EXPECT_EQ(alert ? alert->message() : Hud::state().form == HudForm::Error ? Hud::state().text : "", s.message);
            if (alert) {
                ASSERT_TRUE(driver.pressAlertButton(0));
            }
            // Back to the root, so that the next screen does not pile up on this one.
            rootNav()->popToRootViewController(false);
        }
    }
    // The condition never holds, so this simply gives a request sent by mistake 0.2 s to arrive
    // before the count is taken.
    pump([] { return false; }, 0.2);
    EXPECT_EQ(seen("/auth/code") + seen("/auth/login"), 0u);
}

}  // namespace
