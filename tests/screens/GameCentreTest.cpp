/*
 * Checks the game list screen and three smaller views: the offer cell, the cell with the offer
 * wall's buttons, and the scan view. The list comes from the simulated host, which a test prepares
 * or stops before openCentre pushes the screen and waits for loading to end. The smaller views are
 * built directly, without a request, and checked by their texts, frames and actions.
 */
#include "platform/ui/Hud.h"
#include "screens/QNAdIconTableCell.h"
#include "screens/QNGameAdvViewController.h"
#include "screens/QNIconTableCell.h"
#include "screens/QNQRScanView.h"
#include "screens/QNYoumiAttachedCell.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;
using platform::Json;

class GameCentreTest : public ScreenTest {
protected:
    std::shared_ptr<QNGameAdvViewController> openCentre() {
        auto centre = push(std::make_shared<QNGameAdvViewController>());
        // Loading ends in one of two ways: the HUD disappears, or it stays up in its error form.
        // Waiting only for it to disappear would miss the second.
        EXPECT_TRUE(pump([] { return !Hud::isVisible() || Hud::state().form == HudForm::Error; }));
        window->layoutAll();
        return centre;
    }
};

TEST_F(GameCentreTest, ListsTheGamesAndOpensOnlyWebDownloads) {
    // The three games differ in their download address: https, itms-services and http. The icon
    // address is empty in the first and absent in the others, and each must still get its row.
    world.screens().setGameList(Json::array({
        Json{{"gameName", "消消乐"}, {"slogan", "三消"}, {"smallIconUrl", ""}, {"downloadUrl", "https://dl.example/a"}},
        Json{{"gameName", "飞机"}, {"slogan", "射击"}, {"downloadUrl", "itms-services://?action=download"}},
        Json{{"gameName", "跑酷"}, {"slogan", "快跑"}, {"downloadUrl", "http://dl.example/c"}},
    }));
    auto centre = openCentre();
    EXPECT_EQ(centre->title(), "游戏中心");
    // The HUD is already gone at this point, so the loading text is read from its history.
    EXPECT_EQ(Hud::history().front().text, "加载中...");
    auto request = world.requests().forPath("/gv2/gameList");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].rawQuery, "platform=IOS");  // built by hand: nothing else, unsigned

    auto table = centre->tableView();
    ASSERT_EQ(table->numberOfRows(0), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->rectForRow({0, i}).height, 70);
        auto cell = std::dynamic_pointer_cast<QNIconTableCell>(table->cellForRow({0, i}));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->awardLabel()->isHidden());
        EXPECT_EQ(cell->accessoryType(), AccessoryType::DisclosureIndicator);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<QNIconTableCell>(table->cellForRow({0, 1}))->titleLabel()->text(), "飞机");

    // All three rows are tapped, but only two addresses are opened, in the order of the taps. The
    // itms-services one is passed over.
    for (int row : {0, 1, 2}) ASSERT_TRUE(driver.selectRow(table, 0, row));
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"https://dl.example/a", "http://dl.example/c"}));
    // A row does not stay selected after its tap, including one that opened nothing.
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(GameCentreTest, AReplyThatIsNotAListOfGamesIsAnEmptyList) {
    // One wrong element spoils the whole list: a game followed by a string gives no games at all,
    // not the one that fits. An empty body and null also end as an empty list.
    const char* replies[] = {"", "{\"gameName\":\"x\"}", "[1, 2]", "[{\"gameName\":\"x\"}, \"y\"]", "<html>busy</html>", "null"};
    for (const char* reply : replies) EXPECT_TRUE(QNGameAdvViewController::gamesOfReply(reply).empty()) << reply;
    EXPECT_EQ(QNGameAdvViewController::gamesOfReply("[{\"gameName\":\"x\"}]").size(), 1u);

    world.screens().setGameListBody("<html>busy</html>");
    auto centre = openCentre();
    EXPECT_EQ(centre->tableView()->numberOfRows(0), 0);
    // A body that can't be read counts as no games and not as an error, so the HUD is gone. Only a
    // failed request, as in the next test, leaves the error showing.
    EXPECT_FALSE(Hud::isVisible());
}

