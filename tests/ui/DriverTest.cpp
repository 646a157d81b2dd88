/*
 * Builds small screens by hand and operates them through the fixture's driver, naming targets by
 * pointer, text, id, row or bar button. A table of cases first fixes when a tap goes through and
 * how a refusal is worded; the later tests cover lookup, tables, typing and moving between
 * screens. Actions such as tap, type and goBack return a result that converts to bool and carries
 * an error text. Views stack in the order they are added, so later siblings cover earlier ones.
 */
#include <functional>
#include <ostream>

#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

// One arrangement to try a tap in. When reaches is false, why must occur in the error; when it is
// true, why is not looked at.
struct ReachCase {
    const char* name;
    std::function<void(View& screen, Button& button)> setUp;
    bool reaches;
    const char* why;  // part of the refusal
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class DriverReachTest : public UiFixture, public ::testing::WithParamInterface<ReachCase> {};

// The result, the number of times the action ran and the wording must agree, so a refusal that
// still fired the action fails here.
TEST_P(DriverReachTest, TapsOnlyWhatAPersonCouldTap) {
    const auto& c = GetParam();
    auto screen = showScreen();
    auto box = std::make_shared<View>(Rect{0, 100, 320, 200});
    // The frame is relative to the box: with the box at y 100, the button covers x 100 to 220 and
    // y 150 to 190 of the screen. The covering views in the cases are placed against these
    // numbers.
    auto button = std::make_shared<Button>(Rect{100, 50, 120, 40});
    button->setTitle("Go");
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&] { ++taps; });
    screen->addSubview(box);
    box->addSubview(button);
    // Has to follow both addSubview calls: several cases go through b.superview(), and views added
    // by a case must land above the box.
    c.setUp(*screen, *button);

    auto r = driver.tap(button);
    EXPECT_EQ(static_cast<bool>(r), c.reaches) << c.name << ": " << r.error;
    EXPECT_EQ(taps, c.reaches ? 1 : 0) << c.name;
    if (!c.reaches) {
        EXPECT_NE(r.error.find(c.why), std::string::npos) << c.name << ": " << r.error;
        // The refusal speaks of what the user sees, not of the toolkit's classes.
        for (const char* className : {"Button", "View", "Label"}) EXPECT_EQ(r.error.find(className), std::string::npos) << c.name << ": " << r.error;
    }
}

namespace {

// A panel over the whole screen, as the application lays one on the
// window: a title, and a button that closes it.
void addPanel(View& screen, bool withPicker) {
    auto panel = std::make_shared<View>(Rect{0, 0, 320, 568});
    auto title = std::make_shared<Label>(Rect{0, 200, 320, 30}, "分享QuorelWiFi");
    auto cancel = std::make_shared<Button>(Rect{0, 500, 160, 44});
    cancel->setTitle("取消");
    // With a picker there is no title, and the expected refusal names the picker and the
    // confirming button; otherwise it quotes the title and the button that closes the panel.
    if (!withPicker) panel->addSubview(title);
    panel->addSubview(cancel);
    if (withPicker) {
        auto done = std::make_shared<Button>(Rect{160, 500, 160, 44});
        done->setTitle("完成");
        panel->addSubview(done);
        panel->addSubview(std::make_shared<PickerView>(Rect{0, 300, 320, 200}));
    }
    // Added to the window and not to the screen, so the panel lies above everything the screen
    // holds.
    screen.window()->addSubview(panel);
}

}  // namespace

