/*
 * Tests the sign-in screen and its twin for the mine tab from typing to the reply: the checks made
 * on the phone, the server's refusals, a successful login, network failures, and the ways out of
 * the screen. A successful reply sets off a chain whose order matters: the login state is stored,
 * the screen is popped, the login is announced, and a share check goes to the server. Requests are
 * counted in the simulated world, often against a figure taken before the tap, because the counts
 * grow through a test. The fixture records which screen was on top at each announcement.
 */
#include "account/QNSignInViewController.h"
#include "core/QNCommon.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/FileUtil.h"
#include "tests/account/AccountFixture.h"
#include "tests/core/LogFile.h"

using namespace platform::ui;

namespace {

class SignInTest : public AccountTest {
protected:
    // Opens the sign-in screen the way every screen does.
    std::shared_ptr<QNNewLoginViewController> open() {
        // The navigation controller is handed over before the push, so the screen has it by the
        // time it is shown.
        auto vc = std::make_shared<QNNewLoginViewController>();
        vc->setRootNav(rootNav());
        rootNav()->pushViewController(vc, false);
        return vc;
    }
    static std::string text(const std::string& key) { return platform::Localizer::shared().text(key); }
};

}  // namespace

TEST_F(SignInTest, TheScreenChecksTheNumberAndThePasswordBeforeSendingAnything) {
    struct Case {
        std::string phone, password, alert;
    };
    // The number is judged before the password, and the last row is the one that gets as far as
    // the password. Spaces are not trimmed: ten digits and a space make eleven characters but
    // still no number.
    const Case cases[] = {
        {"", "secret", "请输入合法的手机号码"},
        {"1380013800 ", "secret", "请输入合法的手机号码"},  // the whole text must be a number
        {" 13800138000", "secret", "请输入合法的手机号码"},
        {"1380013800", "secret", "请输入合法的手机号码"},
        {"13800138000", "", "请输入登陆密码"},
    };
    for (const auto& c : cases) {
        // A new screen for each case, so no text is carried over from the case before.
        auto vc = open();
        typeSignIn(c.phone, c.password);
        ASSERT_TRUE(driver.tap("signInButton"));
        ASSERT_FALSE(alerts().empty()) << c.phone;
        EXPECT_EQ(alerts().back().title, text("QNAlertTitle"));
        EXPECT_EQ(alerts().back().message, c.alert) << "[" << c.phone << "]";
        ASSERT_TRUE(driver.pressAlertButton(0));
        EXPECT_EQ(rootNav()->topViewController(), vc);
        rootNav()->popViewController(false);
    }
    // Each refusal was decided on the phone; not one login request went out.
    EXPECT_EQ(seen("/auth/login"), 0u);
}

TEST_F(SignInTest, RefusalsShowTheirAlertKeepTheScreenAndStillRunTheShareCheck) {
    // The disabled user signs in below with the right password, so the refusal comes from the flag
    // and not from a mismatch.
    world.makerData().addUser("13900139000", "pw", 0);
    world.makerData().updateUser(world.makerData().userByMobile("13900139000")->uid, [](sim::MakerUser& u) { u.disabled = true; });
    struct Case {
        std::string phone, password, alert;  // "" alert: nothing shown
        std::optional<sim::Fault> fault;
    };
    // The world answers the first three by itself. The last uses correct credentials with a
    // scripted code 150, which the screen refuses without an alert.
    const Case cases[] = {
        {"13700137000", "pw", "用户不存在!", {}},
        {"13900139000", "pw", "用户被禁用!", {}},
        {"13800138000", "wrong", "用户名或密码错误!", {}},
        {"13800138000", "pa ss&1", "", sim::Fault::statusReply(200, "{\"code\":150}", "application/json")},
    };
    // One screen serves the whole loop, so each case also shows that the screen is still usable
    // after the refusal before it.
    auto vc = open();
    for (const auto& c : cases) {
        world.maker().clearFaults();
        if (c.fault) world.maker().fault("auth/login", *c.fault);
        // Both counts are taken before the tap, since alerts and requests pile up over the cases.
        size_t alertsBefore = alerts().size();
        size_t checksBefore = seen("/config/client");
        typeSignIn(c.phone, c.password);
        signInAndWait();
        // The share check is a request of its own that follows the login reply, so it has to be
        // waited for separately.
        ASSERT_TRUE(pump([&] { return seen("/config/client") > checksBefore; })) << c.phone;
        if (c.alert.empty()) {
            EXPECT_EQ(alerts().size(), alertsBefore);
        } else {
            ASSERT_EQ(alerts().size(), alertsBefore + 1);
            EXPECT_EQ(alerts().back().message, c.alert);
            ASSERT_TRUE(driver.pressAlertButton(0));
        }
        EXPECT_EQ(rootNav()->topViewController(), vc) << c.phone;
        EXPECT_EQ(QNSettingData::getUserID(), "");
        EXPECT_EQ(vc->username(), c.phone);  // the typed values stay
    }
    // A refused login must not be announced to the rest of the app.
    EXPECT_TRUE(notifiedWithScreenOnTop.empty());
    EXPECT_FALSE(QNSettingData::shouldShowShareView());
}

