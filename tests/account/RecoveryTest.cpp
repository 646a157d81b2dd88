/*
 * Covers the two-step password recovery: step one asks for a code for a phone number, step two
 * takes the code and the new password and can request the code again after a countdown. Step two
 * can be opened directly with a number, so its tests need no request from step one. Refusals are
 * produced either by the simulated world itself or by a scripted reply, and the tests tell apart
 * complaints shown in the overlay from those shown as alerts. Time is moved by hand through the
 * loop, which makes the countdown and the overlay durations exact.
 */
#include "account/QNGetPwdAViewController.h"
#include "account/QNSendMessageViewController.h"
#include "tests/account/AccountFormFixture.h"

using namespace platform::ui;

namespace {

constexpr const char* kNumber = "13800138000";

class RecoveryTest : public AccountFormTest {
protected:
    void SetUp() override {
        AccountFormTest::SetUp();
        // The number has to belong to a user of the world; for an unknown one the code request is
        // refused, as the first row of the refusal cases shows.
        world.makerData().addUser(kNumber, "oldpass1");
    }
    // Without a preset the phone field starts empty.
    std::shared_ptr<QNSendMessageViewController> openStepOne(std::optional<std::string> preset = std::nullopt) {
        auto screen = std::make_shared<QNSendMessageViewController>();
        screen->setUserTelNo(std::move(preset));
        return push(screen);
    }
    std::shared_ptr<QNGetPwdAViewController> openStepTwo() {
        auto screen = std::make_shared<QNGetPwdAViewController>();
        screen->setUserTelNo(kNumber);
        return push(screen);
    }
    // A hidden label reads as "", so one comparison covers both the visibility and the text.
    static std::string countdownLabel(const std::shared_ptr<QNGetPwdAViewController>& s) {
        return s->resendMsgLabel()->isHidden() ? "" : s->resendMsgLabel()->text();
    }
    // Sets the texts directly rather than typing them. A failed ASSERT in here leaves this helper
    // but not the calling test, which goes on with its next line.
    void submit(const std::shared_ptr<QNGetPwdAViewController>& screen, const std::string& code, const std::string& password) {
        screen->getPwdView()->smsTextField()->setText(code);
        screen->getPwdView()->pwdTextField()->setText(password);
        ASSERT_TRUE(driver.tap(screen->validateBtn()));
    }
};

TEST_F(RecoveryTest, StepOneAsksForARecoveryCodeForAValidNumber) {
    auto screen = openStepOne();
    EXPECT_EQ(screen->getPwdView()->singleTextField()->text(), "");
    // Three ways to be invalid: empty, a good number with a trailing space, and ten digits that
    // start with 2.
    for (const std::string typed : {"", "13800138000 ", "2380013800"}) {
        screen->getPwdView()->singleTextField()->setText(typed);
        ASSERT_TRUE(driver.tap("获取验证码"));
        EXPECT_EQ(hud().form, HudForm::Error);
        EXPECT_EQ(hud().text, "请输入合法的手机号码");
        EXPECT_EQ(hud().mask, HudMask::Black);
        loop().advance(0.8);
        EXPECT_FALSE(hud().visible);
        EXPECT_EQ(alertMessage(), "");
    }
    // The number is checked on the phone, so none of the three attempts reached the server.
    EXPECT_EQ(seen("/auth/code"), 0u);

    nav()->popViewController(false);
    screen = openStepOne(std::string(kNumber));
    EXPECT_EQ(screen->getPwdView()->singleTextField()->text(), kNumber);
    ASSERT_TRUE(driver.tap("获取验证码"));
    EXPECT_EQ(hud().text, "发送验证码");
    EXPECT_EQ(hud().mask, HudMask::Black);
    ASSERT_TRUE(waitForReply());
    auto sent = last("/auth/code");
    EXPECT_EQ(sent.param("mobileNum"), kNumber);
    EXPECT_EQ(sent.param("type"), "2");
    EXPECT_EQ(sent.param("retry"), "false");
    EXPECT_FALSE(sent.param("location"));
    auto two = std::dynamic_pointer_cast<QNGetPwdAViewController>(nav()->topViewController());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->userTelNo(), kNumber);
}