// The first cases alter the button or its parent, the next lay views over it, and the later ones
// bring up overlays, alerts and sheets. Two coverings still let the tap through: a view with
// interaction switched off and an overlay without mask.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverReachTest,
    ::testing::Values(
        ReachCase{"plain", [](View&, Button&) {}, true, ""},
        ReachCase{"hidden", [](View&, Button& b) { b.setHidden(true); }, false, "hidden"},
        ReachCase{"hidden parent", [](View&, Button& b) { b.superview()->setHidden(true); }, false, "hidden"},
        ReachCase{"transparent", [](View&, Button& b) { b.setAlpha(0); }, false, "hidden"},
        ReachCase{"disabled", [](View&, Button& b) { b.setEnabled(false); }, false, "\"Go\" is disabled"},
        ReachCase{"parent takes no touches", [](View&, Button& b) { b.superview()->setUserInteractionEnabled(false); }, false, "no touches"},
        ReachCase{"scrolled out of a clipping parent",
                  [](View&, Button& b) {
                      b.superview()->setClipsToBounds(true);
                      // The box is 200 high and clips, so a top edge at 250 lies 50 below its
                      // visible part. On the screen that is y 350, still within 568, so the
                      // clipping alone hides the button.
                      b.setFrame({100, 250, 120, 40});
                  },
                  false, "off the screen"},
        ReachCase{"under a sibling that takes touches",
                  [](View& s, Button&) { s.addSubview(std::make_shared<View>(Rect{0, 0, 320, 568})); }, false, "a sheet is open: answer it first"},
        ReachCase{"under another button",
                  [](View& s, Button&) {
                      // Spans x 90 to 230 and y 140 to 200, which encloses the button. The refusal
                      // quotes this view's title; the bar of the next case has none, and at 60
                      // high it is not taken for a sheet as the full-size view above is.
                      auto other = std::make_shared<Button>(Rect{90, 140, 140, 60});
                      other->setTitle("提示");
                      s.addSubview(other);
                  },
                  false,
                  "\"Go\" is covered by \"提示\""},
        ReachCase{"under a bar across the screen", [](View& s, Button&) { s.addSubview(std::make_shared<View>(Rect{0, 140, 320, 60})); },
                  false, "\"Go\" is covered by something else on the screen"},
        ReachCase{"under a panel laid over the screen", [](View& s, Button&) { addPanel(s, false); }, false,
                  "the sheet \"分享QuorelWiFi\" is open: tap 取消 to close it"},
        ReachCase{"under a picker panel", [](View& s, Button&) { addPanel(s, true); }, false,
                  "a picker is open: pick <row>, then tap 完成 (取消 closes it)"},
        ReachCase{"under a sibling that lets touches through",
                  [](View& s, Button&) {
                      auto glass = std::make_shared<View>(Rect{0, 0, 320, 568});
                      glass->setUserInteractionEnabled(false);
                      s.addSubview(glass);
                  },
                  true, ""},
        ReachCase{"under the overlay's mask", [](View&, Button&) { Hud::show("wait", HudMask::Black); }, false,
                  "the progress overlay \"wait\" is up: wait until it goes"},
        ReachCase{"under the overlay without mask", [](View&, Button&) { Hud::show("wait", HudMask::None); }, true, ""},
        ReachCase{"under an alert", [](View&, Button&) { AlertView::create("t", "m", {}, "OK")->show(); }, false,
                  "the alert \"t\" is up: alert OK (or alert 0) closes it"},
        ReachCase{"under a sheet", [](View&, Button&) { ActionSheet::create("t", {}, "Cancel")->show(); }, false,
                  "the sheet \"t\" is up: choose with sheet Cancel (or sheet 0); sheet Cancel closes it"},
        ReachCase{"removed from the window", [](View&, Button& b) { b.removeFromSuperview(); }, false, "not on the screen"}),
    [](const auto& info) {
        // Test names may hold only ASCII letters, digits and underscores and must be unique, so
        // "hidden parent" becomes hidden_parent. Two cases whose names differ just in punctuation
        // would clash.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

class DriverTest : public UiFixture {};

// Three buttons share the title OK. The first is hidden and the second lies under a plain view, so
// the lookup must pass over both and settle on the third, although it was added later.
TEST_F(DriverTest, FindsByIdBeforeTextAndPrefersWhatCanBeTouched) {
    auto screen = showScreen();
    auto hiddenTwin = std::make_shared<Button>(Rect{0, 100, 100, 40});
    hiddenTwin->setTitle("OK");
    hiddenTwin->setHidden(true);
    auto covered = std::make_shared<Button>(Rect{0, 200, 100, 40});
    covered->setTitle("OK");
    auto cover = std::make_shared<View>(Rect{0, 200, 100, 40});
    auto open = std::make_shared<Button>(Rect{0, 300, 100, 40});
    open->setTitle("OK");
    auto named = std::make_shared<Label>(Rect{0, 400, 100, 40}, "other");
    named->setTestId("OK-label");
    // This is also the stacking order: with cover ahead of covered, the second button would be
    // free to touch and OK would have two reachable matches.
    for (auto v : std::vector<ViewPtr>{hiddenTwin, covered, cover, open, named}) screen->addSubview(v);

    EXPECT_EQ(driver.find("OK"), open);
    EXPECT_EQ(driver.find("OK-label"), named);
    EXPECT_EQ(driver.find("oth"), named);  // contained text as the last resort
    EXPECT_EQ(driver.find("nothing"), nullptr);
    EXPECT_FALSE(driver.tap("nothing"));
}

// The row's label lies under another view, so judged by itself it could not be touched. The tap
// still has to count, because what covers it belongs to the same cell, and it must reach the
// delegate as one selection.
TEST_F(DriverTest, TapOnACellsLabelSelectsTheRow) {
    struct Source : TableViewDataSource, TableViewDelegate {
        std::vector<IndexPath> selected;
        int numberOfRows(TableView&, int) override { return 3; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
            auto c = t.dequeueReusableCell("c");
            // The covering view is added only to a new cell; a reused one already has it and would
            // gather another each time.
            if (!c) {
                c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
                // A badge over the whole label, as the Mine tab's "new" marks.
                c->contentView()->addSubview(std::make_shared<View>(Rect{0, 0, 320, 44}));
            }
            c->textLabel()->setText("row " + std::to_string(ip.row));
            return c;
        }
        void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 400});
    table->setDataSource(source);
    table->setDelegate(source);
    screen->addSubview(table);

    ASSERT_TRUE(driver.tap("row 2"));
    ASSERT_EQ(source->selected.size(), 1u);
    EXPECT_EQ(source->selected[0], (IndexPath{0, 2}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
}

// tapInRow counts rows across sections. With 2 rows in section 0 and 20 in section 1, row 17 is
// row 15 of section 1 (2 + 15), and 21 is the last row.
TEST_F(DriverTest, TapInRowReachesTheControlOfThatRowOnly) {
    // Every row has a button with the same id; rows past the visible part
    // are scrolled to first.
    struct Source : TableViewDataSource {
        std::vector<int> pressed;
        int numberOfSections(TableView&) override { return 2; }
        int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 20; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
            auto c = t.dequeueReusableCell("c");
            if (!c) c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
            // A reused cell keeps its old button, whose action would report the former row, so the
            // content is emptied first. The loop walks a copy because removing a view changes the
            // list being read.
            for (auto& v : std::vector<ViewPtr>(c->contentView()->subviews())) v->removeFromSuperview();
            auto b = std::make_shared<Button>(Rect{240, 4, 60, 36});
            b->setTitle("兑换");
            b->setTestId("exchangeButton");
            int flat = ip.section == 0 ? ip.row : 2 + ip.row;
            b->addAction(ControlEvent::TouchUpInside, [this, flat] { pressed.push_back(flat); });
            c->contentView()->addSubview(b);
            return c;
        }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 300});
    table->setDataSource(source);
    screen->addSubview(table);

    ASSERT_TRUE(driver.tapInRow("exchangeButton", 0));
    ASSERT_TRUE(driver.tapInRow("兑换", 1));
    ASSERT_TRUE(driver.tapInRow("exchangeButton", 17));
    EXPECT_EQ(source->pressed, (std::vector<int>{0, 1, 17}));
    // Two different refusals: 22 is one past the last row, while row 0 exists but has no control
    // by that name.
    EXPECT_NE(driver.tapInRow("exchangeButton", 22).error.find("no row 22"), std::string::npos);
    EXPECT_NE(driver.tapInRow("packageSwitch", 0).error.find("shows no"), std::string::npos);
}

