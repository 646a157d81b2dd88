#include "core/QNSettingData.h"
#include "platform/ui/Hud.h"
#include "screens/QNMsgTableCell.h"
#include "screens/QNMsgViewController.h"
#include "tests/e2e/AppFixture.h"

using namespace platform::ui;
using platform::Json;

namespace {

// The message list against the world's information host.
class MessagesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch();
        waitForLaunch();
        nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
    }

    std::shared_ptr<QNMsgViewController> openMessages() {
        size_t before = seen("/msg/msgList");
        EXPECT_TRUE(QNScreenRouter::shared().open(QNScreen::Messages));
        auto vc = std::dynamic_pointer_cast<QNMsgViewController>(nav->topViewController());
        EXPECT_NE(vc, nullptr);
        EXPECT_TRUE(pump([&] { return seen("/msg/msgList") > before && !Hud::isVisible(); }));
        loop->runUntilIdle();
        return vc;
    }

    std::vector<std::string> rowTitles(const std::shared_ptr<QNMsgViewController>& vc) {
        std::vector<std::string> titles;
        auto table = vc->contentTableView();
        for (int r = 0; r < table->numberOfRows(0); ++r) {
            window()->layoutAll();
            table->scrollToRow({0, r}, ScrollPosition::Middle, false);
            window()->layoutAll();
            auto cell = std::dynamic_pointer_cast<QNMsgTableCell>(table->cellForRow({0, r}));
            titles.push_back(cell ? cell->titleLabel()->text() : "?");
        }
        return titles;
    }
    std::shared_ptr<QNMsgTableCell> cell(const std::shared_ptr<QNMsgViewController>& vc, int row) {
        window()->layoutAll();
        return std::dynamic_pointer_cast<QNMsgTableCell>(vc->contentTableView()->cellForRow({0, row}));
    }
    static std::shared_ptr<Window> window() { return Application::shared().keyWindow(); }

    std::shared_ptr<NavigationController> nav;
};

TEST_F(MessagesTest, RowsShowNewestFirstAndTextsAreFetchedWhenARowOpens) {
    auto vc = openMessages();
    const std::vector<std::string> newestFirst = {"系统维护通知", "新的Quorel享包", "欢迎使用QuorelWiFi"};
    EXPECT_EQ(rowTitles(vc), newestFirst);

    // Unsigned, no common parameters, every value escaped.
    auto list = world.requests().forPath("/msg/msgList").back();
    EXPECT_EQ(list.peer, "info");
    EXPECT_FALSE(list.param("checksum").has_value());
    EXPECT_FALSE(list.param("pv").has_value());
    // The installation's id (a launch may register more than once).
    EXPECT_TRUE(list.param("cid").has_value());
    EXPECT_NE(list.param("cid").value_or(""), "");
    EXPECT_EQ(list.param("messageId"), "0");
    EXPECT_EQ(list.param("publishType"), "appstore");

    // A message that came with its text opens at once, without its tags.
    auto table = vc->contentTableView();
    ASSERT_TRUE(driver.selectRow(table, 0, 2));
    EXPECT_EQ(seen("/msg/msgDetail"), 0u);
    EXPECT_EQ(cell(vc, 2)->contentLabel()->text(), "连网更简单");
    EXPECT_EQ(table->rectForRow({0, 2}).height, QNMsgTableCell::getExpandHeight("<p>连网<b>更简单</b></p>"));

    // The top row has none: it is fetched with its id; meanwhile the row
    // is 66 points high with a spinner, and the row opened before closes.
    world.maker().fault("msg/msgDetail", sim::Fault::delay(0.3));
    ASSERT_TRUE(driver.selectRow(table, 0, 0));
    EXPECT_EQ(table->rectForRow({0, 0}).height, 66);
    EXPECT_TRUE(cell(vc, 0)->indicator()->isAnimating());
    EXPECT_EQ(table->rectForRow({0, 2}).height, 46);
    ASSERT_TRUE(pump([&] { return cell(vc, 0)->contentLabel()->text() == "今晚 2:00 至 4:00 系统维护"; }));
    EXPECT_FALSE(cell(vc, 0)->indicator()->isAnimating());
    auto detail = world.requests().forPath("/msg/msgDetail").back();
    EXPECT_EQ(detail.param("messageId"), "303");
    EXPECT_FALSE(detail.param("checksum").has_value());

    // Tapping the open row again leaves it open.
    ASSERT_TRUE(driver.selectRow(table, 0, 0));
    EXPECT_EQ(vc->selectRow()->row, 0);
    EXPECT_EQ(seen("/msg/msgDetail"), 1u);
}

TEST_F(MessagesTest, WithTheInformationHostDownTheCachedMessagesShow) {
    // No cache yet: the empty list says so and the ticker messages go.
    world.maker().fault("msg/msgList", sim::Fault::drop());
    QNSettingData::saveNotificationMsg(Json::array({"旧消息"}));
    auto vc = openMessages();
    EXPECT_TRUE(driver.showsText("暂无通知"));
    EXPECT_FALSE(QNSettingData::getNotificationMsg().has_value());
    // The host comes back: a pull shows the messages and the empty view goes.
    world.maker().clearFaults();
    ASSERT_TRUE(driver.pullToRefresh(vc->contentTableView()));
    ASSERT_TRUE(pump([&] { return vc->contentTableView()->numberOfRows(0) == 3 && !Hud::isVisible(); }));
    EXPECT_EQ(vc->contentTableView()->tableHeaderView(), nullptr);
    EXPECT_FALSE(driver.showsText("暂无通知"));
    ASSERT_TRUE(driver.goBack());

    // A good load fills the cache; a later failure shows it, and a row
    // rebuilt from it still fetches its text by its id.
    world.maker().clearFaults();
    openMessages();
    ASSERT_TRUE(driver.goBack());
    world.maker().fault("msg/msgList", sim::Fault::drop());
    vc = openMessages();
    EXPECT_EQ(rowTitles(vc), (std::vector<std::string>{"系统维护通知", "新的Quorel享包", "欢迎使用QuorelWiFi"}));
    EXPECT_FALSE(driver.showsText("暂无通知"));
    ASSERT_TRUE(driver.selectRow(vc->contentTableView(), 0, 1));
    ASSERT_TRUE(pump([&] { return cell(vc, 1)->contentLabel()->text() == "Quorel享包上新了"; }));
    EXPECT_EQ(world.requests().forPath("/msg/msgDetail").back().param("messageId"), "302");

    // An empty list keeps the cache; a pull that then fails shows the
    // cached rows, and the empty view goes.
    ASSERT_TRUE(driver.goBack());
    world.maker().clearFaults();
    world.makerWeb().setMessages(Json::array());
    vc = openMessages();
    EXPECT_TRUE(driver.showsText("暂无通知"));
    world.maker().fault("msg/msgList", sim::Fault::drop());
    ASSERT_TRUE(driver.pullToRefresh(vc->contentTableView()));
    ASSERT_TRUE(pump([&] { return vc->contentTableView()->numberOfRows(0) == 3 && !Hud::isVisible(); }));
    EXPECT_FALSE(driver.showsText("暂无通知"));
}

}  // namespace