TEST_F(RecoveryTest, CodeRefusalsOfBothSteps) {
    struct Case {
        std::string number;
        std::optional<std::string> scripted;
        std::string alert;
    };
    // Without a scripted reply the world decides by itself. The last row pins that code 103 shows
    // no alert at all.
    const Case cases[] = {
        {"13912345678", std::nullopt, "手机号码不存在"},  // the world knows no such user
        {kNumber, R"({"code":104})", "手机号码错误"},
        {kNumber, R"({"code":105})", "验证码发送次数太多"},
        {kNumber, R"({"code":103})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scripted.value_or(c.number));
        // A scripted reply stays in force until it is cleared, which also lets one script serve
        // both requests of a round, from step one and from the resend.
        world.maker().clearFaults();
        if (c.scripted) answer("auth/code", *c.scripted);
        auto one = openStepOne(c.number);
        ASSERT_TRUE(driver.tap("获取验证码"));
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(alertMessage(), c.alert);
        // A refusal must not lead on to step two.
        EXPECT_EQ(nav()->topViewController(), one);
        closeAlerts();

        // Step 2's resend reads the same codes and starts no countdown.
        auto two = openStepTwo();
        // Replaces the number that openStepTwo has just set, so the resend goes out for the number
        // of this case.
        two->setUserTelNo(c.number);
        ASSERT_TRUE(driver.tap(two->resendMsgBtn()));
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_TRUE(two->timer());  // the one of the load, still before its first tick
        closeAlerts();
        nav()->popToRootViewController(false);
    }
    world.maker().clearFaults();
    world.maker().fault("/auth/code", sim::Fault::drop());
    auto one = openStepOne(std::string(kNumber));
    ASSERT_TRUE(driver.tap("获取验证码"));
    ASSERT_TRUE(waitForReply());
    // With the connection dropped there is no code to interpret, so the error appears in the
    // overlay instead of an alert.
    EXPECT_EQ(hud().form, HudForm::Error);
    EXPECT_EQ(hud().text, text("QNNetErrorForWait"));
}

TEST_F(RecoveryTest, StepTwoCountsDownFromASecondAfterTheLoadTo0) {
    auto screen = openStepTwo();
    EXPECT_FALSE(screen->resendMsgBtn()->isHidden());
    EXPECT_EQ(countdownLabel(screen), "");
    // The button stays usable for the first second after the load. The first tick shows 59, second
    // 60 shows 0, and second 61 brings the button back and resets the counter to 60.
    loop().advance(1);
    EXPECT_EQ(countdownLabel(screen), "59s后重新获取");
    EXPECT_EQ(screen->resendMsgBtn()->title(ControlState::Disabled), "59s后重新获取");
    EXPECT_FALSE(screen->resendMsgBtn()->isEnabled());
    loop().advance(59);
    EXPECT_EQ(countdownLabel(screen), "0s后重新获取");
    loop().advance(1);
    EXPECT_EQ(countdownLabel(screen), "");
    EXPECT_TRUE(screen->resendMsgBtn()->isEnabled());
    EXPECT_FALSE(screen->resendMsgBtn()->isHidden());
    EXPECT_EQ(screen->seconds(), 60);
}

TEST_F(RecoveryTest, AResendInTheFirstSecondReplacesTheCountdownOfTheLoad) {
    auto screen = openStepTwo();
    // The delay keeps the first request open, so the direct sendMessage call below meets one that
    // is still under way.
    world.maker().fault("auth/code", sim::Fault::delay(0.3));
    ASSERT_TRUE(driver.tap(screen->resendMsgBtn()));
    EXPECT_EQ(hud().text, "发送验证码...");
    EXPECT_EQ(hud().mask, HudMask::None);
    screen->sendMessage();  // under way: nothing more is sent
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(seen("/auth/code"), 1u);
    auto sent = last("/auth/code");
    EXPECT_EQ(sent.param("type"), "2");
    EXPECT_FALSE(sent.param("location"));
    // The label must fall by one per second. If the countdown of the load kept running beside the
    // new one, numbers would be skipped.
    for (const std::string expected : {"59s后重新获取", "58s后重新获取", "57s后重新获取"}) {
        loop().advance(1);
        EXPECT_EQ(countdownLabel(screen), expected);
    }
}

TEST_F(RecoveryTest, StepTwoChecksAndSendsTheTextsAsTyped) {
    struct Case {
        std::string code, password;
        std::string complaint;  // overlay error or alert
        bool overlay;
    };
    // The code must have six digits and is looked at first: the second row also has a bad
    // password, yet the code is what is complained about. Passwords of 5 and 17 characters fall
    // just outside the accepted lengths; later submits with 6 and 16 characters go through to the
    // server.
    const Case cases[] = {
        {"12345", "newpass1", "请输入正确的验证码", true},
        {"1234567", "x", "请输入正确的验证码", true},
        {"123456", "abcde", "请输入合法的密码", false},
        {"123456", "abcdefghijklmnopq", "请输入合法的密码", false},
    };
    auto screen = openStepTwo();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + "/" + c.password);
        submit(screen, c.code, c.password);
        if (c.overlay) {
            EXPECT_EQ(hud().form, HudForm::Error);
            EXPECT_EQ(hud().text, c.complaint);
            EXPECT_EQ(hud().mask, HudMask::Black);
            // Brackets the life of the error overlay: still up after 1.1 seconds, gone after 1.3.
            loop().advance(1.1);
            EXPECT_TRUE(hud().visible);
            loop().advance(0.2);
            EXPECT_FALSE(hud().visible);
        } else {
            EXPECT_EQ(alertMessage(), c.complaint);
            closeAlerts();
        }
    }
    EXPECT_EQ(seen("/auth/resetpwd"), 0u);

    // A wrong code: the world refuses with 101.
    world.makerData().issueSmsCode(kNumber);
    // Sixteen characters counting both spaces, so the length is taken from the text as typed.
    submit(screen, "000000", " abcdefghijklmn ");
    EXPECT_EQ(hud().text, "设置中");
    ASSERT_TRUE(waitForReply());
    auto sent = last("/auth/resetpwd");
    EXPECT_EQ(sent.param("password"), " abcdefghijklmn ");  // recovery sends what was typed
    EXPECT_EQ(sent.param("verifyCode"), "000000");
    EXPECT_EQ(sent.param("mobileNum"), kNumber);
    EXPECT_EQ(alertMessage(), "密码重置失败");
    closeAlerts();

    // Code 104 has an alert on a code request, but on a reset it shows none and the screen stays.
    answer("auth/resetpwd", R"({"code":104})");
    submit(screen, "000000", "abcdef");
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(alertMessage(), "");
    EXPECT_EQ(nav()->topViewController(), screen);
}