TEST_F(SignInTest, SuccessStoresTheLoginStatePopsThenAnnouncesAndChecksTheShareInformation) {
    auto vc = open();
    typeSignIn("13800138000", "pa ss&1");
    signInAndWait();

    // The password holds a space and an ampersand, two characters that would come out changed if
    // the form were not encoded properly.
    auto sent = world.requests().forPath("/auth/login").back();
    EXPECT_EQ(sent.param("mobileNum"), "13800138000");
    EXPECT_EQ(sent.param("password"), "pa ss&1");  // exactly as typed
    EXPECT_EQ(QNSettingData::getUserID(), std::to_string(user.uid));
    EXPECT_EQ(QNSettingData::getUserToken(), user.token);
    EXPECT_EQ(QNSettingData::getMaskPhone(), "138****8000");
    EXPECT_EQ(QNSettingData::getUserPhone(), "13800138000");
    EXPECT_EQ(QNSettingData::getUserLoginTimestamp(), QNCommon::getTime());
    // The shared login holder keeps the name and the password as typed; its two addresses stay
    // empty after this kind of sign-in.
    auto holder = QNLoginInstance::getUserInfo();
    EXPECT_EQ(holder->userName(), "13800138000");
    EXPECT_EQ(holder->userPwd(), "pa ss&1");
    EXPECT_EQ(holder->loginUrl(), "");
    EXPECT_EQ(holder->logoutUrl(), "");

    // Popped first, announced after; the share check follows the reply.
    EXPECT_EQ(notifiedWithScreenOnTop, (std::vector<std::string>{"QNMainTabViewController"}));
    // The fixture saw the tabs on top when the login was announced. Had the announcement come
    // before the pop, the sign-in screen would have been recorded instead.
    EXPECT_EQ(rootNav()->transitions().back().kind, "pop");
    EXPECT_FALSE(rootNav()->transitions().back().animated);
    ASSERT_TRUE(pump([&] { return seen("/config/client") == 1; }));
    // The share check carries the new user's id, so it depends on the login state being stored
    // beforehand.
    EXPECT_EQ(world.requests().forPath("/config/client").back().param("uid"), std::to_string(user.uid));
    EXPECT_TRUE(alerts().empty());

    // The log never shows the number or the password.
    std::string log = writtenLog();
    // The search is for the raw texts, so a log line with either of them written out in full fails
    // here.
    EXPECT_EQ(log.find("13800138000"), std::string::npos);
    EXPECT_EQ(log.find("pa ss&1"), std::string::npos);
}

