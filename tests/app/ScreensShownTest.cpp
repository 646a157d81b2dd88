// Every screen and sheet a person reaches, drawn as the terminal draws it,
// against its tree: no text the phone would show is missing from the frame,
// and none stands on the frame's sides.

#include "connection/QNMainTableView.h"
#include "core/QNSettingData.h"
#include "platform/loop/ThreadPool.h"
#include "platform/ui/Hud.h"
#include "tests/e2e/ConnectionScreenFixture.h"
#include "tests/ui/TextsShown.h"
#include "wallet/QNPfsyncList.h"

#include "PictureLabels.h"

using namespace platform::ui;

namespace {

// Walks the application through the driver and checks every stop with look(). That waits for the
// last step to finish, renders the window and compares the lines with the window's tree. A
// mismatch found by look() is an EXPECT failure, so the walk goes on and one run can report
// several screens.
class ScreensShown : public ConnectionScreenFixture {
protected:
    void SetUp() override {
        ConnectionScreenFixture::SetUp();
        // The renderer and the driver get the same labelling function, so a picture is drawn under
        // the label the driver finds it by.
        options.pictureLabel = [](const std::string& picture) { return ::pictureLabel(picture); };
        driver.setPictureLabels(options.pictureLabel);
    }

    // Until what the last step started is done: its requests answered, its
    // short waits over.
    void settleAll() {
        // Three rounds in a row must end with nothing pending, and a busy round sets the count
        // back to 0, since one answer may start the next request. A quiet application costs 0.9
        // seconds of the loop's time. After 60 rounds, 18 seconds, it returns without failing, so
        // work that never ends cannot hang the test.
        for (int quiet = 0, round = 0; quiet < 3 && round < 60; ++round) {
            pump([] { return platform::ThreadPool::shared().pendingTasks() == 0 && platform::MainLoop::main().pendingTasks() == 0; },
                 10);
            loop->advance(0.3);
            // Asked again after the advance, because timers that came due in those 0.3 seconds may
            // have queued new work.
            const bool busy = platform::ThreadPool::shared().pendingTasks() > 0 || platform::MainLoop::main().pendingTasks() > 0;
            quiet = busy ? 0 : quiet + 1;
        }
    }

    // The frame as the terminal shows it, checked against the tree.
    void look(const std::string& where) {
        settleAll();
        const std::vector<std::string> lines = renderLines(*driver.window(), options);
        std::string frame;
        for (const std::string& l : lines) frame += "|" + l + std::string(static_cast<size_t>(std::max(0, 40 - displayWidth(l))), ' ') + "|\n";
        const auto missing = textsshown::missing(*driver.window(), lines, options.pictureLabel);
        EXPECT_TRUE(missing.empty()) << where << ": not shown\n" << textsshown::describe(missing) << frame;
        // A blank column inside the frame beside every text.
        std::string onSides;
        for (const std::string& l : lines) {
            // The first column may hold a blank or a piece of a border; anything else is text
            // against the side. The comparison is by byte, and the first byte of a Chinese
            // character in UTF-8 equals none of these signs, so it counts as text.
            const bool left = !l.empty() && l[0] != ' ' && l[0] != '+' && l[0] != '|' && l[0] != '-';
            // Only a line that fills all 40 columns can touch the right side: at 39 the last
            // column is still free. The width is tested first, so back() is not called on an empty
            // line.
            const bool right = displayWidth(l) >= 40 && l.back() != '+' && l.back() != '|' && l.back() != '-';
            if (left || right || displayWidth(l) > 40) onSides += "  " + l + "\n";
        }
        EXPECT_EQ(onSides, "") << where << ": texts on the frame's sides\n" << frame;
    }

    // Brings the walk back to the root screens between stops. Alerts go first, by their first
    // button, and the loop also takes an alert that such a press brings up. The pop is not
    // animated, and settleAll() then lets the work it starts finish.
    void popAll() {
        auto nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
        while (Application::shared().alerts().top()) driver.pressAlertButton(0);
        nav->popToRootViewController(false);
        settleAll();
    }

    // Opens a screen by the router instead of by taps. ASSERT_TRUE returns from this helper only,
    // so after a refused screen the test is marked failed but its next step still runs.
    void open(QNScreen screen, const platform::Json& args = platform::Json::object()) {
        ASSERT_TRUE(QNScreenRouter::shared().open(screen, args));
        settleAll();
    }

    RenderOptions options;
};

}  // namespace

