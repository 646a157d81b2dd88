/*
 * Checks the small shell helpers one at a time: hex colour parsing, the resolution class of the
 * screen, button and alert factories, the line drawn under text fields, toolbar text fields and
 * the pull-to-refresh table. The first two tests are plain calls with tables of input and expected
 * values. The others run on the UiFixture, put views into a shown screen and act on them through
 * the driver, then read the state the views and the application are left in. The main screen is
 * shared by the whole process, so the test that changes it puts it back before it ends.
 */
#include <cmath>

#include "shell/QNRGBColorUtil.h"
#include "shell/QNRefreshTableView.h"
#include "shell/QNToolbarTextField.h"
#include "shell/UIButtonCreate.h"
#include "shell/UIDeviceResolutions.h"
#include "shell/UIHelpers.h"
#include "shell/UITextFieldLine.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

TEST(QNRGBColorUtilTest, ReadsThreeHexPairsAndNeverFailsOnShortOrOddText) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    // The text is cut into pairs by position, and each pair is read as hex up to its first odd
    // character. So "4g" gives 4, "zz" gives 0 and " f" gives 15, as a leading space is skipped.
    // "479" splits into "47" (71), "9" (9) and nothing (0). A leading "#" is not skipped but
    // shifts the pairs: "#4" is 0, "79" is 121, "5f" is 95. Characters after the sixth are
    // ignored.
    for (const auto& c : {Case{"4795ff", 71, 149, 255}, Case{"FFFFFF", 255, 255, 255}, Case{"ffffff", 255, 255, 255},
                          Case{"b2b2b2", 178, 178, 178}, Case{"zz95ff", 0, 149, 255}, Case{"4g95ff", 4, 149, 255},
                          Case{" f0000", 15, 0, 0}, Case{"4795ff00", 71, 149, 255}, Case{"4795", 71, 149, 0}, Case{"479", 71, 9, 0},
                          Case{"", 0, 0, 0}, Case{"#4795ff", 0, 121, 95}}) {
        // Channels are held as fractions of 1, so the byte values are divided by 255 and compared
        // with a small tolerance.
        Color col = QNRGBColorUtil::colorOfRGBValueAlpha(c.text, 1.0);
        EXPECT_NEAR(col.red, c.r / 255.0, 1e-6) << c.text;
        EXPECT_NEAR(col.green, c.g / 255.0, 1e-6) << c.text;
        EXPECT_NEAR(col.blue, c.b / 255.0, 1e-6) << c.text;
    }
    EXPECT_DOUBLE_EQ(QNRGBColorUtil::colorOfRGBValueAlpha("ededf3", 0.5).alpha, 0.5);
}

TEST(UIDeviceResolutionsTest, ClassesFollowThePixelHeight) {
    struct Case {
        double height;
        int want;
    };
    auto& screen = Screen::main();
    // A copy, not a reference: the lines below write to the shared screen, and the last line of
    // the test restores it from here. The checks in between are EXPECTs, which do not leave the
    // test early, so the restore is reached even when one fails.
    const Screen saved = screen;
    screen.scale = 1.0;
    screen.idiom = Idiom::Phone;
    // Each class includes its upper bound: 960 is still 2 and 961 is already 3, 1334 is still 4
    // and 1335 is already 5. The scale is 1, so heights here are pixels.
    for (const auto& c : {Case{960, 2}, Case{961, 3}, Case{1136, 3}, Case{1334, 4}, Case{1335, 5}}) {
        screen.size.height = c.height;
        EXPECT_EQ(UIDeviceResolutions::currentResolution(), c.want) << c.height;
    }
    // Points times scale decide the class: 568 * 2 = 1136 pixels, which is class 3 as in the table
    // above.
    screen.size.height = 568;
    screen.scale = 2.0;
    screen.idiom = std::nullopt;  // cannot tell: a phone
    EXPECT_EQ(UIDeviceResolutions::currentResolution(), 3);
    EXPECT_TRUE(UIDeviceResolutions::isRunningOniPhone5OrAfter());
    EXPECT_FALSE(UIDeviceResolutions::isRunningOniPhone6OrAfter());
    // On a pad the height no longer matters, only the scale: 2.0 gives 7 and an unknown scale
    // gives 6. None of the phone predicates may hold there, not even the "before" one.
    screen.idiom = Idiom::Pad;
    EXPECT_EQ(UIDeviceResolutions::currentResolution(), 7);
    EXPECT_FALSE(UIDeviceResolutions::isRunningBeforeiPhone5() || UIDeviceResolutions::isRunningOniPhone5OrAfter() ||
                 UIDeviceResolutions::isRunningOniPhone6OrAfter() || UIDeviceResolutions::isRunningOniPhone6Plus());
    screen.scale = std::nullopt;
    EXPECT_EQ(UIDeviceResolutions::currentResolution(), 6);
    screen = saved;
}

