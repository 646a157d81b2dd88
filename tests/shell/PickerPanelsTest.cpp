/*
 * Checks two picker panels: one that is added to a view by its caller and reports an index and a
 * text, and one that slides in over the whole view and asks its delegate to add it. Both get their
 * rows from a data source and are driven by turning the wheel and tapping the toolbar buttons. The
 * helpers play delegate and data source at once and log the calls, so the tests can compare what
 * was reported, and in which order, with when the panel leaves its superview.
 */
#include "shell/QNSearchPickerView.h"
#include "shell/QNSlidePickerView.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

// Supplies the wheel's rows from texts, while the panel has its own copy of the records set
// separately. The two must hold the same list in the same order for the reported index to mean
// anything.
struct Form : QNSearchPickerViewDelegate, PickerViewDataSource, CallLog {
    std::vector<std::string> texts;
    int numberOfRows(PickerView&, int) override { return static_cast<int>(texts.size()); }
    std::string titleForRow(PickerView&, int r, int) override { return texts[static_cast<size_t>(r)]; }
    void selectedRowWithString(int index, const std::string& text) override { add(std::to_string(index) + " " + text); }
};

struct Networks : QNSlidePickerViewDelegate, CallLog {
    ViewPtr host;
    int numberOfRows(PickerView&, int) override { return 3; }
    std::string titleForRow(PickerView&, int r, int) override { return "省" + std::to_string(r); }
    // The panel does not pick its own parent: it hands itself over here, so host has to be set
    // before the panel is shown.
    void addSubViewToWindow(const ViewPtr& v) override {
        add("add");
        host->addSubview(v);
    }
    void pickerRowSelected(const std::optional<std::string>& id) override { add("selected " + id.value_or("(none)")); }
    void pickerCancel() override { add("cancel"); }
    void autoScroll() override { add("autoScroll"); }
};

}  // namespace

class PickerPanelsTest : public UiFixture {};

TEST_F(PickerPanelsTest, SearchPickerReportsTheFirstOfEqualTextsAndAlwaysLeaves) {
    auto screen = showScreen();
    auto form = std::make_shared<Form>();
    form->texts = {"功能建议", "连接问题", "其他", "连接问题", "界面"};
    auto panel = QNSearchPickerView::initWithFrame({0, 548 - 216, 320, 216});
    panel->setArrRecords(form->texts);
    panel->setPickerDelegate(form);
    panel->setDataSource(form);
    EXPECT_EQ(panel->pickerView()->frame(), (Rect{0, 0, 320, 216}));
    EXPECT_EQ(panel->picketToolbar()->barStyle(), BarStyle::Black);
    EXPECT_TRUE(panel->pickerView()->showsSelectionIndicator());

    screen->addSubview(panel);
    ASSERT_TRUE(driver.pick(panel->pickerView(), 3));
    ASSERT_TRUE(driver.tap("完成"));
    // Row 3 was chosen but index 1 is reported, because the index is found by looking up the text,
    // and "连接问题" first occurs at 1. Callers with equal texts cannot tell them apart.
    EXPECT_EQ(form->calls, (std::vector<std::string>{"1 连接问题"}));
    EXPECT_EQ(panel->superview(), nullptr);

    // A delegate that does not answer the choice: the panel still goes.
    struct Mute : QNSearchPickerViewDelegate {};
    auto mute = std::make_shared<Mute>();
    panel->setPickerDelegate(mute);
    screen->addSubview(panel);
    ASSERT_TRUE(driver.tap("完成"));
    EXPECT_EQ(panel->superview(), nullptr);

    // An empty list reports nothing.
    panel->setArrRecords({});
    // The records and the wheel's rows are emptied together. Done is then called directly, and the
    // count stays at the one call from before.
    form->texts.clear();
    panel->setPickerDelegate(form);
    screen->addSubview(panel);
    panel->btnDoneClick();
    EXPECT_EQ(form->calls.size(), 1u);
}

TEST_F(PickerPanelsTest, SlidePickerCoversItsViewAndSlidesAwayOnCancelOrDone) {
    auto screen = showScreen();
    auto beneath = std::make_shared<Button>(Rect{10, 80, 100, 40});
    beneath->setTitle("beneath");
    screen->addSubview(beneath);
    auto nets = std::make_shared<Networks>();
    nets->host = screen;
    auto panel = QNSlidePickerView::initWithFrameDelegate(screen->bounds(), nets);
    // The panel is 260 high, a toolbar of 44 above a wheel of 216, and stands on the lower edge:
    // 568 - 260 = 308.
    EXPECT_EQ(panel->pickerView()->frame(), (Rect{0, 568 - 260, 320, 260}));
    EXPECT_EQ(panel->picker()->frame(), (Rect{0, 44, 320, 216}));

    panel->animatePicker(true);
    EXPECT_EQ(nets->calls, (std::vector<std::string>{"add"}));
    EXPECT_DOUBLE_EQ(panel->backgroundColor().alpha, 0.7);
    EXPECT_FALSE(driver.tap("beneath"));  // the overlay takes every touch outside the panel

    ASSERT_TRUE(driver.tap("取消"));
    EXPECT_EQ(nets->calls, (std::vector<std::string>{"add", "cancel"}));
    // The frame is already at its final place while the slide still runs. The panel stays in its
    // superview, and keeps covering it, until the animation ends, which the 0.31 step goes just
    // past.
    EXPECT_DOUBLE_EQ(panel->pickerView()->frame().y, 568);  // below the lower edge
    EXPECT_NE(panel->superview(), nullptr);
    loop->advance(0.31);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_TRUE(driver.tap("beneath"));

    nets->calls.clear();
    // The first round sets no id, so Done reports none; the second sets "sh" and gets it back. The
    // id comes from what the delegate's side stored, not from the wheel's row.
    for (std::optional<std::string> id : {std::optional<std::string>(), std::optional<std::string>("sh")}) {
        auto again = QNSlidePickerView::initWithFrameDelegate(screen->bounds(), nets);
        again->animatePicker(true);
        if (id) {
            again->setCurrentSelectedItemId(id);
            again->autoScroll();
        }
        ASSERT_TRUE(driver.tap("完成"));
        // Lets the panel leave before the next round, whose Done button has the same title.
        loop->advance(0.31);
    }
    EXPECT_EQ(nets->calls, (std::vector<std::string>{"add", "selected (none)", "add", "autoScroll", "selected sh"}));
}
