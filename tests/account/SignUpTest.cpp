/*
 * Drives the sign-up screens on a simulated account server and checks what they send, show and
 * store. Step one asks for a code for a mobile number and, when the server grants it, puts step
 * two on top with that number. Step two counts down to a resend, checks the code and password, and
 * registers. A typical test opens a screen, fills and taps it, waits for the reply, then compares
 * the request the server saw with the alert, overlay and navigation stack. Time is moved by hand
 * through the loop, so the countdown can be checked to the second.
 */
#include "account/QNRegAgreementViewController.h"
#include "account/QNSignUpOneViewController.h"
#include "account/QNSignUpTwoViewController.h"
#include "tests/account/AccountFormFixture.h"

using namespace platform::ui;

namespace {

// Has no account in the world unless a test adds one, so the world's own answer lets it through
// step one. The test of the screens that went away does add it, to get a refusal.
constexpr const char* kNewNumber = "13912345678";

class SignUpTest : public AccountFormTest {
protected:
    // The base sets up first, so the fetcher put in here is the one in force. It neither calls
    // back nor loads anything, and the function it returns does nothing, so an opened terms page
    // gets no content.
    void SetUp() override {
        AccountFormTest::SetUp();
        // The terms page is not what these tests look at.
        WebView::setFetcher([](const UrlRequest&, std::function<void(const WebView::Response&)>) { return [] {}; });
    }
    // Undoes SetUp in reverse: the fetcher goes before the base takes its own part down, so it
    // does not reach later tests.
    void TearDown() override {
        WebView::setFetcher({});
        AccountFormTest::TearDown();
    }

