/*
 * Drives the tab at index 1 through its table: what the rows open when signed out, how the balance
 * row and the row counts follow the purchase flag, how the balance is fetched, and what signing
 * out leaves behind. The tests set the login state and the flag in QNSettingData and then read
 * rows through a helper that reloads the table first, because the rows are built from those
 * settings. Screens that a tap leads to are replaced through QNScreenRouter, which must happen
 * before the tap. Replies come from the simulated world and arrive while the main loop is pumped.
 */
#include "account/QNSignInViewController.h"
#include "core/QNCommon.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/UserDefaults.h"
#include "tests/account/AccountFixture.h"

using namespace platform::ui;

namespace {

class MineTabTest : public AccountTest {
protected:
    // The base SetUp has to run first, since the tabs and the window used here come from it.
    void SetUp() override {
        AccountTest::SetUp();
        tabs()->setSelectedIndex(1);
        window->layoutAll();
    }
    std::shared_ptr<TableView> table() { return mine()->contentTbv(); }
    // Reloads and lays out before the lookup, so the cell shows the settings as they are now. A
    // cell fetched before a change should be fetched again rather than reused.
    std::shared_ptr<TableViewCell> cell(int section, int row) {
        table()->reloadData();
        window->layoutAll();
        return table()->cellForRow({section, row});
    }
    std::string detail(int section, int row) { return cell(section, row)->detailTextLabel()->text(); }
    // Stores the id and the masked number, nothing more; a test that needs the token or the full
    // number saves them itself.
    void signedInAs(const sim::MakerUser& u) {
        QNSettingData::saveUserID(std::to_string(u.uid));
        QNSettingData::saveMaskPhone(u.maskMobile());
    }
    // Sets the purchase-features flag as the server's reply would.
    static void purchase(bool on) { QNSettingData::saveConfig(on ? "1" : "0"); }
    std::string top() { return rootNav()->topViewController()->className(); }
};

}  // namespace

TEST_F(MineTabTest, SignedOutEveryAccountRowOpensTheMineSignInScreenAndTheForumRowOpensTheForum) {
    std::vector<platform::Json> pages;
    // The forum row goes through the router's web page entry. The handler keeps the arguments so
    // that the page type can be checked after the tap.
    QNScreenRouter::shared().install(QNScreen::WebPage, [&](const platform::Json& args, const auto&) {
        pages.push_back(args);
        return std::make_shared<ViewController>();
    });
    // The flag must be on for the loop below: with it off, section 1 has a single row and section
    // 2 has none.
    purchase(true);
    auto header = std::dynamic_pointer_cast<QNLoginTableCell>(cell(0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->loginButton()->title(), "登录");
    EXPECT_EQ(header->registerButton()->title(), "注册");
    EXPECT_EQ(detail(1, 0), "");
    EXPECT_EQ(cell(1, 0)->textLabel()->text(), "Quorel豆");

    for (IndexPath ip : {IndexPath{1, 0}, IndexPath{1, 1}, IndexPath{1, 2}, IndexPath{2, 0}}) {
        ASSERT_TRUE(driver.selectRow(table(), ip.section, ip.row)) << ip.section << "." << ip.row;
        EXPECT_EQ(top(), "QNSignInViewController") << ip.section << "." << ip.row;
        EXPECT_FALSE(rootNav()->transitions().back().animated);
        // Back to the tab for the next tap; on return the row must no longer be selected.
        rootNav()->popViewController(false);
        EXPECT_FALSE(table()->indexPathForSelectedRow());
    }
    ASSERT_TRUE(driver.selectRow(table(), 3, 0));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].value("type", 0), 1);
    // None of the signed-out taps may ask for a balance, as there is no user to ask for.
    EXPECT_EQ(seen("/ics/bean"), 0u);
}

TEST_F(MineTabTest, TheBalanceRowFollowsThePurchaseFlag) {
    signedInAs(user);
    struct Case {
        bool purchase;
        int64_t beans;
        std::vector<int> rows;  // per section
        std::string title, balance;
    };
    QNSettingData::saveUserBeansCache(3);
    // With the flag off the row shows minutes, ten for each bean: 7 beans read 70分钟. kBeansCached
    // is a marker and not a count; the row then falls back to the cached 3, shown as 3 or 30分钟.
    // INT64_MAX times ten does not fit in 64 bits, so the text for that row cannot come from a
    // plain int64_t multiplication.
    const Case cases[] = {
        {false, 7, {1, 1, 0, 1}, "上网时长", "70分钟"},
        {true, 7, {1, 3, 1, 1}, "Quorel豆", "7"},
        {true, QNMyInfoViewController::kBeansCached, {1, 3, 1, 1}, "Quorel豆", "3"},
        {false, QNMyInfoViewController::kBeansCached, {1, 1, 0, 1}, "上网时长", "30分钟"},
        // The server's count reads up to the largest integer; its minutes still show whole.
        {false, INT64_MAX, {1, 1, 0, 1}, "上网时长", "92233720368547758070分钟"},
        {false, 0, {1, 1, 0, 1}, "上网时长", "0分钟"},
    };
    for (const auto& c : cases) {
        purchase(c.purchase);
        // The count is handed straight to the controller, so no request is involved.
        mine()->onGetBenas(c.beans);
        // Put back to 3 after the call and before the rows are read, so the kBeansCached cases do
        // not depend on what an earlier count left in the cache.
        QNSettingData::saveUserBeansCache(3);
        std::vector<int> rows;
        for (int s = 0; s < 4; ++s) rows.push_back(table()->numberOfRows(s));
        EXPECT_EQ(rows, c.rows) << c.balance;
        EXPECT_EQ(cell(1, 0)->textLabel()->text(), c.title);
        EXPECT_EQ(detail(1, 0), c.balance);
    }
}

