/*
 * Tests the package screens: the exchange button of a product, the rule for offering a catalogue,
 * the refusal of a second package for the same carrier, the exchange itself, and the screen that
 * holds both pages. Products and purchased packages are placed in the simulated server first; a
 * page then loads them as its view comes on the window. The packages the user holds reach the
 * pages through a store that a sync fills, so tests that need one run the sync and wait for it
 * before opening the catalogue.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/store/FileUtil.h"
#include "tests/wallet/ServiceTestEnv.h"
#include "wallet/QNCanExchangeViewController.h"
#include "wallet/QNPfsyncList.h"
#include "wallet/QNThinkBeansViewController.h"

using platform::Json;
using namespace platform::ui;

namespace {

// A product that may be traded unless told otherwise. Without an ssid the key is left out
// altogether, not set to an empty string, since that absence is what one case is about. The extra
// values are merged last and so win, as with {"state", 3}.
Json product(int pid, const std::optional<std::string>& ssid, Json more = Json::object()) {
    Json p{{"pid", pid}, {"productName", "包" + std::to_string(pid)}, {"description", "说明"}, {"beanNum", 4},
           {"state", 1}, {"clientTradeAble", 1}};
    if (ssid) p["ssid"] = *ssid;
    p.update(more);
    return p;
}

}  // namespace

class PackageScreens : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        QNSettingData::saveShouldShowHelpView();
        nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        window->setRootViewController(nav);
    }

    // The exchange page alone on the screen, its catalogue read.
    std::shared_ptr<QNCanExchangeViewController> showCatalogue() {
        // The page's view is added to the holder's, but nothing here gives the holder the page
        // itself, so the caller should keep the returned pointer while it uses the screen.
        auto page = std::make_shared<QNCanExchangeViewController>();
        auto holder = std::make_shared<ViewController>();
        nav->pushViewController(holder, false);
        holder->view()->addSubview(page->view());
        // The catalogue counts as read once the list exists, even an empty one; waiting for rows
        // would never end for a catalogue that is not offered.
        EXPECT_TRUE(pump([&] { return page->prodcutList() != nullptr; }));
        window->layoutAll();
        return page;
    }
    // Lays out first, because the cells are made then; null when the row is not there.
    std::shared_ptr<QNCanTableCell> row(const QNCanExchangeViewController& page, int r) {
        window->layoutAll();
        return std::dynamic_pointer_cast<QNCanTableCell>(page.contentTableView()->cellForRow({0, r}));
    }
    // The user holds a package of that network, switched on or off, read
    // into the store.
    void holdPackage(const std::string& ssid, bool on) {
        sim::PurchasedPackage p;
        p.tradeId = 11;
        p.pid = 301;
        p.productName = "已有的包";
        p.ssid = ssid;
        // In milliseconds, a date in January 2027.
        p.expireTime = 1800000000000LL;
        p.isValid = on;
        p.account = {"u11", "p11"};
        world.makerData().updateUser(user.uid, [&](sim::MakerUser& u) { u.packages = {p}; });
        QNExchangedViewController::syncPackages();
        // -1 stands for no sync recorded yet, so any other value tells that the reply has been
        // handled.
        ASSERT_TRUE(pump([] { return QNSettingData::getFlushPackageTime() != -1; }));
        // The count includes packages switched off, so it is 1 whatever the switch; the check
        // stops the test early if the store was not filled.
        ASSERT_EQ(QNPfsyncList::getBeanCount(), 1);
    }

    std::shared_ptr<NavigationController> nav;
};

// State and province both have to agree: states 1 and 2 give an active button in "sh", but state 1
// is still refused in "ah" and "yn". One cell serves all cases, so the last one shows that a
// disabled button is enabled again when the cell is reused.
TEST_F(PackageScreens, TheExchangeButtonFollowsTheProductsStateAndTheProvince) {
    struct Case {
        int64_t state;
        const char* province;
        std::string title;
        bool enabled;
    };
    const Case cases[] = {
        {1, "sh", "兑换", true},
        {3, "sh", "暂无", false},
        {1, "ah", "暂无", false},
        {1, "yn", "暂无", false},
        {2, "sh", "兑换", true},  // drawn in the cell that showed "暂无" just before
    };
    QNCanTableCell cell("FirstCell");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + c.province);
        // The province is read from the settings during the draw, so it has to be stored before
        // it.
        QNSettingData::saveUserLoactionByAcName(std::string(c.province));
        QNProduct p;
        p.initWithDic(product(301, "CMCC", {{"state", c.state}, {"beanNum", 6}}));
        cell.drawProduct(p, 0);
        EXPECT_EQ(cell.rightBtn->currentTitle(), c.title);
        EXPECT_EQ(cell.rightBtn->isEnabled(), c.enabled);
        EXPECT_EQ(cell.exchangeLbl->text(), "兑换:6颗豆");
    }
}

// The rule is all or nothing: with two products of which one has the flag at 0, or lacks it, the
// result is 0 products and not 1.
TEST_F(PackageScreens, ACatalogueWithAProductTheClientMayNotTradeIsNotOffered) {
    struct Case {
        const char* what;
        Json catalogue;
        size_t offered;
    };
    const Case cases[] = {
        {"all tradeable", Json::array({product(1, "CMCC"), product(2, "ChinaNet")}), 2},
        {"the second not", Json::array({product(1, "CMCC"), product(2, "ChinaNet", {{"clientTradeAble", 0}})}), 0},
        {"one without the flag", Json::array({product(1, "CMCC"), Json{{"pid", 2}, {"state", 1}}}), 0},
        {"empty", Json::array(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty or rejected catalogue still comes back as an object with no products, not as
        // null.
        EXPECT_EQ(QNCanExchangeViewController::readCatalogue(platform::dumpJson(c.catalogue))->products().size(),
                  c.offered);
    }
    // The same rejected catalogue once more, now through the server and the page, where the user
    // has to see the empty text instead of rows.
    world.makerData().setProducts(cases[1].catalogue);
    auto page = showCatalogue();
    EXPECT_EQ(page->contentTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(driver.showsText(QNCanExchangeViewController::kEmptyText));
}

// Compares carriers, not product numbers: the user holds 301 and is offered 5. The held package is
// switched off and still counts. Letters are compared without case, and a product with no network
// is taken as China Mobile, so it collides with "cmcc"; a network of neither carrier collides with
// nothing.
TEST_F(PackageScreens, APackageIsRefusedForACarrierTheUserAlreadyHolds) {
    struct Case {
        const char* what;
        std::optional<std::string> productSsid;
        bool owned;
    };
    const Case cases[] = {
        {"the same network in other letters", "CMCC", true},
        {"a product without a network counts as China Mobile", std::nullopt, true},
        {"another carrier", "ChinaNet", false},
        {"a network of neither carrier", "QuorelWiFi", false},
    };
    holdPackage("cmcc", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.makerData().setProducts(Json::array({product(5, c.productSsid)}));
        auto page = showCatalogue();
        ASSERT_TRUE(driver.tap(row(*page, 0)->rightBtn));
        auto alert = Application::shared().alerts().top();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), c.owned ? QNCanExchangeViewController::kOwnedTitle : "确认");
        if (!c.owned) {
            // The 4 is the beanNum that product() sets, and 包5 the name it makes from the number.
            EXPECT_EQ(alert->message(), "您将消耗4颗Quorel豆\n兑换\"包5\"");
        }
        // Button 0 declines in either alert, so no purchase may be sent, whichever one was shown.
        ASSERT_TRUE(driver.pressAlertButton(0));
        EXPECT_EQ(seen("/cs/pbuy"), 0u);
        // Takes this round's page away so that the next catalogue is loaded by a new one.
        nav->popToRootViewController(false);
    }
}

TEST_F(PackageScreens, EachReplyIsReadAsTheRequestThatBroughtIt) {
    // The sync sent with the confirmation answers while the exchange is
    // under way; it must neither end the exchange's overlay nor be lost.
    world.makerData().setProducts(Json::array({product(301, "CMCC", {{"beanNum", 6}})}));
    // The delays fix the order of the replies: the sync at 0.4 comes well before the purchase at
    // 1.5, leaving time between them to look at the overlay.
    world.maker().fault("/cs/pfsync", sim::Fault::delay(0.4));
    world.maker().fault("/cs/pbuy", sim::Fault::delay(1.5));
    auto page = showCatalogue();
    ASSERT_TRUE(driver.tap(row(*page, 0)->rightBtn));
    ASSERT_TRUE(driver.pressAlertButton("兑换"));
    EXPECT_EQ(Hud::state().text, "兑换中...");

    // The cache file appears when the sync's reply has been handled, which marks the point where
    // the exchange is still waiting.
    ASSERT_TRUE(pump([] { return platform::fileExists(QNPfsyncList::cachePath()); }));
    EXPECT_TRUE(Hud::isVisible());
    EXPECT_EQ(Hud::state().text, "兑换中...");
    // An alert here would mean that the sync's reply had been read as the purchase's.
    EXPECT_EQ(Application::shared().alerts().top(), nullptr);

    ASSERT_TRUE(pump([] { return Application::shared().alerts().top() != nullptr; }));
    EXPECT_EQ(Application::shared().alerts().top()->title(), "提示");
    EXPECT_EQ(Application::shared().alerts().top()->message(), "购买成功");
    EXPECT_FALSE(Hud::isVisible());
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // The sync that follows the purchase should not be held back by the delay set above.
    world.maker().clearFaults();
    // The store held nothing before, so a count of 1 is the package just bought.
    ASSERT_TRUE(pump([] { return QNPfsyncList::getBeanCount() == 1; }));
}

// Page numbers start at 1 and segments at 0, so page 1 is segment 0 and page 2 segment 1. Page 0
// selects none: the segment is -1 and there is no current page, yet both requests still go out.
TEST_F(PackageScreens, BothPagesLoadWhicheverIsShown) {
    struct Case {
        int page;
        int segment;
        const char* shown;  // class of the page shown, "" for none
    };
    const Case cases[] = {{1, 0, "QNExchangedViewController"}, {2, 1, "QNCanExchangeViewController"}, {0, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // The check below asks for exactly one request of each kind, so those of the round before
        // must go.
        world.requests().clear();
        auto screen = QNThinkBeansViewController::initWithPageIndex(c.page);
        nav->pushViewController(screen, false);
        EXPECT_EQ(screen->segmentedControl()->selectedSegmentIndex(), c.segment);
        EXPECT_EQ(screen->currentVC() ? screen->currentVC()->className() : "", c.shown);
        ASSERT_TRUE(pump([&] { return seen("/cs/pfsync") == 1 && seen("/cs/plist") == 1; }));
        nav->popToRootViewController(false);
    }
    // The explanation comes with the first opening only.
    platform::UserDefaults::standard().remove("QN_THINKBEANS_HELPVIEW");
    // The first alert is never pressed away. The count therefore stays at 1 in the second round if
    // that opening adds none, and would be 2 if it did.
    for (int i = 0; i < 2; ++i) {
        nav->pushViewController(QNThinkBeansViewController::initWithPageIndex(1), false);
        EXPECT_EQ(Application::shared().alerts().visible().size(), 1u);
        if (auto top = Application::shared().alerts().top()) {
            EXPECT_EQ(top->message(), QNThinkBeansViewController::kHelpText);
        }
    }
    EXPECT_EQ(QNSettingData::shouldShowHelpView(), "NO");
}
