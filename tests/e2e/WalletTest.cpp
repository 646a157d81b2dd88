/*
 * Follows a signed-in user's beans, coupons and packages through the screens and compares them
 * with the simulated server's account. The tests share one set-up, which launches the application,
 * creates a user with ten beans and saves the session; screens are then opened from the Mine tab
 * or by a scan. Lists fill from replies, so a test pumps until a model or a row is there before it
 * reads cells. Purchases change the server's balance, the synced package list and the visible
 * pages at different moments, and several checks depend on that order.
 */
#include <string>
#include <vector>

#include "account/QNMyInfoViewController.h"
#include "application/QNMainTabViewControllerImpl.h"
#include "core/QNPbuyProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/FileUtil.h"
#include "platform/ui/QrReaderController.h"
#include "tests/e2e/AppFixture.h"
#include "tests/platform/QrPicture.h"
#include "wallet/QNCouponViewController.h"
#include "wallet/QNPfsyncList.h"
#include "wallet/QNThinkBeansViewController.h"

using platform::Json;
using namespace platform::ui;

namespace {

// 24 × 60 × 60 × 1000, as the dates in the test data are in milliseconds.
constexpr int64_t kDayMs = 86400000;
// A fixed base for the test data: dates are given relative to it, so their order is the same in
// every run.
constexpr int64_t kNowMs = 1700000000000LL;

// The expiry lies one second past the given number of days: for 5 days it is 1700000000000 +
// 432000000 + 1000 = 1700432001000.
Json coupon(const std::string& code, const std::string& state, int64_t days) {
    return Json{{"code", code},         {"couponDefCode", "def-" + code},          {"state", state},
                {"name", "券" + code},  {"manual", "抵 2 Quorel豆"},               {"icon", ""},
                {"beanNum", 2},         {"stateExpireDate", kNowMs + days * kDayMs + 1000}};
}

// A record starts without a coupon used on it; couldCoupon decides whether the screen offers to
// use one. The beans are a string here, while a coupon has them as a number.
Json record(const std::string& session, const std::string& ssid, int64_t stop, bool couldCoupon) {
    return Json{{"sessionId", session}, {"ssid", ssid},   {"stopTime", stop}, {"beanNum", "3"},
                {"couldCouponed", couldCoupon}, {"couponed", false}};
}

}  // namespace

// The wallet as a signed-in user reaches it: the coupon screen with its
// deduction, the tab bar's scan of coupon codes, and the package screen with
// its exchange and switch.
class WalletRoad : public AppFixture {
protected:
    // The base set-up and the launch come first, then the user is added and saved as the session.
    // The 10 beans are the start of the later sums: 10 - 6 = 4 after the dearer package and 10 - 3
    // = 7 after the cheaper one.
    void SetUp() override {
        AppFixture::SetUp();
        launch();
        waitForLaunch();
        user = world.makerData().addUser("13900000003", "pw", 10);
        QNSettingData::saveUserID(std::to_string(user.uid));
        QNSettingData::saveUserToken(user.token);
        nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
    }

    // A row of the Mine tab ("Quorel豆券", "Quorel享包") and the screen it opens.
    template <class Screen>
    std::shared_ptr<Screen> openFromMine(const std::string& row) {
        // The tab is changed only when needed, so a test that is already on the Mine tab stays as
        // it is.
        if (tabs_()->getCurSelectIndex() != 1) {
            EXPECT_TRUE(driver.selectTab(1));
        }
        EXPECT_TRUE(driver.tap(row));
        // Null if the row opened a screen of another type, so callers assert the result.
        return std::dynamic_pointer_cast<Screen>(nav->topViewController());
    }

    // Writes the text as a QR image into the test's home directory and returns its path, which the
    // driver then shows to the reader.
    std::string picture(const std::string& name, const std::string& text) {
        const std::string path = home_ + "/" + name + ".png";
        EXPECT_TRUE(qrtest::writeQrPng(path, text));
        return path;
    }