// The button has an image and no title, so its label can come only from the function given to
// setPictureLabels. The tap before that must fail, and the final count shows it fired nothing.
TEST_F(DriverTest, FindsAPictureByItsLabel) {
    auto screen = showScreen();
    auto scan = std::make_shared<Button>(Rect{10, 30, 24, 24});
    scan->setImage(Image::named("icon"));
    int taps = 0;
    scan->addAction(ControlEvent::TouchUpInside, [&] { ++taps; });
    screen->addSubview(scan);
    EXPECT_FALSE(driver.tap("扫码"));
    driver.setPictureLabels([](const std::string& p) { return p == "icon" ? std::string("扫码") : std::string(); });
    EXPECT_TRUE(driver.tap("扫码"));
    EXPECT_TRUE(driver.tap("icon"));  // the picture's own name still finds it
    EXPECT_EQ(taps, 2);
}

TEST_F(DriverTest, TypingGoesThroughTheDelegateAndTheReturnKey) {
    struct LimitTen : TextFieldDelegate {
        int returns = 0;
        bool textFieldShouldChangeCharacters(TextField& f, Range r, const std::string& s) override {
            // Length after the change: what is held, less what is replaced, plus what comes in.
            // With ten held and nothing replaced, one more gives 11 and is refused.
            return utf8Length(f.text()) - r.length + utf8Length(s) <= 10;
        }
        bool textFieldShouldReturn(TextField& f) override {
            ++returns;
            f.resignFirstResponder();
            return false;
        }
    };
    auto screen = showScreen();
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 32});
    field->setPlaceholder("手机号码");
    auto d = std::make_shared<LimitTen>();
    field->setDelegate(d);
    screen->addSubview(field);

    // Fifteen digits are offered. In one piece the delegate would refuse them whole and the field
    // would stay empty; ten remain because they arrive bit by bit. The call succeeds even though
    // the rest was turned away.
    ASSERT_TRUE(driver.type("手机号码", "138001380001234"));  // found by its placeholder
    EXPECT_EQ(field->text(), "1380013800");
    EXPECT_TRUE(field->isFirstResponder());
    // Added at the end, these would break the limit and the ten digits would stay, so the result
    // shows the old text being replaced.
    ASSERT_TRUE(driver.type(field, "99"));  // typed over what it held
    EXPECT_EQ(field->text(), "99");
    // The delegate gives up the focus on Return, so the second press below finds no field to go to
    // and fails.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(d->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(driver.pressReturn());
}