class ShellHelpersTest : public UiFixture {};

TEST_F(ShellHelpersTest, TitledButtonHasTheApplicationsLook) {
    int taps = 0;
    auto b = UIButtonCreate::createButtonWithFrameTitleTargetSelector({70, 300, 180, 46}, "再试一次", [&] { ++taps; });
    EXPECT_EQ(b->buttonType(), ButtonType::System);
    EXPECT_EQ(b->frame(), (Rect{70, 300, 180, 46}));
    EXPECT_EQ(b->title(), "再试一次");
    EXPECT_DOUBLE_EQ(b->cornerRadius(), 4);
    EXPECT_EQ(b->titleFont(), Font::system(18));
    // The driver looks for the title among the views on screen, so the button has to be added
    // before it can be tapped.
    showScreen()->addSubview(b);
    ASSERT_TRUE(driver.tap("再试一次"));
    EXPECT_EQ(taps, 1);
}

TEST_F(ShellHelpersTest, OneButtonAlertsUseTheLocalizedOk) {
    UIHelpers::showAlertWithTitleMsg("提示", "网络异常");
    UIHelpers::showAlertWithTitle("只有标题");
    UIHelpers::showAlertWithTitleMsgButtonTitle("T", "M", "关闭");
    // The history lists alerts in the order they were shown, including those still open, so all
    // three can be read before any is pressed.
    const auto& history = Application::shared().alerts().history();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].message, "网络异常");
    EXPECT_EQ(history[0].buttons, (std::vector<std::string>{"确定"}));
    EXPECT_EQ(history[1].message, "");
    EXPECT_EQ(history[2].buttons, (std::vector<std::string>{"关闭"}));
    // Each press answers one open alert; after three of them no alert may be left visible.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.pressAlertButton(0));  // nobody listens; nothing breaks
    EXPECT_TRUE(Application::shared().alerts().visible().empty());
}

TEST_F(ShellHelpersTest, EveryTextFieldDrawsTheGreyLineAcrossItsWidth) {
    // Installed once, this affects plain TextField objects too, not just those made by the shell.
    UITextFieldLine::install();
    for (double width : {280.0, 30.0}) {
        TextField field(Rect{0, 0, width, 44});
        field.setText("a text far wider than the field itself");
        auto ctx = field.draw();
        ASSERT_EQ(ctx.strokes().size(), 1u) << width;
        const auto& s = ctx.strokes()[0];
        // The line follows the field's width and not its text: for width 30 it runs from 0.5 to
        // 30.5, although the text is far wider.
        EXPECT_EQ(s.path, (std::vector<Point>{{0.5, 20.5}, {width + 0.5, 20.5}}));
        EXPECT_EQ(s.state.strokeColor, Color::rgb(205, 205, 205));
        EXPECT_DOUBLE_EQ(s.state.lineWidth, 1);
        EXPECT_EQ(s.state.lineCap, LineCap::Square);
        EXPECT_DOUBLE_EQ(s.state.shadowBlur, 2);
        EXPECT_EQ(s.state.shadowOffset, (Size{0, 0}));
        EXPECT_TRUE(s.state.shadowColor.isClear());
        // The stroke keeps the state it was drawn with (square cap), while the context itself is
        // back at the default butt cap, so later drawing is not affected.
        EXPECT_EQ(ctx.state().lineCap, LineCap::Butt);  // the state was restored
    }
    // The toolbar field is a text field as well and must get the line once, not a second time from
    // its own drawing.
    auto toolbarField = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 0, 100, 44}, "p", KeyboardType::Default);
    EXPECT_EQ(toolbarField->draw().strokes().size(), 1u);
}