TEST_F(SignInTest, AnUnreadableReplyAndAFailedOneShowTheNetworkError) {
    auto vc = open();
    typeSignIn("13800138000", "pa ss&1");

    // A reply does arrive here but cannot be read as JSON, unlike the second half of the test,
    // where no reply comes at all.
    world.maker().fault("auth/login", sim::Fault::notJson());
    // Taken before the tap, so the later comparison sees just the requests caused by this failure.
    size_t clockChecks = world.requests().forPeer("probe1").size();
    ASSERT_TRUE(driver.tap("signInButton"));
    ASSERT_TRUE(pump([] { return Hud::state().form == HudForm::Error; }));
    EXPECT_EQ(Hud::state().text, text("QNNetworkDisconnectToast"));
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(rootNav()->topViewController(), vc);
    // The clock check asks the public site for its time; the share check runs.
    EXPECT_TRUE(pump([&] { return world.requests().forPeer("probe1").size() > clockChecks && seen("/config/client") == 1; }));
    platform::MainLoop::main().advance(1.0);
    EXPECT_FALSE(Hud::isVisible());

    // Nobody listens at the account host any more.
    platform::Json overlay = world.configOverlay();
    // Nothing listens on that local port, so the connection itself fails. The fields still hold
    // the number and password typed above.
    overlay["hosts"]["account"] = "https://127.0.0.11:1";
    ASSERT_FALSE(platform::AppConfig::loadWithOverlay(overlay));
    ASSERT_TRUE(driver.tap("signInButton"));
    ASSERT_TRUE(pump([] { return Hud::state().form == HudForm::Error; }));
    EXPECT_EQ(Hud::state().text, text("QNNetworkDisconnectToast"));
    EXPECT_EQ(Hud::history().back().delay, 1.0);
    platform::MainLoop::main().advance(1.0);
    EXPECT_FALSE(Hud::isVisible());
    // Lets pending work finish first; otherwise a late share check could slip past the count
    // below.
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(seen("/config/client"), 1u);  // no share check after a failure
}

TEST_F(SignInTest, ForgottenPasswordPresetsOnlyAValidNumberAndBarButtonsCloseOrRegister) {
    std::vector<platform::Json> recoveries;
    int signUps = 0;
    QNScreenRouter::shared().install(QNScreen::PasswordRecovery, [&](const platform::Json& args, const auto&) {
        recoveries.push_back(args);
        return std::make_shared<ViewController>();
    });
    QNScreenRouter::shared().install(QNScreen::SignUp, [&](const platform::Json&, const auto&) {
        ++signUps;
        return std::make_shared<ViewController>();
    });
    auto vc = open();
    // Ten digits are not a valid number, so the recovery screen must open without a preset.
    typeSignIn("1380013800", "");
    ASSERT_TRUE(driver.tap("forgetPwdBtn"));
    rootNav()->popViewController(false);
    typeSignIn("13800138000", "");
    ASSERT_TRUE(driver.tap("forgetPwdBtn"));
    rootNav()->popViewController(false);
    ASSERT_EQ(recoveries.size(), 2u);
    // The key is left out altogether, not sent as an empty text.
    EXPECT_FALSE(recoveries[0].contains("userTelNo"));
    EXPECT_EQ(recoveries[1].value("userTelNo", ""), "13800138000");

    ASSERT_TRUE(driver.tap("注册"));
    EXPECT_EQ(signUps, 1);
    rootNav()->popViewController(false);
    // The left bar button is invoked through its handler and must bring the tabs back to the top.
    vc->leftBtnClick();
    EXPECT_EQ(rootNav()->topViewController(), tabs());
}

TEST_F(SignInTest, TheMineTabTwinReturnsToTheMineTabAndAsksForTheBalance) {
    auto twin = std::make_shared<QNSignInViewController>();
    rootNav()->pushViewController(twin, false);
    // A refusal comes first, to show that a failed sign-in neither switches the tab nor closes the
    // screen.
    typeSignIn("13800138000", "wrong");
    signInAndWait();
    EXPECT_EQ(alerts().back().message, "用户名或密码错误!");
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(tabs()->getCurSelectIndex(), 0);
    EXPECT_EQ(rootNav()->topViewController(), twin);

    size_t beans = seen("/ics/bean");
    // The number is not typed again: the one from the refused attempt has to be in the field still
    // for this sign-in to succeed.
    typeSignIn("", "pa ss&1");
    signInAndWait();
    EXPECT_EQ(tabs()->getCurSelectIndex(), 1);
    EXPECT_EQ(rootNav()->topViewController(), tabs());
    EXPECT_EQ(notifiedWithScreenOnTop, (std::vector<std::string>{"QNMainTabViewController"}));
    // The balance is fetched without a tap on its row. Waiting for 42 as well as for the request
    // makes sure the reply reached the tab.
    ASSERT_TRUE(pump([&] { return seen("/ics/bean") > beans && mine()->nThinkBeans() == 42; }));
}