TEST_F(RecoveryTest, ASuccessfulResetGoesBackToTheScreenThatStartedTheRecovery) {
    // With n screens on the stack: index 1 while n < 5, else n - 3.
    struct Case {
        int fillers;  // screens between the tabs and the sign-in screen
        size_t landing;
    };
    // The stack holds the root, the fillers plus one, and the two recovery screens. That makes 4,
    // 5 and 7 screens, so the landing index is 1, then 5 - 3 = 2, then 7 - 3 = 4. Landing is an
    // index, so the stack is one larger.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{3, 4}}) {
        SCOPED_TRACE(c.fillers);
        // Issued at the world directly, because step one is opened here but never submitted.
        const std::string code = world.makerData().issueSmsCode(kNumber);
        pushFillers(c.fillers + 1);  // the last stands for the sign-in screen
        auto signIn = nav()->topViewController();
        openStepOne(std::string(kNumber));
        auto two = openStepTwo();
        // The password differs in each round, so the check below cannot pass on the result of an
        // earlier reset.
        submit(two, code, "newpass" + std::to_string(c.fillers));
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(hud().form, HudForm::Success);
        EXPECT_EQ(hud().text, "密码重置成功");
        EXPECT_EQ(nav()->viewControllers().size(), c.landing + 1);
        EXPECT_EQ(nav()->topViewController(), signIn);
        loop().advance(1.0);
        EXPECT_FALSE(hud().visible);
        EXPECT_EQ(world.makerData().userByMobile(kNumber)->password, "newpass" + std::to_string(c.fillers));
        // Nothing about the account is stored on the phone.
        EXPECT_EQ(QNSettingData::getUserID(), "");
        // The test still holds the screen, so its timer must be ended by leaving the screen and
        // not by destruction.
        EXPECT_FALSE(two->timer());
        nav()->popToRootViewController(false);
    }
}

}  // namespace