TEST_F(DriverTest, ACaptionNamesTheOneInputBesideIt) {
    // Rows of a form: a caption and its input; a caption beside two inputs
    // names neither.
    auto screen = showScreen();
    // Caption and inputs share one row view, so those of different rows have different parents.
    // Rows are 110 high and 120 apart and do not overlap.
    auto row = [&](double y, const std::string& caption, std::vector<ViewPtr> inputs) {
        auto r = std::make_shared<View>(Rect{0, y, 320, 110});
        r->addSubview(std::make_shared<Label>(Rect{15, 0, 70, 45}, caption));
        for (auto& i : inputs) r->addSubview(i);
        screen->addSubview(r);
    };
    auto box = std::make_shared<TextView>(Rect{95, 5, 200, 100});
    auto email = std::make_shared<TextField>(Rect{95, 0, 200, 45});
    email->setPlaceholder("请输入您的邮箱");
    row(0, "反馈内容", {box});
    row(120, "您的邮箱", {email});
    row(240, "两个", {std::make_shared<TextField>(Rect{95, 0, 100, 45}), std::make_shared<TextField>(Rect{200, 0, 100, 45})});

    ASSERT_TRUE(driver.type("反馈内容", "上不了网"));
    EXPECT_EQ(box->text(), "上不了网");
    ASSERT_TRUE(driver.type("您的邮箱", "me@example.com"));
    EXPECT_EQ(email->text(), "me@example.com");
    auto r = driver.type("两个", "x");
    EXPECT_FALSE(r);
    // With two inputs the caption is passed on to neither, so the target stays the label itself
    // and the error speaks of that.
    EXPECT_EQ(r.error, "Label takes no text");
}