    // Lays the window out first, so that the cell is the one for the table's present data and not
    // from before a reload.
    std::shared_ptr<TableViewCell> row(const std::shared_ptr<TableView>& table, int r) {
        driver.window()->layoutAll();
        return table->cellForRow({0, r});
    }

    // A copy from the set-up: its beans stay at 10, so the balance after a purchase has to be
    // asked of the server again.
    sim::MakerUser user;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(WalletRoad, CouponScreenListsCouponsAndRecordsAndACouponPaysForARecord) {
    // Three states with different expiries, and the one that expires first is not first in the
    // array, so the screen has to sort. The used coupon has the latest date and must not appear at
    // all.
    world.makerData().setCoupons(user.uid, Json::array({coupon("A1", "ACTIVE", 5), coupon("B1", "BIND", 1),
                                                        coupon("U1", "USED", 9)}));
    // The older record comes first in the data, so finding the newer one on top shows that the
    // screen orders them. The older one alone can take a coupon.
    world.makerData().setTimingRecords(user.uid, Json::array({record("s-old", "CMCC", kNowMs - 2 * kDayMs, true),
                                                              record("s-new", "ChinaNet", kNowMs - kDayMs, false)}));
    auto screen = openFromMine<QNCouponViewController>("Quorel豆券");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(driver.showsText("免费连网，定期赠送^_^\n详见帮助！"));
    // The explanation has to be closed before the list beneath it can be used.
    ASSERT_TRUE(driver.pressAlertButton("关闭"));
    // The model is null until the coupons have arrived; the rows are read only after that.
    ASSERT_TRUE(pump([&] { return screen->viewModel() != nullptr; }));

    // The bound coupon expires first and asks to be activated.
    auto first = std::dynamic_pointer_cast<QNCouponTableViewCell>(row(screen->contentTableView(), 0));
    auto second = std::dynamic_pointer_cast<QNCouponTableViewCell>(row(screen->contentTableView(), 1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(screen->contentTableView()->numberOfRows(0), 2);
    EXPECT_EQ(first->title->text(), "券B1");
    EXPECT_EQ(first->couponStatus->text(), "请激活");
    EXPECT_FALSE(first->couponStatus->isHidden());
    EXPECT_EQ(second->title->text(), "券A1");
    EXPECT_TRUE(second->couponStatus->isHidden());

    // The records, newest first.
    ASSERT_TRUE(driver.tap("使用记录"));
    ASSERT_TRUE(pump([&] { return screen->deductionViewModel() != nullptr; }));
    auto top = std::dynamic_pointer_cast<QNTimeRecordTableViewCell>(row(screen->contentTableView(), 0));
    auto older = std::dynamic_pointer_cast<QNTimeRecordTableViewCell>(row(screen->contentTableView(), 1));
    ASSERT_TRUE(top && older);
    EXPECT_EQ(top->ssid->text(), "ChinaNet");
    // This record was made with couldCoupon false, so it must not offer the deduction.
    EXPECT_TRUE(top->deductionBtn->isHidden());
    EXPECT_EQ(older->ssid->text(), "CMCC");
    EXPECT_EQ(older->consumeBeans->text(), "3Quorel豆");

    // "抵扣" on the older record offers the active coupon; choosing it pays.
    const size_t couponQueries = seen("/coupon/queryUserCoupon");
    // Both counts are taken before the deduction, so that the requests which first filled the
    // lists do not pass for the refresh afterwards.
    const size_t recordQueries = seen("/coupon/queryUserTimingRecord");
    ASSERT_TRUE(driver.tap(older->deductionBtn));
    ASSERT_FALSE(Application::shared().sheets().visible().empty());
    EXPECT_TRUE(driver.showsText("券A1"));
    // The bound coupon is not active yet, so it must not be offered as payment.
    EXPECT_FALSE(driver.showsText("券B1"));
    ASSERT_TRUE(driver.pressSheetButton(0));
    loop->advance(0.5);
    ASSERT_TRUE(pump([&] { return seen("/coupon/use") == 1; }));
    auto use = world.requests().forPath("/coupon/use").back();
    // The request must join the tapped record with the chosen coupon; a wrong row index would show
    // here as s-new.
    EXPECT_EQ(use.param("sessionId"), "s-old");
    EXPECT_EQ(use.param("code"), "A1");
    ASSERT_TRUE(pump([&] { return Hud::state().form == HudForm::Success; }));
    EXPECT_EQ(Hud::state().text, "已使用Quorel豆券抵扣");  // the server's description

    // Both lists are asked for again; the record now carries the mark.
    ASSERT_TRUE(pump([&] {
        return seen("/coupon/queryUserCoupon") > couponQueries && seen("/coupon/queryUserTimingRecord") > recordQueries;
    }));
    ASSERT_TRUE(pump([&] {
        // The cell is fetched anew on each try, because the reload can put another cell in this
        // row.
        auto cell = std::dynamic_pointer_cast<QNTimeRecordTableViewCell>(row(screen->contentTableView(), 1));
        return cell && !cell->couponed->isHidden() && cell->deductionBtn->isHidden();
    }));
    // A1 is used up: only the bound coupon is listed now.
    EXPECT_TRUE(pump([&] { return screen->viewModel() && screen->viewModel()->couponArray.size() == 1; }));
}

TEST_F(WalletRoad, TheTabBarScanBindsAProductCodeAndOpensTheCouponScreen) {
    auto tabs = std::dynamic_pointer_cast<QNMainTabViewControllerImpl>(tabs_());
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(driver.tap(tabs->navigationItem().leftBarButtonItem->customView()));
    auto reader = std::dynamic_pointer_cast<QrReaderController>(driver.visibleViewController());
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(driver.showsText(QrReaderController::kReadsPicturesText));
    // The timer belongs to the open reader; it must have stopped once the scan has succeeded and
    // the reader is gone.
    EXPECT_TRUE(tabs->qrScan()->isTimerRunning());

    // A code of another product: the reader stays for another try.
    ASSERT_TRUE(driver.scanPicture(picture("other", "http://shop.example.com/?QRCode=A77")));
    EXPECT_EQ(Hud::state().text, "请扫描QuorelWiFi专属二维码!");
    EXPECT_EQ(Hud::state().form, HudForm::Error);
    EXPECT_EQ(driver.visibleViewController(), reader);
    // A refused code must not reach the server, even though it carries a well-formed QRCode
    // parameter.
    EXPECT_EQ(seen("/coupon/createAndBind"), 0u);

    // Both pictures carry QRCode=A77, so what sets them apart is the address in front of it, taken
    // here from the configuration.
    const std::string address = platform::AppConfig::get().string("product.mobileWebAddress");
    ASSERT_TRUE(driver.scanPicture(picture("ours", address + "/coupon?QRCode=A77")));
    // The coupon screen opens only after the reply to the binding, so the stack is watched until
    // it is on top.
    ASSERT_TRUE(pump([&] { return dynamic_cast<QNCouponViewController*>(nav->topViewController().get()) != nullptr; }));
    auto bind = world.requests().forPath("/coupon/createAndBind");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_EQ(bind[0].param("QRCode"), "A77");
    EXPECT_NE(driver.visibleViewController(), reader);
    EXPECT_FALSE(tabs->qrScan()->isTimerRunning());
    auto screen = std::dynamic_pointer_cast<QNCouponViewController>(nav->topViewController());
    // The scan marks the screen to report a change in the number of coupons; the message then
    // appears once the list has loaded.
    EXPECT_TRUE(screen->shouldAlertCouponNumChange());
    ASSERT_TRUE(pump([] { return Hud::state().text == "新增了1张Quorel豆券！"; }));
    // The new number is stored as well, as the base for the next comparison.
    EXPECT_EQ(QNSettingData::getLastCouponNum(), 1);
}

TEST_F(WalletRoad, PackagesAreExchangedForBeansSwitchedOffAndComeFromTheStoreWhenTheHostIsDown) {
    auto screen = openFromMine<QNThinkBeansViewController>("Quorel享包");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(driver.showsText(QNThinkBeansViewController::kHelpText));
    ASSERT_TRUE(driver.pressAlertButton("关闭"));

    ASSERT_TRUE(driver.tap("可兑换"));
    auto page = screen->canExchangeCtl();
    // The list object can exist before it has products, so both are checked before row 0 is read.
    ASSERT_TRUE(pump([&] { return page->prodcutList() && !page->prodcutList()->products().empty(); }));
    auto cmcc = std::dynamic_pointer_cast<QNCanTableCell>(row(page->contentTableView(), 0));
    ASSERT_NE(cmcc, nullptr);
    EXPECT_EQ(cmcc->desc->text(), "CMCC 30天包");
    EXPECT_EQ(cmcc->exchangeLbl->text(), "兑换:6颗豆");

    ASSERT_TRUE(driver.tap(cmcc->rightBtn));
    auto confirm = Application::shared().alerts().top();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "确认");
    EXPECT_EQ(confirm->message(), "您将消耗6颗Quorel豆\n兑换\"CMCC 30天包\"");
    // Counted before the purchase, since the syncs that follow it are what the test waits for.
    const size_t syncs = seen("/cs/pfsync");
    ASSERT_TRUE(driver.pressAlertButton("兑换"));
    // Checked without pumping: the overlay has to be up as soon as the purchase is confirmed.
    EXPECT_EQ(Hud::state().text, "兑换中...");
    ASSERT_TRUE(pump([] {
        auto top = Application::shared().alerts().top();
        return top && top->title() == "提示";
    }));
    EXPECT_EQ(Application::shared().alerts().top()->message(), "购买成功");
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // Waits for two further syncs and for the one package to be in the local list. getBeanCount()
    // is 1 here while the account has 4 beans, so it is not the balance.
    ASSERT_TRUE(pump([&] { return seen("/cs/pfsync") >= syncs + 2 && QNPfsyncList::getBeanCount() == 1; }));
    // 10 beans less the 6 confirmed in the alert.
    EXPECT_EQ(world.makerData().user(user.uid)->beans, 4);

    // The purchased list, pulled down, shows the package and its expiry.
    ASSERT_TRUE(driver.tap("已兑换"));
    auto list = screen->exchangedCtl();
    ASSERT_TRUE(driver.pullToRefresh(list->contentTableView()));
    ASSERT_TRUE(pump([&] { return list->contentTableView()->numberOfRows(0) == 1; }));
    auto bought = std::dynamic_pointer_cast<QNThinkPackageTableCell>(row(list->contentTableView(), 0));
    ASSERT_NE(bought, nullptr);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // date open.
    EXPECT_EQ(bought->validDateLbl->text().rfind("有效期至: ", 0), 0u);

    // Switched off, the file says so at once.
    ASSERT_TRUE(driver.tap(bought->switchBtn));
    EXPECT_EQ(Application::shared().alerts().top()->message(),
              platform::Localizer::shared().text("QNQuorelXiangBaoIsInvalid"));
    ASSERT_TRUE(driver.pressAlertButton(0));
    // Pending changes are written out first; otherwise the file read next could still hold the old
    // state.
    QNPfsyncList::flushCache();
    auto file = platform::parseJson(platform::readFile(QNPfsyncList::cachePath()).value_or(""));
    ASSERT_TRUE(file && file->is_array() && file->size() == 1);
    // The default is true, so a missing key fails the check just as a package still switched on
    // would.
    EXPECT_EQ((*file)[0].value("isValid", true), false);

    // A second China Mobile package is refused before any confirmation.
    ASSERT_TRUE(driver.tap("可兑换"));
    // Fetched again, as the page was left in between and the list may have been rebuilt.
    cmcc = std::dynamic_pointer_cast<QNCanTableCell>(row(page->contentTableView(), 0));
    ASSERT_TRUE(driver.tap(cmcc->rightBtn));
    ASSERT_NE(Application::shared().alerts().top(), nullptr);
    EXPECT_EQ(Application::shared().alerts().top()->title(), QNCanExchangeViewController::kOwnedTitle);
    ASSERT_TRUE(driver.pressAlertButton("好吧"));
    // Still the one purchase from before: the refusal happened without asking the server.
    EXPECT_EQ(seen("/cs/pbuy"), 1u);

    // With the host down the catalogue comes from the local object store.
    ASSERT_TRUE(driver.goBack());
    // Set only now, after the catalogue has been loaded once, because the local store needs
    // something to fall back on.
    world.maker().fault("/cs/plist", sim::Fault::drop());
    auto again = openFromMine<QNThinkBeansViewController>("Quorel享包");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Application::shared().alerts().visible().empty());  // explained once only
    ASSERT_TRUE(driver.tap("可兑换"));
    ASSERT_TRUE(pump([&] { return again->canExchangeCtl()->prodcutList() != nullptr; }));
    // Both packages must be there, not just the one that was bought.
    EXPECT_EQ(again->canExchangeCtl()->contentTableView()->numberOfRows(0), 2);
    EXPECT_TRUE(driver.showsText("ChinaNet 7天包"));
}

// Checks the guard against a double purchase at three points: while the first is under way, after
// it but before the sync, and at the shop itself.
TEST_F(WalletRoad, AnExchangeUnderWayTakesNoSecondAndTheShopSellsAHeldPackageOnce) {
    auto screen = openFromMine<QNThinkBeansViewController>("Quorel享包");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(driver.pressAlertButton("关闭"));
    ASSERT_TRUE(driver.tap("可兑换"));
    auto page = screen->canExchangeCtl();
    // Waits for both products, because the test uses the second row.
    ASSERT_TRUE(pump([&] { return page->prodcutList() && page->prodcutList()->products().size() == 2; }));
    // Looks the cell up at each use, so that a reload between two taps does not leave it with an
    // old cell.
    auto chinaNet = [&] { return std::dynamic_pointer_cast<QNCanTableCell>(row(page->contentTableView(), 1)); };
    ASSERT_EQ(chinaNet()->desc->text(), "ChinaNet 7天包");

    // The purchase is slow to answer, and the sync after it slower still.
    world.maker().fault("/cs/pbuy", sim::Fault::delay(1.0));
    // The sync's 3 s against the purchase's 1 s leave a gap in which the package is paid for but
    // not yet in the synced list; the later check for ownership needs that gap.
    world.maker().fault("/cs/pfsync", sim::Fault::delay(3.0));
    ASSERT_TRUE(driver.tap(chinaNet()->rightBtn));
    ASSERT_TRUE(driver.pressAlertButton("兑换"));
    // A second tap and confirmation while it is under way buy nothing more.
    driver.tap(chinaNet()->rightBtn);
    // The second tap may or may not bring a confirmation, and both are allowed; what counts is
    // that one purchase is sent.
    if (auto top = Application::shared().alerts().top(); top && top->title() == "确认") driver.pressAlertButton("兑换");
    ASSERT_TRUE(pump([] {
        auto top = Application::shared().alerts().top();
        return top && top->message() == "购买成功";
    }));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    EXPECT_EQ(seen("/cs/pbuy"), 1u);
    // 10 less 3: charged once, although there were two taps.
    EXPECT_EQ(world.makerData().user(user.uid)->beans, 7);

    // Bought, the package counts as held before the sync brings it.
    ASSERT_TRUE(driver.tap(chinaNet()->rightBtn));
    // The alert must come from what the application noted at the purchase, as the slow sync may
    // not have brought the package yet.
    ASSERT_NE(Application::shared().alerts().top(), nullptr);
    EXPECT_EQ(Application::shared().alerts().top()->title(), QNCanExchangeViewController::kOwnedTitle);
    ASSERT_TRUE(driver.pressAlertButton("好吧"));
    EXPECT_EQ(seen("/cs/pbuy"), 1u);

    // Asked again all the same, the shop refuses and charges nothing.
    world.maker().clearFaults();
    // Goes past the screen and its own check, so that the answer is the shop's. The faults were
    // cleared first, which spares this direct call the delay.
    std::optional<std::string> again = std::make_shared<QNPbuyProtocol>(std::string("302"))->startSyncRequest(true);
    ASSERT_TRUE(again);
    auto reply = platform::parseJson(*again);
    ASSERT_TRUE(reply && reply->is_object());
    // Code 100 would mean a sale; the unchanged balance and the single package below show that
    // nothing was sold.
    EXPECT_NE(reply->value("code", 0), 100);
    EXPECT_EQ(world.makerData().user(user.uid)->beans, 7);
    EXPECT_EQ(world.makerData().user(user.uid)->packages.size(), 1u);
    // Ends only when the sync has brought the package into the local list.
    ASSERT_TRUE(pump([] { return QNPfsyncList::getBeanCount() == 1; }));
}

TEST_F(WalletRoad, AfterAnExchangeThePurchasedPageAndTheMineTabShowWhatItBought) {
    // Taken before leaving the tab and kept, so that the same controller is seen to show the new
    // balance at the end.
    auto mine = std::dynamic_pointer_cast<QNMyInfoViewController>(tabs_()->viewControllers()[1]);
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(driver.selectTab(1));
    // The starting balance has to be on the tab first; otherwise the 7 at the end would not show a
    // refresh.
    ASSERT_TRUE(pump([&] { return mine->nThinkBeans() == 10; }));
    auto screen = openFromMine<QNThinkBeansViewController>("Quorel享包");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(driver.pressAlertButton("关闭"));
    // The purchased page starts out empty, so the row found later can only come from this
    // purchase.
    ASSERT_TRUE(driver.showsText("找不到可用的Quorel享包"));

    ASSERT_TRUE(driver.tap("可兑换"));
    auto page = screen->canExchangeCtl();
    ASSERT_TRUE(pump([&] { return page->prodcutList() && page->prodcutList()->products().size() == 2; }));
    // Row 1 is the ChinaNet package, for which 3 beans are charged.
    ASSERT_TRUE(driver.tap(std::dynamic_pointer_cast<QNCanTableCell>(row(page->contentTableView(), 1))->rightBtn));
    ASSERT_TRUE(driver.pressAlertButton("兑换"));
    ASSERT_TRUE(pump([] {
        auto top = Application::shared().alerts().top();
        return top && top->message() == "购买成功";
    }));
    ASSERT_TRUE(driver.pressAlertButton("确定"));

    // The purchased page shows the package without a pull.
    ASSERT_TRUE(driver.tap("已兑换"));
    auto list = screen->exchangedCtl()->contentTableView();
    // No pull is made here: the page has to take up the package by itself.
    ASSERT_TRUE(pump([&] { return list->numberOfRows(0) == 1; }));
    EXPECT_TRUE(driver.showsText("ChinaNet 7天包"));
    EXPECT_FALSE(driver.showsText("找不到可用的Quorel享包"));

    // Back on the Mine tab, the balance is the one after the purchase.
    ASSERT_TRUE(driver.goBack());
    // 10 - 3 = 7, and it must arrive on return, without a change of tab.
    ASSERT_TRUE(pump([&] { return mine->nThinkBeans() == 7; }));
    auto balance = mine->contentTbv()->cellForRow({1, 0});
    ASSERT_NE(balance, nullptr);
    // With purchases open the cell shows the beans themselves; otherwise it shows them as minutes,
    // ten to a bean, so 7 becomes 70.
    EXPECT_EQ(balance->detailTextLabel()->text(), QNCommon::isOpenBuy() ? "7" : "70分钟");
}