// One long walk whose steps build on each other: signed out, then with a lent account, then signed
// in, with packages bought, and last on the hotspots. The parts cannot be reordered freely, and a
// failed ASSERT in the body ends the whole walk.
TEST_F(ScreensShown, EveryScreenAndSheetShowsEveryTextItsTreeHolds) {
    // This account must exist before the walk starts, as its number is typed on the way to the
    // password recovery.
    world.makerData().addUser("13800138000", "123456");
    launchToConnectionScreen();
    look("the connection tab, offline");
    ASSERT_TRUE(driver.tap("Share_Icon"));
    look("the share sheet");
    ASSERT_TRUE(driver.tap("取消"));
    ASSERT_TRUE(driver.selectTab(1));
    look("the Mine tab, signed out");
    // Pairs a screen with the words that name it in a failure's message; the signed-in round below
    // uses it too.
    struct Named {
        QNScreen screen;
        const char* name;
    };
    for (const Named& s : {Named{QNScreen::SignIn, "sign-in"}, Named{QNScreen::SignUp, "sign-up"},
                           Named{QNScreen::PasswordRecovery, "password recovery"}, Named{QNScreen::Agreement, "the agreement"},
                           Named{QNScreen::ConnectionHelp, "the connection help"}, Named{QNScreen::NetworkError, "the network's trouble"},
                           Named{QNScreen::Settings, "more"}, Named{QNScreen::Feedback, "help and feedback"}, Named{QNScreen::About, "about"},
                           Named{QNScreen::SupportedNetworks, "the networks supported"}, Named{QNScreen::ActivityList, "the activities"},
                           Named{QNScreen::Messages, "the messages"}, Named{QNScreen::Forum, "the forum"},
                           Named{QNScreen::GameList, "the games"}}) {
        open(s.screen);
        look(std::string(s.name) + ", signed out");
        // Back to the root after each screen, so that the next one does not open on top of it.
        popAll();
    }
    // The roads of the Mine tab and its settings, signed out.
    ASSERT_TRUE(driver.selectTab(1));
    ASSERT_TRUE(driver.tap("注册"));
    look("sign-up, its first step");
    // A different number from the account added at the start, since this one is to sign up.
    ASSERT_TRUE(driver.type("请输入手机号码", "13912345678"));
    ASSERT_TRUE(driver.tap("获取验证码"));
    look("sign-up, the code texted");
    popAll();
    ASSERT_TRUE(driver.tap("登录"));
    // The number is typed on the sign-in page before the recovery is opened; nothing is typed on
    // the recovery page itself before its code is asked for.
    ASSERT_TRUE(driver.type("usernameField", "13800138000"));
    ASSERT_TRUE(driver.tap("忘记密码 >"));
    look("password recovery");
    ASSERT_TRUE(driver.tap("获取验证码"));
    look("password recovery, the code texted");
    popAll();
    ASSERT_TRUE(driver.tap("更多"));
    ASSERT_TRUE(driver.tap("新手引导"));
    // Page 0 is looked at as it opens and a swipe comes before each of the others, so five pages
    // take four swipes. The walk must end on the last page, where the button tapped next is looked
    // for.
    for (int page = 0; page < 5; ++page) {
        if (page > 0) {
            ASSERT_TRUE(driver.swipe(driver.find("guide"), -1, 0));
        }
        look("the guide, page " + std::to_string(page));
    }
    ASSERT_TRUE(driver.tap("立即体验"));
    ASSERT_TRUE(driver.tap("帮助与反馈"));
    look("help");
    ASSERT_TRUE(driver.tap("反馈"));
    look("the feedback form");
    ASSERT_TRUE(driver.tap("请选择问题类型"));
    look("the problem types");
    ASSERT_TRUE(driver.pick(nullptr, 1, 0));
    ASSERT_TRUE(driver.tap("完成"));
    look("a problem type chosen");
    popAll();
    ASSERT_TRUE(driver.tap("更多"));
    ASSERT_TRUE(driver.tap("活动通知"));
    look("the activities");
    ASSERT_TRUE(driver.selectItem(nullptr, 0, 0));
    look("an activity");
    ASSERT_TRUE(driver.tap("参与"));
    look("an activity's page");
    popAll();
    ASSERT_TRUE(driver.tap("更多"));
    ASSERT_TRUE(driver.tap("www.quorelwifi.example"));
    look("the web site");
    ASSERT_TRUE(driver.clickLink("关于我们"));
    look("about us");
    popAll();

    driver.selectTab(0);
    onHomeNetwork();
    look("the connection tab, at home");
    // Done before signIn(), so that the card and the connection tab are seen with an account lent
    // to someone signed out.
    ASSERT_TRUE(driver.selectRow(screen->mainTableView()->tableView(), 0, 0));
    settleAll();
    look("the China Mobile card, lent");
    popAll();
    look("the connection tab, an account lent");

    signIn();
    ASSERT_TRUE(driver.selectTab(1));
    look("the Mine tab, signed in");
    // The coupons, their records, and the sheet of the coupons that pay
    // for a record.
    const int64_t nowMs = static_cast<int64_t>(clock->now() * 1000), dayMs = 86400000;
    // Builds a coupon that expires five days from now. The code runs through its texts, so "A1"
    // gives "def-A1" and "券A1" and the two coupons can be told apart in a frame.
    auto coupon = [&](const std::string& code, const std::string& state) {
        return platform::Json{{"code", code},       {"couponDefCode", "def-" + code}, {"state", state},
                              {"name", "券" + code}, {"manual", "抵 2 Quorel豆"},       {"icon", ""},
                              {"beanNum", 2},        {"stateExpireDate", nowMs + 5 * dayMs}};
    };
    world.makerData().setCoupons(user.uid, platform::Json::array({coupon("A1", "ACTIVE"), coupon("B1", "BIND")}));
    // One session that ended yesterday, open to a coupon and not yet paid by one; the step that
    // taps "抵扣" works on this record.
    world.makerData().setTimingRecords(user.uid, platform::Json::array({platform::Json{{"sessionId", "s-old"},
                                                                                      {"ssid", "CMCC"},
                                                                                      {"stopTime", nowMs - dayMs},
                                                                                      {"beanNum", "3"},
                                                                                      {"couldCouponed", true},
                                                                                      {"couponed", false}}}));
    ASSERT_TRUE(driver.tap("Quorel豆券"));
    look("the coupons' first visit");
    ASSERT_TRUE(driver.pressAlertButton("关闭"));
    look("the coupons");
    ASSERT_TRUE(driver.tap("使用记录"));
    look("the coupons' records");
    ASSERT_TRUE(driver.tap("抵扣"));
    look("the coupons that pay for a record");
    // The sheet is left by its cancel button, so no coupon is chosen for the record.
    ASSERT_TRUE(driver.pressSheetButton("取消"));
    popAll();
    for (const Named& s : {Named{QNScreen::Coupon, "the coupons"}, Named{QNScreen::Package, "the packages"},
                           Named{QNScreen::ExchangedPackages, "the packages exchanged"}, Named{QNScreen::BeanRecords, "the beans' records"},
                           Named{QNScreen::BeanPurchase, "the beans' purchase"}, Named{QNScreen::Settings, "more"},
                           Named{QNScreen::LentAccountResult, "the lent account"}}) {
        open(s.screen);
        look(std::string(s.name) + ", signed in");
        // Alerts are closed one at a time with a look after each, because popAll() would close
        // them unseen.
        while (Application::shared().alerts().top()) {
            driver.pressAlertButton(0);
            look(std::string(s.name) + ", after its alert");
        }
        popAll();
    }

    // A package of each carrier, bought with beans; the cards then tell of
    // it off their hotspots.
    open(QNScreen::Package);
    // The round above has already opened this screen once, so an alert may or may not come up now;
    // the walk goes on either way.
    if (Application::shared().alerts().top()) {
        ASSERT_TRUE(driver.pressAlertButton("关闭"));
    }
    ASSERT_TRUE(driver.tap("可兑换"));
    settleAll();
    look("the packages to exchange");
    // Each exchange brings two alerts, the question and the answer. Both must be closed before the
    // next row's button can be tapped.
    for (int product : {0, 1}) {
        ASSERT_TRUE(driver.tapInRow("exchangeButton", product));
        look("the exchange's confirmation");
        ASSERT_TRUE(driver.pressAlertButton("兑换"));
        settleAll();
        look("the exchange's answer");
        ASSERT_TRUE(driver.pressAlertButton("确定"));
    }
    ASSERT_TRUE(driver.tap("已兑换"));
    look("the packages exchanged");
    popAll();
    ASSERT_TRUE(driver.selectTab(0));
    settleAll();
    for (int card : {0, 1}) {
        ASSERT_TRUE(driver.selectRow(screen->mainTableView()->tableView(), 0, card));
        look("card " + std::to_string(card) + " with a package");
    }
    // On the hotspots: a package waits for its tap, then logs in.
    for (const char* ssid : {"CMCC", "ChinaNet"}) {
        joinFromSettings(ssid);
        look(std::string("on ") + ssid);
        // Without this button there is nothing to log in to by hand, and the hotspot gets its
        // first look alone.
        if (driver.find("上线")) {
            ASSERT_TRUE(driver.tap("上线"));
            look(std::string("online on ") + ssid);
            // Moves the loop's time 65 seconds on, past the first full minute, so that whatever
            // changes by the minute has changed in the frame.
            loop->advance(65);
            look(std::string("a minute online on ") + ssid);
            ASSERT_TRUE(driver.tap("下线"));
            look(std::string("offline on ") + ssid);
            // Leaves no alert standing over the next hotspot or the code reader.
            while (Application::shared().alerts().top()) {
                driver.pressAlertButton(0);
                look(std::string("after an alert on ") + ssid);
            }
        }
    }
    ASSERT_TRUE(driver.tap("Scan_QR_Icon"));
    look("the code reader");
    ASSERT_TRUE(driver.tap("关闭"));
    ASSERT_TRUE(driver.tap("Share_Icon"));
    ASSERT_TRUE(driver.tap("Share_Icon_Sina"));
    look("a share to confirm");
    ASSERT_TRUE(driver.pressAlertButton("发送"));
    look("a share sent");
}
