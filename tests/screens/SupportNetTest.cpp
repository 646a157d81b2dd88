#include "screens/QNSupportNetViewController.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;

class SupportNetTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        screen = push(std::make_shared<QNSupportNetViewController>());
    }

    // Each section's header followed by its rows.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        auto table = screen->contentTableView();
        for (int s = 0; s < table->numberOfSections(); ++s) {
            std::string line = screen->titleForHeader(*table, s).value_or("") + ":";
            for (int r = 0; r < table->numberOfRows(s); ++r) line += " " + screen->cellForRow(*table, {s, r})->textLabel()->text();
            out.push_back(line);
        }
        return out;
    }
    std::string button() const { return screen->navBtn()->rightBtn()->title(); }

    // Opens the picker, turns the wheel to row (or leaves it), then Done or Cancel.
    void choose(std::optional<int> row, const char* finish) {
        ASSERT_TRUE(driver.tap(button()));
        auto picker = screen->pickView();
        ASSERT_TRUE(picker);
        if (row) {
            ASSERT_TRUE(driver.pick(picker->picker(), *row));
        }
        ASSERT_TRUE(driver.tap(finish));
        advance(0.31);
        EXPECT_EQ(screen->pickView(), nullptr);
        EXPECT_EQ(picker->superview(), nullptr);
    }

    std::shared_ptr<QNSupportNetViewController> screen;
};

TEST_F(SupportNetTest, StartsWithEveryProvinceAndBothCarriers) {
    EXPECT_EQ(screen->title(), "已支持的网络");
    EXPECT_EQ(button(), "全部");
    auto lines = listed();
    ASSERT_EQ(lines.size(), 31u);
    for (const auto& line : lines) EXPECT_NE(line.find(": 中国电信 中国移动"), std::string::npos) << line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "黑龙江: 中国电信 中国移动"), lines.end());
}

TEST_F(SupportNetTest, PickerNarrowsToOneProvinceAndBack) {
    // The wheel offers "全部" first, then the provinces in the list's order.
    ASSERT_TRUE(driver.tap("全部"));
    auto wheel = screen->pickView()->picker();
    ASSERT_EQ(wheel->numberOfRows(0), 32);
    EXPECT_EQ(wheel->titleForRow(0, 0), "全部");
    auto lines = listed();
    int guangdong = -1;
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(wheel->titleForRow(i + 1, 0) + ": 中国电信 中国移动", lines[static_cast<size_t>(i)]);
        if (wheel->titleForRow(i + 1, 0) == "广东") guangdong = i + 1;
    }
    // A second tap while the picker is up makes no second picker.
    auto first = screen->pickView();
    screen->rightBtnClick();
    EXPECT_EQ(screen->pickView(), first);
    ASSERT_TRUE(driver.tap("取消"));
    advance(0.31);
    EXPECT_EQ(listed().size(), 31u);
    EXPECT_EQ(button(), "全部");

    choose(guangdong, "完成");
    EXPECT_EQ(listed(), (std::vector<std::string>{"广东: 中国电信 中国移动"}));
    EXPECT_EQ(button(), "广东");

    // Cancel leaves the view as it was; Done with the wheel untouched is "全部".
    choose(3, "取消");
    EXPECT_EQ(button(), "广东");
    EXPECT_EQ(listed().size(), 1u);
    choose(std::nullopt, "完成");
    EXPECT_EQ(button(), "全部");
    EXPECT_EQ(listed().size(), 31u);
}
