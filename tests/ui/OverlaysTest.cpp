/*
 * Exercises what can lie over the screens: alerts, action sheets, the progress overlay and
 * banners. The driver presses the buttons, delegates write their calls into logs, and timed
 * closing is tested by advancing the fixture's loop by hand, often just short of the due time and
 * then past it. The steps act on shared or static state, so their order within a test matters.
 */
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

struct AlertLog : AlertViewDelegate, CallLog {
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override { add(a.title() + " clicked " + std::to_string(i)); }
    void alertViewWillDismissWithButtonIndex(AlertView& a, int i) override { add(a.title() + " will " + std::to_string(i)); }
    void alertViewDidDismissWithButtonIndex(AlertView& a, int i) override { add(a.title() + " did " + std::to_string(i)); }
};

struct SheetLog : ActionSheetDelegate, CallLog {
    void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { add("clicked " + std::to_string(i)); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override { add("did " + std::to_string(i)); }
};

}  // namespace

class OverlaysTest : public UiFixture {};

// With a cancel button, that button is 0 and the others follow, so 确定 after 取消 is 1. Without one
// the others start at 0, so b is 1.
TEST_F(OverlaysTest, AlertButtonsAreNumberedFromTheCancelButton) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::string press;
        int index;
    };
    for (const auto& c : {Case{"取消", {"确定"}, "确定", 1}, Case{"取消", {"a", "b"}, "取消", 0}, Case{std::nullopt, {"a", "b"}, "a", 0},
                          Case{std::nullopt, {"a", "b"}, "b", 1}}) {
        auto log = std::make_shared<AlertLog>();
        auto alert = AlertView::create("T", "M", log, c.cancel, c.others);
        // Starts at -1 because 0 is a real button index.
        int handled = -1;
        alert->setHandler([&](int i) { handled = i; });
        alert->show();
        ASSERT_TRUE(driver.pressAlertButton(c.press)) << c.press;
        std::string i = std::to_string(c.index);
        // The test does not advance the clock, so the three calls must come within the press
        // itself.
        EXPECT_EQ(log->calls, (std::vector<std::string>{"T clicked " + i, "T will " + i, "T did " + i})) << c.press;
        EXPECT_EQ(handled, c.index);
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(Application::shared().alerts().history().back().pressed, c.index);
    }
    EXPECT_TRUE(Application::shared().alerts().visible().empty());
}

TEST_F(OverlaysTest, StackedAlertsAnswerTopFirstAndDelegateMayBeGone) {
    auto log = std::make_shared<AlertLog>();
    AlertView::create("first", "", log, "OK")->show();
    {
        // The block ends before any button is pressed, so the second alert is answered after the
        // test has let go of its delegate.
        auto gone = std::make_shared<AlertLog>();
        AlertView::create("second", "", gone, "OK", {"More"})->show();
    }
    ASSERT_EQ(Application::shared().alerts().visible().size(), 2u);
    EXPECT_FALSE(driver.tap("first"));  // under the second alert
    ASSERT_TRUE(driver.pressAlertButton(1));  // delegate released: nothing to call, no crash
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"first clicked 0", "first will 0", "first did 0"}));
    EXPECT_FALSE(driver.pressAlertButton(0));
}

// Indexes run destructive 0, 甲 1, cancel 2; buttons added later come after cancel, so 乙 is 3 and 丙
// is 4. The click is reported during the press, while the handler and "did" wait for the closing
// animation.
TEST_F(OverlaysTest, SheetTellsTheDelegateAtOnceAndRunsTheHandlerOnceItHasGone) {
    auto log = std::make_shared<SheetLog>();
    auto sheet = ActionSheet::create(std::nullopt, log, "取消", "删除", {"甲"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "甲");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    std::vector<std::string> ran;
    int second = sheet->addButtonWithTitle("乙", SheetButtonStyle::Default, [&] { ran.push_back("乙"); });
    int off = sheet->addButtonWithTitle("丙", SheetButtonStyle::Disabled, [&] { ran.push_back("丙"); });
    // The clock steps below straddle this: at 0.49 the handler has not run, at 0.51 it has.
    sheet->appearance().animationDuration = 0.5;
    sheet->show();
    sheet->show();  // once only
    ASSERT_EQ(Application::shared().sheets().visible().size(), 1u);

    // The press itself succeeds, but a disabled button neither reports a click nor closes the
    // sheet.
    ASSERT_TRUE(driver.pressSheetButton(off));
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(sheet->isVisible());

    ASSERT_TRUE(driver.pressSheetButton(second));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"clicked 3"}));
    EXPECT_FALSE(sheet->isVisible());
    loop->advance(0.49);
    EXPECT_TRUE(ran.empty());
    loop->advance(0.02);
    EXPECT_EQ(ran, (std::vector<std::string>{"乙"}));
    EXPECT_EQ(log->calls.back(), "did 3");
}