    std::shared_ptr<QNSignUpOneViewController> openStepOne() { return push(std::make_shared<QNSignUpOneViewController>()); }
    // Gives the screen its number before it is pushed. Opening step two this way sends no code
    // request, so a test's count of them starts at zero, while the countdown starts at once.
    std::shared_ptr<QNSignUpTwoViewController> openStepTwo(const std::string& number = kNewNumber) {
        auto screen = std::make_shared<QNSignUpTwoViewController>();
        screen->setUserTelNo(number);
        return push(screen);
    }
    // Fills step 2 and taps "注册并登录".
    void registerWith(const std::shared_ptr<QNSignUpTwoViewController>& screen, const std::string& code, const std::string& password,
                      const std::string& recommender = "") {
        screen->signUpView()->smsTextField()->setText(code);
        screen->signUpView()->pwdTextField()->setText(password);
        screen->signUpView()->rmdTelTextField()->setText(recommender);
        // A failed ASSERT leaves this helper but not the test that called it, so the caller runs
        // on and its own checks may fail too.
        ASSERT_TRUE(driver.tap(screen->signUpBtn()));
    }
    // Gives "" for a hidden label whatever text it still holds, so a test can compare what the
    // user sees with one string.
    static std::string countdownLabel(const std::shared_ptr<QNSignUpTwoViewController>& s) {
        return s->resendMsgLabel()->isHidden() ? "" : s->resendMsgLabel()->text();
    }
};

TEST_F(SignUpTest, StepOneChecksTheBoxThenTheNumberAsTyped) {
    struct Case {
        bool ticked;
        std::string typed;
        std::string alertKey;
    };
    const Case cases[] = {
        {false, "13800138000", "QNRegMustAgree"},  // the number is not looked at
        {true, "", "QNRegMustValidMobileNumber"},
        {true, "13800138000 ", "QNRegMustValidMobileNumber"},  // blanks are refused, not trimmed
        {true, "1380013800", "QNRegMustValidMobileNumber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto screen = openStepOne();
        // The box starts ticked on a new screen, so the case that wants it clear has to tap it
        // once.
        if (!c.ticked) {
            ASSERT_TRUE(driver.tap(screen->checkBox()));
        }
        screen->getPwdView()->singleTextField()->setText(c.typed);
        ASSERT_TRUE(driver.tap("获取验证码"));
        EXPECT_EQ(alertMessage(), text(c.alertKey));
        closeAlerts();
        nav()->popViewController(false);
    }
    // Counts over the whole loop: none of the refused cases may have reached the server.
    EXPECT_EQ(seen("/auth/code"), 0u);

    auto screen = openStepOne();
    ASSERT_TRUE(driver.type("请输入手机号码", kNewNumber));
    ASSERT_TRUE(driver.tap("获取验证码"));
    // The overlay is looked at before the reply is waited for, since it belongs to the time the
    // request is under way.
    EXPECT_EQ(hud().text, text("QNRegSendCode"));
    EXPECT_EQ(hud().mask, HudMask::Black);
    ASSERT_TRUE(waitForReply());
    auto sent = last("/auth/code");
    EXPECT_EQ(sent.peer, "account");
    EXPECT_EQ(sent.param("mobileNum"), kNewNumber);
    EXPECT_EQ(sent.param("type"), "1");
    EXPECT_EQ(sent.param("retry"), "false");
    EXPECT_EQ(sent.param("location"), QNSettingData::getUserProvinceCode());
    EXPECT_TRUE(sent.param("checksum"));
    auto two = std::dynamic_pointer_cast<QNSignUpTwoViewController>(nav()->topViewController());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->userTelNo(), kNewNumber);
    // The code is looked up in the world itself, which shows that the request did its work there
    // and not just that the screen moved on.
    EXPECT_TRUE(world.makerData().smsCode(kNewNumber));
}

// Refusals leave step one on top with the overlay gone, with or without an alert. A dropped
// connection differs: the overlay turns into an error that goes by itself.
TEST_F(SignUpTest, StepOneRefusalsAndFailure) {
    world.makerData().addUser("13800138000", "secret1");
    struct Case {
        std::string number;
        // Without a value the world answers from its own data; with one, that body is sent
        // instead.
        std::optional<std::string> scripted;
        std::string alertKey;  // "" for none
    };
    const Case cases[] = {
        {"13800138000", std::nullopt, "QNRegMobileNumberIsExist"},  // the world's own answer
        {kNewNumber, R"({"code":104})", "QNRegMobileNumberError"},
        {kNewNumber, R"({"code":105})", "QNRegFailed"},
        {kNewNumber, R"({"code":102})", ""},
        {kNewNumber, "<html>busy</html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scripted.value_or(c.number));
        // Clears what the case before set up, so one scripted answer cannot stand in for the next.
        world.maker().clearFaults();
        if (c.scripted) answer("auth/code", *c.scripted);
        auto screen = openStepOne();
        screen->getPwdView()->singleTextField()->setText(c.number);
        ASSERT_TRUE(driver.tap("获取验证码"));
        ASSERT_TRUE(waitForReply());
        EXPECT_FALSE(hud().visible);
        EXPECT_EQ(alertMessage(), c.alertKey.empty() ? "" : text(c.alertKey));
        EXPECT_EQ(nav()->topViewController(), screen);
        closeAlerts();
        nav()->popViewController(false);
    }

    world.maker().clearFaults();
    world.maker().fault("/auth/code", sim::Fault::drop());
    auto screen = openStepOne();
    screen->getPwdView()->singleTextField()->setText(kNewNumber);
    ASSERT_TRUE(driver.tap("获取验证码"));
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(hud().form, HudForm::Error);
    EXPECT_EQ(hud().text, text("QNRegNetError"));
    loop().advance(0.9);
    EXPECT_FALSE(hud().visible);
    EXPECT_EQ(nav()->topViewController(), screen);
}

TEST_F(SignUpTest, StepOneOpensTheTermsEachTimeTheBoxIsTickedAndItsLeftButtonFollowsTheDepth) {
    auto screen = openStepOne();  // over the tabs: two screens, as from the Mine tab
    auto left = std::dynamic_pointer_cast<Button>(screen->navigationItem().leftBarButtonItem->customView());
    EXPECT_EQ(left->image()->name, "deleteButton");

    ASSERT_TRUE(driver.tap(screen->checkBox()));  // cleared: nothing opens
    EXPECT_FALSE(screen->isChecked());
    EXPECT_EQ(nav()->topViewController(), screen);
    // The box is clear when each round begins and is cleared again at its end. The second round
    // shows that ticking opens the terms again, not just the first time.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(driver.tap(screen->checkBox()));
        EXPECT_TRUE(screen->isChecked());
        EXPECT_EQ(topClass(), "QNRegAgreementViewController");
        nav()->popViewController(false);
        ASSERT_TRUE(driver.tap(screen->checkBox()));
    }
    ASSERT_TRUE(driver.tap(left));
    EXPECT_EQ(nav()->viewControllers().size(), 1u);

    // The stack is down to one screen here. The filler makes two and step one makes three, so the
    // button is now a back arrow where a depth of two gave the delete image; tapping it leaves
    // two.
    pushFillers(1);  // as from a sign-in screen
    screen = openStepOne();
    left = std::dynamic_pointer_cast<Button>(screen->navigationItem().leftBarButtonItem->customView());
    EXPECT_EQ(left->image()->name, "backButton");
    ASSERT_TRUE(driver.tap(left));
    EXPECT_EQ(nav()->viewControllers().size(), 2u);
}

// Opening shows 59 with no wait, so after 58 seconds the label reads 59 - 58 = 1, and one second
// more brings the button back.
TEST_F(SignUpTest, StepTwoCountsDownFrom59AtOnceAndGivesTheButtonBackAfter59Seconds) {
    auto screen = openStepTwo();
    EXPECT_EQ(countdownLabel(screen), "59s后重新获取");
    EXPECT_TRUE(screen->resendMsgBtn()->isHidden());
    EXPECT_FALSE(screen->resendMsgBtn()->isEnabled());
    loop().advance(58);
    EXPECT_EQ(countdownLabel(screen), "1s后重新获取");
    EXPECT_EQ(screen->resendMsgBtn()->title(ControlState::Disabled), "1");
    loop().advance(1);
    EXPECT_EQ(countdownLabel(screen), "");
    EXPECT_FALSE(screen->resendMsgBtn()->isHidden());
    EXPECT_TRUE(screen->resendMsgBtn()->isEnabled());
    EXPECT_EQ(screen->resendMsgBtn()->frame(), (Rect{0, 0, 100, 32}));
    // Back at the full count: the first tick after a resend takes one off and shows 59.
    EXPECT_EQ(screen->seconds(), 60);
    EXPECT_FALSE(screen->timer());
    // A timer still running would bring the label back within these five seconds.
    loop().advance(5);
    EXPECT_EQ(countdownLabel(screen), "");
}

TEST_F(SignUpTest, AResendRestartsTheCountdownOnceAndIsNotRepeatedWhileUnderWay) {
    auto screen = openStepTwo();
    loop().advance(59);
    // The button does nothing while its request is under way.
    world.maker().fault("auth/code", sim::Fault::delay(0.3));
    // The tap starts the request, and the direct call then goes past the button to the method
    // itself. The delay keeps the first request open meanwhile, so a count of one shows that the
    // method refuses the second.
    ASSERT_TRUE(driver.tap(screen->resendMsgBtn()));
    screen->reSendMessage();
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(seen("/auth/code"), 1u);
    auto sent = last("/auth/code");
    EXPECT_EQ(sent.param("type"), "1");
    EXPECT_EQ(sent.param("mobileNum"), kNewNumber);
    EXPECT_TRUE(sent.param("location"));
    world.maker().clearFaults();

    // Code 100 starts a countdown whose first tick is a second away; a
    // second resend in that second replaces it rather than adding another.
    EXPECT_EQ(countdownLabel(screen), "");
    // The first reply has started a countdown that has not ticked, so the button can still be
    // tapped. Were both countdowns running on the same count, it would fall by two a second and
    // the label would read 58, not 59, after the first.
    ASSERT_TRUE(driver.tap(screen->resendMsgBtn()));
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(seen("/auth/code"), 2u);
    loop().advance(1);
    EXPECT_EQ(countdownLabel(screen), "59s后重新获取");
    loop().advance(1);
    EXPECT_EQ(countdownLabel(screen), "58s后重新获取");
    // From 58, 57 ticks leave 1. With the last tick the wait is 1 + 1 + 57 + 1 = 60 seconds, one
    // more than after opening, where the 59 shows at once.
    loop().advance(57);
    EXPECT_EQ(countdownLabel(screen), "1s后重新获取");
    loop().advance(1);
    EXPECT_FALSE(screen->resendMsgBtn()->isHidden());

    // A refused resend starts nothing; the button stays.
    answer("auth/code", R"({"code":105})");
    ASSERT_TRUE(driver.tap(screen->resendMsgBtn()));
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(alertMessage(), text("QNRegFailed"));
    // Long enough for a countdown's first tick, a second after the reply, which would have hidden
    // the button.
    loop().advance(2);
    EXPECT_FALSE(screen->resendMsgBtn()->isHidden());
}

TEST_F(SignUpTest, StepTwoChecksTheCodeThenThePasswordAsItWillBeSent) {
    struct Case {
        std::string code, password;
        std::string alertKey;  // "" when the registration goes out
        std::string sentPassword;
    };
    // The code must have six characters, and the password 6 to 16 once blanks at its ends are
    // gone: 17 letters are refused and 16 go out. " abcdef\n" is eight characters as typed and is
    // sent as six.
    const Case cases[] = {
        {"12345", "abc", "QNRegMustValidCode", ""},  // the code is looked at first
        {"1234567", "abcdef", "QNRegMustValidCode", ""},
        {"123456", "abcde", "QNRegMustValidPassword", ""},
        {"123456", " abcde", "QNRegMustValidPassword", ""},  // five characters would be registered
        {"123456", "abcdefghijklmnopq", "QNRegMustValidPassword", ""},
        {"123456", "abcdefghijklmnop", "", "abcdefghijklmnop"},
        {"123456", " abcdef\n", "", "abcdef"},
    };
    // An unknown code leaves the screen where it is and shows no alert, so one screen can serve
    // all the cases.
    answer("auth/reg", R"({"code":150})");
    // The leading blank must be gone from the number that is sent, which the check of mobileNum
    // below relies on.
    auto screen = openStepTwo(" " + std::string(kNewNumber));
    // Registrations the server should have seen: it stays 0 through the five refused cases, then
    // goes to 1 and 2. A refused case that sent something would break the count.
    size_t sentSoFar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + "/" + c.password);
        registerWith(screen, c.code, c.password);
        if (!c.alertKey.empty()) {
            EXPECT_EQ(alertMessage(), text(c.alertKey));
            EXPECT_EQ(seen("/auth/reg"), sentSoFar);
            closeAlerts();
            continue;
        }
        EXPECT_EQ(hud().mask, HudMask::Black);
        ASSERT_TRUE(waitForReply());
        ASSERT_EQ(seen("/auth/reg"), ++sentSoFar);
        auto sent = last("/auth/reg");
        EXPECT_EQ(sent.param("password"), c.sentPassword);
        EXPECT_EQ(sent.param("mobileNum"), kNewNumber);
        EXPECT_EQ(sent.param("verifyCode"), "123456");
        EXPECT_EQ(sent.param("rmdPhoneNumber"), "");
        EXPECT_EQ(sent.param("channel"), "appstore");
        EXPECT_EQ(sent.param("location"), QNSettingData::getUserProvinceCode());
        EXPECT_EQ(sent.param("city"), QNSettingData::getUserCity());
        EXPECT_EQ(alertMessage(), "");  // an unknown code shows nothing
    }
}

