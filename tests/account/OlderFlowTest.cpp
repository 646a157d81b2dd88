/*
 * Walks the older registration and recovery screens from the number entry to a finished request
 * against the simulated world. Each flow is one chain: an accepted code request pushes the next
 * screen and hands it the number, and the code to enter there is read from the world, so the steps
 * cannot be reordered. Along the way the tests check which input is complained about first, which
 * parameters are sent, and where the user lands.
 */
#include "account/QNGetPwdOneViewController.h"
#include "account/QNGetPwdTwoViewController.h"
#include "account/QNRegOneViewController.h"
#include "account/QNRegThreeViewController.h"
#include "tests/account/AccountFormFixture.h"

using namespace platform::ui;

namespace {

class OlderFlowTest : public AccountFormTest {};

TEST_F(OlderFlowTest, RegistrationScreensSendTheSignUpRequests) {
    // The terms page would otherwise start loading; this fetcher never answers and returns an
    // empty function. It is reset once the page is closed.
    WebView::setFetcher([](const UrlRequest&, std::function<void(const WebView::Response&)>) { return [] {}; });
    auto one = push(std::make_shared<QNRegOneViewController>());
    // The box starts out ticked, so this tap clears it and the next one ticks it.
    ASSERT_TRUE(driver.tap(one->checkBox()));
    ASSERT_TRUE(driver.tap(one->checkBox()));  // ticked again: the terms open
    EXPECT_EQ(topClass(), "QNRegAgreementViewController");
    nav()->popViewController(false);
    WebView::setFetcher({});

    ASSERT_TRUE(driver.type(one->userTelTxt(), "13912345678"));
    ASSERT_TRUE(driver.tap(one->goRegNext()));
    // Read before the reply is awaited, while the sending text is still up.
    EXPECT_EQ(hud().text, text("QNRegSendCode"));
    EXPECT_EQ(hud().mask, HudMask::None);
    ASSERT_TRUE(waitForReply());
    auto code = last("/auth/code");
    EXPECT_EQ(code.param("type"), "1");
    EXPECT_EQ(code.param("location"), QNSettingData::getUserProvinceCode());
    auto three = std::dynamic_pointer_cast<QNRegThreeViewController>(nav()->topViewController());
    ASSERT_TRUE(three);
    EXPECT_EQ(three->userTelNo(), "13912345678");
    // The button in the page is hidden on this screen, so the test submits by calling
    // rightBtnClick itself.
    EXPECT_TRUE(three->goRegNext()->isHidden());
    EXPECT_EQ(nav()->navigationBar()->backgroundImageName(), "headers");

    // This screen looks at the password before the code.
    auto registerTap = [&] { three->rightBtnClick(); };
    registerTap();
    EXPECT_EQ(alertMessage(), text("QNRegMustValidPassword"));
    closeAlerts();
    // Seven characters as typed, yet refused, because the spaces do not count. The code is already
    // valid here, so the complaint can come from the password alone.
    three->userPwdTxt()->setText(" abcde ");  // five characters once trimmed
    three->userCheckCodeTxt()->setText("123456");
    registerTap();
    EXPECT_EQ(alertMessage(), text("QNRegMustValidPassword"));
    closeAlerts();
    // Six characters are enough, so the complaint now moves on to the five-digit code.
    three->userPwdTxt()->setText("abc123");
    three->userCheckCodeTxt()->setText("12345");
    registerTap();
    EXPECT_EQ(alertMessage(), text("QNRegMustValidCode"));
    closeAlerts();
    EXPECT_EQ(seen("/auth/reg"), 0u);

    // The world holds a code for this number because the first screen requested one; without that
    // request the dereference would have nothing to read.
    three->userCheckCodeTxt()->setText(*world.makerData().smsCode("13912345678"));
    registerTap();
    EXPECT_EQ(hud().mask, HudMask::None);
    // Success is recognised by the app's rebuilt counter, not just by the reply, since the
    // selected tab is read from the main tab controller afterwards.
    ASSERT_TRUE(pump([&] { return app->rebuilt == 1; }));
    auto reg = last("/auth/reg");
    EXPECT_EQ(reg.param("channel"), "appstore");
    // An absent recommender is sent as an empty parameter.
    EXPECT_EQ(reg.param("rmdPhoneNumber"), "");
    EXPECT_TRUE(world.makerData().userByMobile("13912345678"));
    EXPECT_EQ(QNSettingData::getUserPhone(), "13912345678");
    EXPECT_EQ(app->getMainTabViewController()->getCurSelectIndex(), 1);
}

TEST_F(OlderFlowTest, RecoveryScreensSendTheRecoveryRequestsAndGoBackToTheSecondScreen) {
    world.makerData().addUser("13800138000", "oldpass1");
    pushFillers(3);
    auto one = std::make_shared<QNGetPwdOneViewController>();
    // The trailing space survives both the preset and the check: nothing is trimmed, so the number
    // is refused.
    one->setUserTelNo(std::string("13800138000 "));
    push(one);
    EXPECT_EQ(one->tfPhoneNum()->text(), "13800138000 ");
    ASSERT_TRUE(driver.tap(one->sendMessageBtn()));
    EXPECT_EQ(alertMessage(), "请输入合法的手机号码");  // an alert here, not the overlay
    closeAlerts();

    one->tfPhoneNum()->setText("13800138000");
    ASSERT_TRUE(driver.tap(one->sendMessageBtn()));
    EXPECT_EQ(hud().text, "发送验证码...");
    ASSERT_TRUE(waitForReply());
    auto code = last("/auth/code");
    EXPECT_EQ(code.param("type"), "2");
    // Recovery leaves the location out, whereas registration sends the province code.
    EXPECT_FALSE(code.param("location"));
    auto two = std::dynamic_pointer_cast<QNGetPwdTwoViewController>(nav()->topViewController());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->userPhoneNum(), "13800138000");

    two->tfCode()->setText("12345");
    two->rightBtnClick();
    EXPECT_EQ(alertMessage(), "请输入合法的验证码");
    closeAlerts();
    two->tfCode()->setText(*world.makerData().smsCode("13800138000"));
    // The code is valid by now, so the five-character password is what gets refused.
    two->tfPwd()->setText("abcde");
    two->rightBtnClick();
    EXPECT_EQ(alertMessage(), "请输入合法的密码");
    closeAlerts();
    two->tfPwd()->setText("newpass1");
    two->rightBtnClick();
    EXPECT_EQ(hud().text, "设置中...");
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(hud().text, "密码重置成功");
    EXPECT_EQ(world.makerData().userByMobile("13800138000")->password, "newpass1");
    // Index 1 whatever the depth: six screens stood on the stack.
    EXPECT_EQ(nav()->viewControllers().size(), 2u);
    loop().advance(0.9);
    EXPECT_FALSE(hud().visible);
}

}  // namespace