TEST_F(MineTabTest, TappingTheBalanceRefetchesItAndThePurchaseFlagWhichCanShowTheBuyRows) {
    signedInAs(user);
    purchase(false);
    // The world now says on while the stored flag says off, so the buy rows can appear only
    // through the refetch.
    world.makerData().setPurchaseFlag("1");
    ASSERT_TRUE(driver.selectRow(table(), 1, 0));
    // Read before anything is pumped: the loading text must be up as soon as the row is tapped.
    EXPECT_EQ(detail(1, 0), platform::Localizer::shared().text("QNMyInfoGetBean"));
    // Waits for both results, because the row count below depends on the flag and the text on the
    // balance.
    ASSERT_TRUE(pump([&] { return mine()->nThinkBeans() == 42 && QNCommon::isOpenBuy(); }));
    EXPECT_EQ(world.requests().forPath("/ics/bean").back().param("uid"), std::to_string(user.uid));
    EXPECT_EQ(table()->numberOfRows(1), 3);
    EXPECT_EQ(detail(1, 0), "42");
    EXPECT_EQ(QNSettingData::getUserBeansCache(), 42);

    // The buy row carries the badge until the advertisement was clicked.
    ASSERT_NE(mine()->parentImageView1(), nullptr);
    EXPECT_TRUE(mine()->parentImageView1()->isDescendantOf(cell(2, 0).get()));
    platform::UserDefaults::standard().set("ad_flag_has_click", platform::Json{{QNCommon::getAppBuild(), "Y"}});
    // Called for its reload: the badge goes when the row is built again, not when the click is
    // stored.
    cell(2, 0);
    EXPECT_EQ(mine()->parentImageView1(), nullptr);

    // A screen pushed while the balance loads ends the fetch; shown again
    // without a balance, the tab asks anew.
    world.maker().fault("ics/bean", sim::Fault::delay(0.5));
    QNScreenRouter::shared().install(QNScreen::Coupon, [](const platform::Json&, const auto&) { return std::make_shared<ViewController>(); });
    mine()->updateBeans();
    mine()->goCouponViewController();
    // The condition is never true, so the loop runs the full second, well past the delay of 0.5.
    // Had the fetch survived the push, the balance would have arrived by then.
    platform::MainLoop::main().runUntil([] { return false; }, 1.0);
    EXPECT_EQ(mine()->nThinkBeans(), QNMyInfoViewController::kBeansLoading);
    const size_t asked = seen("/ics/bean");
    // Uncovering the tab while the value is still kBeansLoading starts exactly one new fetch.
    rootNav()->popViewController(false);
    ASSERT_TRUE(pump([&] { return mine()->nThinkBeans() == 42; }));
    EXPECT_EQ(seen("/ics/bean"), asked + 1);
}

TEST_F(MineTabTest, SigningOutAsksFirstAndKeepsTheMaskedNumber) {
    signedInAs(user);
    QNSettingData::saveUserToken(user.token);
    QNSettingData::saveUserPhone(user.mobile);
    auto header = std::dynamic_pointer_cast<QNLoginTableCell>(cell(0, 0));
    EXPECT_EQ(header->accessoryType(), AccessoryType::DisclosureIndicator);
    EXPECT_EQ(header->userIdLabel()->text(), "用户ID:" + std::to_string(user.uid));

    // Cancel is pressed first, and the second tap must bring the alert up again. The stored state
    // is read after the confirming round.
    for (std::string answer : {platform::Localizer::shared().text("QNCancleTitle"), std::string("确定")}) {
        ASSERT_TRUE(driver.selectRow(table(), 0, 0));
        auto record = alerts().back();
        EXPECT_EQ(record.title, "提示");
        EXPECT_EQ(record.message, "确定要注销？");
        ASSERT_TRUE(driver.pressAlertButton(answer));
    }
    EXPECT_EQ(QNSettingData::getUserID(), "");
    EXPECT_FALSE(QNSettingData::getUserToken());
    EXPECT_FALSE(QNSettingData::getUserPhone());
    EXPECT_EQ(QNSettingData::getMaskPhone(), user.maskMobile());
    header = std::dynamic_pointer_cast<QNLoginTableCell>(cell(0, 0));
    // The user id label still exists as an object after the rebuild; its lack of a superview is
    // what shows that it left the header.
    EXPECT_TRUE(header->loginButton()->superview());
    EXPECT_FALSE(header->userIdLabel()->superview());
    EXPECT_EQ(header->accessoryType(), AccessoryType::None);

    // The header's buttons act through the tab: "注册" opens sign-up.
    int signUps = 0;
    QNScreenRouter::shared().install(QNScreen::SignUp, [&](const platform::Json&, const auto&) {
        ++signUps;
        return std::make_shared<ViewController>();
    });
    ASSERT_TRUE(driver.tap(header->registerButton()));
    EXPECT_EQ(signUps, 1);
}