TEST_F(ShellHelpersTest, ToolbarTextFieldsKeepTheirMarginsAndMoveThroughTheirForm) {
    auto screen = showScreen();
    auto phone = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 100, 320, 44}, "手机号", KeyboardType::NumberPad);
    auto code = QNToolbarTextField::createTextFieldWithRightButtonPlaceholderKeyboardType({0, 150, 320, 44}, "验证码", KeyboardType::NumberPad);
    EXPECT_EQ(phone->keyboardType(), KeyboardType::NumberPad);
    EXPECT_EQ(phone->font(), Font::system(14));
    EXPECT_EQ(phone->backgroundColor(), Color::white());
    // The left margin is 15, so 320 - 15 = 305 points remain. The variant with a right button also
    // gives up 120 on the right: 305 - 120 = 185.
    EXPECT_EQ(phone->textRect(), (Rect{15, 0, 305, 44}));
    EXPECT_EQ(code->textRect(), (Rect{15, 0, 185, 44}));  // 120 points kept free at the right, with nothing laid over
    // Both fields get the same list, and its order decides what previous and next mean. Each field
    // finds its own place in it, which is why the first has no previous and the last no next.
    std::vector<std::shared_ptr<TextField>> form{phone, code};
    phone->setFields(form);
    code->setFields(form);
    screen->addSubview(phone);
    screen->addSubview(code);

    ASSERT_TRUE(driver.tap(phone));
    // The toolbar is looked for in the window only after a layout pass following the focus change.
    window->layoutAll();
    EXPECT_EQ(phone->keyboardToolbar()->window(), window.get());
    EXPECT_FALSE(driver.tap("上一项"));  // disabled on the first field
    ASSERT_TRUE(driver.tap("下一项"));
    EXPECT_TRUE(code->isFirstResponder());
    EXPECT_FALSE(driver.tap("下一项"));
    ASSERT_TRUE(driver.tap("完成"));
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST_F(ShellHelpersTest, ToolbarTextFieldScrollsItselfIntoView) {
    auto screen = showScreen();
    auto scroll = std::make_shared<ScrollView>(Rect{0, 64, 320, 200});
    scroll->setContentSize({320, 800});
    auto far = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 600, 320, 44}, "far", KeyboardType::Default);
    scroll->addSubview(far);
    screen->addSubview(scroll);
    ASSERT_TRUE(far->becomeFirstResponder());
    // The field's lower edge is at 600 + 44 = 644 and the scroll view shows 200 points, so an
    // offset of 444 just brings that edge to the bottom of the visible part.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 644 - 200);
}

TEST_F(ShellHelpersTest, RefreshTableCallsItsDelegateOncePerPullUntilStopped) {
    struct Watch : QNRefreshTableViewDelegate {
        std::vector<bool> pulls;
        void refreshTableViewPullDown(QNRefreshTableView&, bool down) override { pulls.push_back(down); }
    };
    auto screen = showScreen();
    auto table = QNRefreshTableView::initWithFrameStyle({0, 64, 320, 400}, TableViewStyle::Plain);
    screen->addSubview(table);
    auto watch = std::make_shared<Watch>();
    table->setRefreshDelegate(watch);
    ASSERT_TRUE(driver.pullToRefresh(table));
    ASSERT_TRUE(driver.pullToRefresh(table));
    // The second pull comes while the table is still refreshing, so it is not reported again.
    EXPECT_EQ(watch->pulls, (std::vector<bool>{true}));
    table->StopRefreshAnimation();
    EXPECT_FALSE(table->header()->isRefreshing());

    // Overrides nothing, so the pull is answered by the interface's default. The table must still
    // enter the refreshing state and stay in it until it is stopped, however long the loop runs.
    struct Silent : QNRefreshTableViewDelegate {};
    auto silent = std::make_shared<Silent>();
    table->setRefreshDelegate(silent);
    ASSERT_TRUE(driver.pullToRefresh(table));
    loop->advance(60);
    EXPECT_TRUE(table->header()->isRefreshing());  // until told to stop
    table->StopRefreshAnimation();
    EXPECT_FALSE(table->header()->isRefreshing());
}
