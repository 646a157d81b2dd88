/*
 * Drives the settings screen through a simulated touch driver and checks what each row, label and
 * switch leads to. A test stores the purchase flag, pushes the screen on the root navigation
 * controller, taps, and then reads the outcome from the navigation stack, the opened URLs, the
 * pasteboard or the HUD. Screens reached through the router are replaced by recorders that append
 * to one shared list, so both the order and the arguments of the calls can be compared. The header
 * cell and the switch cell are also tested alone, without the screen.
 */
#include "core/QNCommon.h"
#include "platform/config/AppConfig.h"
#include "platform/ui/Hud.h"
#include "screens/QNAboutHeaderTableCell.h"
#include "screens/QNFeedbakViewController.h"
#include "screens/QNSettingTableCell.h"
#include "screens/QNSettingViewController.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;

namespace {

struct Row {
    std::string title, detail;
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print the rows' text. It has to stay in Row's own namespace, where the
// test library finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << "{" << r.title << ", " << r.detail << "}"; }

}  // namespace

class SettingsTest : public ScreenTest {
protected:
    // The screens the settings screen opens through the router, recorded.
    void installRecorders() {
        // A factory of factories: the outer call fixes the name, the inner one runs when the
        // router needs the screen. The name is kept as a bare pointer, so pass string literals
        // only. The blank controller returned gives the router something to show.
        auto record = [this](const char* name) {
            return [this, name](const platform::Json& args, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
                opened.push_back(std::string(name) + " " + platform::dumpJson(args));
                return std::make_shared<ViewController>();
            };
        };
        QNScreenRouter::shared().install(QNScreen::ActivityList, record("ActivityList"));
        QNScreenRouter::shared().install(QNScreen::WebPage, record("WebPage"));
        // Unlike the two above, this opener supplies no controller, so opening the guide leaves
        // the settings screen on top.
        QNScreenRouter::shared().installOpener(QNScreen::UserGuide, [this](const platform::Json& args, const auto&) {
            opened.push_back("UserGuide " + platform::dumpJson(args));
            return true;
        });
    }

    // The flag is stored before the screen is built, so the screen can't start with the value of
    // an earlier case. The push also lays out the window, so cells can be read at once.
    std::shared_ptr<QNSettingViewController> open(bool purchasesOpen) {
        QNSettingData::saveConfig(purchasesOpen ? "1" : "0");
        return push(std::make_shared<QNSettingViewController>());
    }

    static std::vector<Row> rows(QNSettingViewController& s) {
        std::vector<Row> out;
        auto table = s.contentTableView();
        // Starts at 1 because row 0 is the header, which has its own test.
        for (int i = 1; i < table->numberOfRows(0); ++i) {
            auto cell = table->cellForRow({0, i});
            out.push_back({cell->textLabel()->text(), cell->detailTextLabel()->text()});
        }
        return out;
    }

    std::vector<std::string> opened;
};

TEST_F(SettingsTest, RowsFollowThePurchaseFlag) {
    const std::string version = "V" + QNCommon::getAppVersion();
    // Guards the comparison below: with an empty app version the expected detail would be a bare
    // "V" and would prove little.
    ASSERT_GT(version.size(), 1u);
    struct Case {
        bool purchasesOpen;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {true, {{"活动通知", ""}, {"给我评分", version}, {"新手引导", ""}, {"帮助与反馈", ""}}},
        {false, {{"活动通知", ""}, {"给我评分", version}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.purchasesOpen);
        auto settings = open(c.purchasesOpen);
        auto table = settings->contentTableView();
        EXPECT_EQ(table->numberOfSections(), 1);
        // The extra row is the header, so the table has 5 rows with purchases open and 3 without.
        EXPECT_EQ(table->numberOfRows(0), static_cast<int>(c.rows.size()) + 1);
        EXPECT_EQ(rows(*settings), c.rows);
        EXPECT_EQ(table->rectForRow({0, 0}).height, 140);
        EXPECT_EQ(table->rectForRow({0, 1}).height, 40);
        // Returns to the root so that the next case doesn't stack its screen on this one.
        nav->popViewController(false);
    }
    EXPECT_EQ(nav->navigationBar()->titleColor(), Color::black());
}

TEST_F(SettingsTest, HeaderShowsTheClientIdOnlyWhenOneIsStored) {
    struct Case {
        std::optional<std::string> cid;
        std::string line;
    };
    // The order matters. The first case stores nothing and relies on the fresh installation, so it
    // must run before an id is set. An id stored as an empty string counts as none.
    const Case cases[] = {{std::nullopt, ""}, {"", ""}, {"10042", "QuorelID:10042"}};
    for (const auto& c : cases) {
        if (c.cid) QNSettingData::setCID(*c.cid);
        auto header = QNAboutHeaderTableCell("HeaderCell");
        EXPECT_EQ(header.idLabel()->text(), c.line) << c.cid.value_or("(none)");
        EXPECT_EQ(header.sloganLabel()->text(), "QuorelWiFi 让WiFi更简单");
    }
}

TEST_F(SettingsTest, RowsOpenTheirScreens) {
    installRecorders();
    auto settings = open(true);
    auto table = settings->contentTableView();

    // The header takes no touches; tapping it selects and opens nothing.
    driver.selectRow(table, 0, 0);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_EQ(nav->topViewController(), settings);
    EXPECT_TRUE(openedURLs().empty());

    ASSERT_TRUE(driver.selectRow(table, 0, 2));
    // The rating row leaves the application through the configured store page; the row must not
    // stay selected afterwards.
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{platform::AppConfig::get().string("services.appStorePage")}));
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_TRUE(table->lastDeselectAnimated());