TEST_F(SignUpTest, RegistrationSignsTheNewAccountInAndRebuildsTheTabsOnMine) {
    // The world has to have issued the code itself, or it would refuse the registration with 102.
    const std::string code = world.makerData().issueSmsCode(kNewNumber);
    auto screen = openStepTwo();
    registerWith(screen, code, "abc123 ", " 13800138000");
    // Waits for the tabs to be rebuilt rather than for the reply, because the checks below look at
    // what sign-in leaves behind.
    ASSERT_TRUE(pump([&] { return app->rebuilt == 1; }));

    auto user = world.makerData().userByMobile(kNewNumber);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->password, "abc123");
    EXPECT_EQ(last("/auth/reg").param("rmdPhoneNumber"), "13800138000");
    EXPECT_EQ(QNSettingData::getUserID(), std::to_string(user->uid));
    EXPECT_EQ(QNSettingData::getUserToken(), user->token);
    EXPECT_EQ(QNSettingData::getMaskPhone(), user->maskMobile());
    EXPECT_EQ(QNSettingData::getUserPhone(), kNewNumber);
    EXPECT_FALSE(stored("QN_USER_LOGIN_TIMESTAMP"));  // registration is not a sign-in
    auto info = QNLoginInstance::getUserInfo();
    EXPECT_EQ(info->userName(), kNewNumber);
    EXPECT_EQ(info->userPwd(), "abc123");
    EXPECT_EQ(info->loginUrl(), "");
    EXPECT_EQ(app->getMainTabViewController()->getCurSelectIndex(), 1);
    EXPECT_EQ(nav()->viewControllers().size(), 1u);

    // The old stack went with its countdown.
    EXPECT_FALSE(screen->timer());
}