TEST_F(GameCentreTest, AFailedRequestShowsTheErrorAndLeavesTheListEmpty) {
    // The server is stopped before the screen opens, so the very first request fails.
    world.stop();
    auto centre = openCentre();
    EXPECT_EQ(Hud::state().form, HudForm::Error);
    EXPECT_FALSE(Hud::state().text.empty());
    EXPECT_EQ(centre->tableView()->numberOfRows(0), 0);
}

TEST_F(GameCentreTest, OfferCellDrawsTheRewardAndTheBrief) {
    struct Case {
        Json offer;
        std::string brief, award;
    };
    // Only the first {0} is taken out of the brief: 安装{0}并注册{0} becomes 安装并注册{0}. The point may be
    // a number or a string. Without it the award reads +0, and without a brief the label is empty.
    const Case cases[] = {
        {Json{{"gameName", "A"}, {"task_brief", "安装{0}并注册{0}"}, {"point", 30}}, "安装并注册{0}", "+30Quorel豆"},
        {Json{{"gameName", "B"}, {"point", "12"}}, "", "+12Quorel豆"},
        {Json{{"gameName", "C"}, {"task_brief", "试玩"}}, "试玩", "+0Quorel豆"},
    };
    for (const auto& c : cases) {
        QNAdIconTableCell cell(CellStyle::Default, "Offer");
        // A new cell already shows an award of 20. Checking this before drawing proves that the
        // later text, +0 included, comes from drawContent.
        EXPECT_EQ(cell.award()->text(), "+20Quorel豆");
        cell.drawContent(c.offer);
        EXPECT_EQ(cell.taskBrief()->text(), c.brief);
        EXPECT_EQ(cell.award()->text(), c.award);
        EXPECT_EQ(cell.imageIcon()->frame(), (Rect{5, 5, 50, 50}));
    }
    QNAdIconTableCell cell(CellStyle::Default, "Offer");
    // This way of drawing sets the icon smaller and lower, 40 by 40 at height 15 instead of 50 by
    // 50 at height 5.
    cell.drawContentWithTitleContentTaskBriefIconImagePoint("A", "B", std::nullopt, Image::named("red"), 5);
    EXPECT_EQ(cell.imageIcon()->frame(), (Rect{5, 15, 40, 40}));
    EXPECT_EQ(cell.award()->text(), "+5Quorel豆");
    // The line at the end stays hidden until showLine(true) asks for it.
    EXPECT_TRUE(cell.endline()->isHidden());
    cell.showLine(true);
    EXPECT_FALSE(cell.endline()->isHidden());
    EXPECT_EQ(QNAdIconTableCell::getHeight(), 100);
}

TEST_F(GameCentreTest, OfferWallButtonsReportThemselves) {
    struct Listener : DownloadAppDelegate {
        std::vector<int> tags;
        void downloadApp(Button& b) override { tags.push_back(b.tag()); }
        // The tag is stored negated, so a single vector shows which method each button reached:
        // 100 for the download, -200 for the report.
        void report(Button& b) override { tags.push_back(-b.tag()); }
    };
    auto listener = std::make_shared<Listener>();
    auto cell = QNYoumiAttachedCell::sharedStore();
    EXPECT_EQ(cell, QNYoumiAttachedCell::sharedStore());
    cell->setDelegate(listener);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->downloadBtn()->title(), "下载应用");
    EXPECT_EQ(cell->reportBtn()->title(), "无豆反馈");
    cell->downloadBtn()->sendActions(ControlEvent::TouchUpInside);
    cell->reportBtn()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(listener->tags, (std::vector<int>{100, -200}));
    // The cell is shared and outlives this test, so the listener is taken off again. Otherwise a
    // later user of the cell could still find it attached.
    cell->setDelegate({});
}

TEST_F(GameCentreTest, QrScanViewHoldsOnlyABackButtonAtTheBottom) {
    auto view = QNQRScanView::init();
    ASSERT_TRUE(view->backButton());
    EXPECT_EQ(view->backButton()->title(), "返回");
    // The top lies at 548 - 40 = 508, so the lower edge of the button falls on 548.
    EXPECT_EQ(view->backButton()->frame(), (Rect{0, 548 - 40, 60, 40}));
    // The view gives the button no action of its own, so whoever shows the view has to add one.
    EXPECT_FALSE(view->backButton()->hasActions(ControlEvent::TouchUpInside));
}