    ASSERT_TRUE(driver.selectRow(table, 0, 3));
    ASSERT_TRUE(driver.selectRow(table, 0, 1));
    // The guide is tapped before the activity list because it pushes nothing, so the table is
    // still on top for the second tap. The list does push a screen, which is popped before row 4
    // is tried.
    EXPECT_EQ(opened, (std::vector<std::string>{"UserGuide {\"isEnterBySelect\":true}", "ActivityList {}"}));
    EXPECT_EQ(settings->activityVC(), nav->topViewController());
    nav->popViewController(false);

    ASSERT_TRUE(driver.selectRow(table, 0, 4));
    EXPECT_EQ(nav->topViewController()->className(), "QNFeedbakViewController");
    EXPECT_FALSE(nav->transitions().back().animated);
}

TEST_F(SettingsTest, GroupNumberGoesToThePasteboard) {
    auto settings = open(true);
    EXPECT_FALSE(platform::Pasteboard::general().string());  // opening copies nothing

    ASSERT_TRUE(driver.tap("qqGroup"));
    EXPECT_EQ(platform::Pasteboard::general().string(), platform::AppConfig::get().string("product.qqGroup"));
    EXPECT_EQ(Hud::state().form, HudForm::Success);
    EXPECT_EQ(Hud::state().text, "已复制");
    // The two steps bracket the HUD's lifetime: still up after 0.9 s, gone after 1.1 s. The clock
    // is the manual one, so no real time passes.
    advance(0.9);
    EXPECT_TRUE(Hud::isVisible());
    advance(0.2);
    EXPECT_FALSE(Hud::isVisible());
}

TEST_F(SettingsTest, MakersLinesOpenTheSiteOnlyWithPurchasesOpen) {
    installRecorders();
    for (bool purchasesOpen : {false, true}) {
        SCOPED_TRACE(purchasesOpen);
        opened.clear();
        auto settings = open(purchasesOpen);
        for (const auto& line : {settings->makerLabel(), settings->siteLabel()}) {
            // The result of the tap isn't asserted, because the same loop also runs with purchases
            // closed, where nothing may open. The recorded list decides.
            driver.tap(line);
            // With purchases open the tap has pushed a page over the settings screen; this
            // uncovers it so that the second label can be tapped.
            nav->popToViewController(settings, false);
        }
        std::vector<std::string> expected;
        if (purchasesOpen) expected = {"WebPage {\"type\":2}", "WebPage {\"type\":2}"};
        EXPECT_EQ(opened, expected);
        nav->popToRootViewController(false);
    }
}

TEST_F(SettingsTest, SwitchCellReportsTouchUpInsideToItsDelegate) {
    struct Listener : QNSettingTableCellDelegate {
        std::vector<int> rows;
        void onTableCellRightSwitchChangedCellForRowAtIndexPath(Switch&, const IndexPath& ip) override { rows.push_back(ip.row); }
    };
    auto listener = std::make_shared<Listener>();
    auto cell = std::make_shared<QNSettingTableCell>(CellStyle::Default, "Switch");
    // The cell hands this index path to its delegate, which is how the listener comes to record
    // row 3.
    cell->setIndexPath({0, 3});
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->rightSwitch()->frame().origin(), (Point{240, 7}));
    cell->rightSwitch()->sendActions(ControlEvent::ValueChanged);
    cell->rightSwitch()->sendActions(ControlEvent::TouchUpInside);  // no delegate: nothing
    cell->setDelegate(listener);
    cell->rightSwitch()->sendActions(ControlEvent::TouchUpInside);
    // One entry only: of the three actions sent, just the last reached the listener, and the
    // earlier two were not kept for it.
    EXPECT_EQ(listener->rows, (std::vector<int>{3}));
}