// The same codes are treated differently here than in step one: 102 was silent there and is a
// wrong code here, 105 failed there and is silent here, and an unreadable reply was silent there
// and is a failure here.
TEST_F(SignUpTest, RegistrationRefusals) {
    world.makerData().addUser("13800138000", "secret1");
    // Gives the number a real code, so the 000000 typed below is refused as wrong. The known
    // number has none issued and still gets 101, so the world reports the account first.
    world.makerData().issueSmsCode(kNewNumber);
    struct Case {
        std::string number;
        std::optional<std::string> scripted;
        std::string alertKey;
    };
    const Case cases[] = {
        {kNewNumber, std::nullopt, "QNRegCodeError"},           // the world refuses the wrong code with 102
        {"13800138000", std::nullopt, "QNRegMobileNumberIsExist"},  // and a number it knows with 101
        {kNewNumber, R"({"code":104})", "QNRegMobileNumberError"},
        {kNewNumber, "busy", "QNRegFailed"},
        {kNewNumber, R"({"code":105})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scripted.value_or(c.number));
        world.maker().clearFaults();
        if (c.scripted) answer("auth/reg", *c.scripted);
        auto screen = openStepTwo(c.number);
        registerWith(screen, "000000", "abcdef");
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(alertMessage(), c.alertKey.empty() ? "" : text(c.alertKey));
        // A refusal must leave nobody signed in and the tabs as they were.
        EXPECT_EQ(QNSettingData::getUserID(), "");
        EXPECT_EQ(app->rebuilt, 0);
        closeAlerts();
        nav()->popViewController(false);
    }
}

TEST_F(SignUpTest, AScreenThatWentAwayStopsItsCountdownAndIgnoresItsReplies) {
    auto two = openStepTwo();
    std::weak_ptr<QNSignUpTwoViewController> weakTwo = two;
    // Held apart from the screen so it can still be asked whether it is valid once the screen is
    // gone.
    auto timer = two->timer();
    ASSERT_TRUE(timer && timer->isValid());
    // With the test's own reference gone, the screen can be freed on going back. If the running
    // timer kept it alive, the weak pointer would not expire.
    two.reset();
    ASSERT_TRUE(driver.goBack());
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(weakTwo.expired());

    // Step 1 is left while its code request is under way: the reply (a
    // refusal here) shows nothing over the screens shown now and leaves
    // their overlay alone.
    world.makerData().addUser(kNewNumber, "secret1");
    auto one = openStepOne();
    one->getPwdView()->singleTextField()->setText(kNewNumber);
    // Sending and leaving follow each other without the loop running between, so the reply can
    // only arrive after the screen has left the stack.
    one->sendMessage();
    one->leftBtnClick();
    std::weak_ptr<QNSignUpOneViewController> weakOne = one;
    // The pump below waits for the screen to be freed, which could not happen while the test held
    // it.
    one.reset();
    // Put up after step one is left, so a late reply that hid or replaced the overlay would show
    // in the checks below.
    Hud::show("another screen's overlay");
    ASSERT_TRUE(pump([&] { return weakOne.expired(); }));  // the reply has been delivered
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(hud().text, "another screen's overlay");
    EXPECT_TRUE(hud().visible);
    EXPECT_EQ(alertMessage(), "");
}

TEST_F(SignUpTest, EditingTheLowerFieldsRaisesTheFormAndHidesTheBand) {
    auto screen = openStepTwo();
    auto form = screen->signUpView();
    // The resting position, taken before any field is edited; the later positions are measured
    // from it.
    const double y = screen->view()->frame().y;
    ASSERT_TRUE(driver.tap(form->smsTextField()));
    EXPECT_FALSE(form->thirdLabel()->isHidden());
    EXPECT_EQ(screen->view()->frame().y, y);
    ASSERT_TRUE(driver.tap(form->pwdTextField()));
    EXPECT_TRUE(form->thirdLabel()->isHidden());
    EXPECT_EQ(screen->view()->frame().y, y - screen->moveViewHeight());
    // Moving straight from one lower field to the other must still leave the form one height up,
    // at y - moveViewHeight, and not two.
    form->rmdTelTextField()->becomeFirstResponder();  // lowered and raised again
    EXPECT_TRUE(form->firstLabel()->isHidden());
    EXPECT_EQ(screen->view()->frame().y, y - screen->moveViewHeight());
    // Going to the background ends editing, so the form must come back down to y and the label
    // show again.
    platform::NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(form->rmdTelTextField()->isFirstResponder());
    EXPECT_FALSE(form->firstLabel()->isHidden());
    EXPECT_EQ(screen->view()->frame().y, y);
}

}  // namespace