// Row 77 starts at 77 * 44 = 3388, far below the 440 points shown, so it has no cell until the
// table has scrolled.
TEST_F(DriverTest, SelectRowScrollsTheRowIntoViewFirst) {
    struct Source : TableViewDataSource, TableViewDelegate {
        int made = 0;
        std::optional<IndexPath> chosen;
        int numberOfRows(TableView&, int) override { return 100; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath) override {
            auto c = t.dequeueReusableCell("c");
            if (!c) {
                ++made;
                c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
            }
            return c;
        }
        void didSelectRow(TableView&, IndexPath ip) override { chosen = ip; }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
    table->setDataSource(source);
    table->setDelegate(source);
    screen->addSubview(table);
    window->layoutAll();
    EXPECT_EQ(table->visibleCells().size(), 10u);  // 440 / 44

    ASSERT_TRUE(driver.selectRow(0, 77));
    EXPECT_EQ(source->chosen, (IndexPath{0, 77}));
    // Ten cells fill the table, which leaves room for two more; a fresh cell for each row passed
    // would give close to 78.
    EXPECT_LE(source->made, 12);  // cells were reused on the way down
    EXPECT_FALSE(driver.selectRow(0, 100));
}

// The first tab holds a navigation stack, the second a plain screen. Both actions fail when the
// bar has no such button: back at the root of the stack, or tab 2 when the tabs are 0 and 1.
TEST_F(DriverTest, GoBackAndSelectTabUseTheBarsShown) {
    auto first = std::make_shared<ViewController>();
    first->setTitle("one");
    auto second = std::make_shared<ViewController>();
    second->setTitle("two");
    auto nav = std::make_shared<NavigationController>(first);
    auto other = std::make_shared<ViewController>();
    other->setTitle("other");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, other});
    window->setRootViewController(tabs);

    EXPECT_FALSE(driver.goBack());  // no back button at the root
    nav->pushViewController(second, false);
    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(nav->topViewController(), first);
    EXPECT_TRUE(nav->transitions().back().animated);  // the system back button animates

    ASSERT_TRUE(driver.selectTab(1));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(driver.visibleViewController(), other);
    EXPECT_FALSE(driver.selectTab(2));
}

// The tab controller is itself the root of a navigation stack here, so pushing card hides the tab
// bar. Following the advice in the refusal, going back, makes the same call succeed.
TEST_F(DriverTest, ATabAskedForUnderAScreenPushedOverTheTabsNamesTheWayBack) {
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<ViewController>(), std::make_shared<ViewController>()});
    auto nav = std::make_shared<NavigationController>();
    nav->pushViewController(tabs, false);
    window->setRootViewController(nav);
    auto card = std::make_shared<ViewController>();
    card->navigationItem().title = "WiFi 连接";
    nav->pushViewController(card, false);

    auto r = driver.selectTab(1);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, "no tab bar is shown; the screen \"WiFi 连接\" is shown over the tabs: back leaves it");
    ASSERT_TRUE(driver.goBack());
    EXPECT_TRUE(driver.selectTab(1));
}

// A left button is met in three places: on the root of a tab's stack, where it must not be
// pressed, then on a pushed screen and on the root of a presented stack, where goBack presses it.
TEST_F(DriverTest, ALeftBarButtonIsTheBackButtonOnlyWhereThereIsAWayBack) {
    // The first screen of a tab's stack with a scan button on the left, and
    // a stack presented over it whose first screen has a close button there.
    int scans = 0, closes = 0;
    auto first = std::make_shared<ViewController>();
    first->navigationItem().leftBarButtonItem = BarButtonItem::withTitle("扫码", [&] { ++scans; });
    auto nav = std::make_shared<NavigationController>(first);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, std::make_shared<ViewController>()});
    window->setRootViewController(tabs);

    auto r = driver.goBack();
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, "the navigation bar has no back button");
    EXPECT_EQ(scans, 0);

    auto pushed = std::make_shared<ViewController>();
    pushed->navigationItem().leftBarButtonItem = BarButtonItem::withTitle("返回", [&] { nav->popViewController(false); });
    nav->pushViewController(pushed, false);
    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(nav->topViewController(), first);

    auto modalFirst = std::make_shared<ViewController>();
    modalFirst->navigationItem().leftBarButtonItem = BarButtonItem::withTitle("关闭", [&] { ++closes; });
    first->presentViewController(std::make_shared<NavigationController>(modalFirst), false);
    // The close action merely counts and dismisses nothing, so closes is the evidence of the
    // press. scans stays 0: the button on the screen underneath was not touched.
    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(scans, 0);
}