// A form must still show just before its delay and be gone just after: for 2.8, at 2.79 and at
// 2.81. The last case gives no delay and relies on defaultDelay for its text.
TEST_F(OverlaysTest, OverlayFormsCloseAfterTheirDelayOnTheClock) {
    struct Case {
        std::function<void()> act;
        double closesAfter;
    };
    std::vector<Case> cases{
        {[] { Hud::showSuccess("好", 2.8); }, 2.8},
        {[] { Hud::showError("网络异常", 1.0); }, 1.0},
        {[] { Hud::showSuccess("谢谢分享！"); }, Hud::defaultDelay("谢谢分享！")},
    };
    for (auto& c : cases) {
        Hud::show("加载中...", HudMask::Black);
        c.act();
        EXPECT_EQ(Hud::state().mask, HudMask::Black);  // the form keeps the mask it replaced
        loop->advance(c.closesAfter - 0.01);
        EXPECT_TRUE(Hud::isVisible());
        loop->advance(0.02);
        EXPECT_FALSE(Hud::isVisible());
    }
    EXPECT_GE(Hud::defaultDelay("x"), 1.5);
}

// The close due at 1.0 must not take down the newer text, so the clock runs well past it. The
// cancelled close leaves no entry in the history.
TEST_F(OverlaysTest, ShowingAgainReplacesTheTextAndCancelsAPendingClose) {
    Hud::showError("失败", 1.0);
    Hud::show("再试", HudMask::Clear);
    loop->advance(5);
    auto s = Hud::state();
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.form, HudForm::Progress);
    EXPECT_EQ(s.text, "再试");
    Hud::dismiss();
    EXPECT_FALSE(Hud::isVisible());
    std::vector<std::string> actions;
    for (auto& e : Hud::history()) actions.push_back(e.action + ":" + e.text);
    EXPECT_EQ(actions, (std::vector<std::string>{"error:失败", "show:再试", "dismiss:"}));
}

// What stands under the overlay's own forms comes back whenever they go (a
// dismiss, a form closing on the clock), blocks touches, and goes once what
// gives it says so; a form of the overlay's own is left showing meanwhile.
TEST_F(OverlaysTest, AStandingOverlayOutlastsTheFormsOverIt) {
    std::optional<std::string> standing = "正在断开网络，请稍候";
    Hud::setStanding([&] { return standing; });
    // The standing form has the Clear mask whatever the form over it used: the None below does not
    // carry over.
    auto shows = [](const std::string& text) {
        const HudSnapshot s = Hud::state();
        return s.visible && s.form == HudForm::Progress && s.text == text && s.mask == HudMask::Clear;
    };
    EXPECT_TRUE(shows(*standing));
    Hud::dismiss();
    EXPECT_TRUE(shows(*standing));
    Hud::show("加载中...", HudMask::None);
    Hud::dismiss();
    EXPECT_TRUE(shows(*standing));
    Hud::showError("网络异常", 1.0);
    standing = "另一段";
    Hud::standingChanged();
    EXPECT_EQ(Hud::state().text, "网络异常") << "a form of the overlay's own is not replaced";
    // Once the error closes, the changed text appears and not the one that stood before it.
    loop->advance(1.01);
    EXPECT_TRUE(shows("另一段"));
    standing.reset();
    Hud::standingChanged();
    EXPECT_FALSE(Hud::isVisible());
    // The function refers to a local of this test, so it is withdrawn before that local goes out
    // of scope.
    Hud::setStanding(nullptr);
    Hud::dismiss();
    EXPECT_FALSE(Hud::isVisible());
}

// Between half the limit and the limit may remain, which leaves room for dropping old entries in
// batches. The newest must survive: the dismiss, and before it the final show, numbered 3 * limit
// - 1 because counting starts at 0.
TEST_F(OverlaysTest, TheHistoryKeepsTheRecentEventsOnly) {
    for (size_t i = 0; i < 3 * Hud::kHistoryLimit; ++i) Hud::show(std::to_string(i));
    Hud::dismiss();
    const auto& history = Hud::history();
    EXPECT_LE(history.size(), Hud::kHistoryLimit);
    ASSERT_GE(history.size(), Hud::kHistoryLimit / 2);
    EXPECT_EQ(history.back().action, "dismiss");
    EXPECT_EQ(history[history.size() - 2].text, std::to_string(3 * Hud::kHistoryLimit - 1));
}

// The final count of 1 covers both banners: the first closed on the clock without running its
// action, the second ran it when tapped.
TEST_F(OverlaysTest, BannerHidesByItselfOrOnTap) {
    showScreen();
    int taps = 0;
    Banner::show("标题", "内容", 3.0, [&] { ++taps; });
    EXPECT_TRUE(driver.showsText("内容"));
    loop->advance(3.01);
    EXPECT_FALSE(Banner::isVisible());
    Banner::show("标题", "内容", 3.0, [&] { ++taps; });
    ASSERT_TRUE(driver.tap("内容"));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(Banner::isVisible());
}
