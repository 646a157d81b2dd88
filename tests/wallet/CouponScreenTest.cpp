/*
 * Tests the coupon screen: which coupons fit a usage record, when a grown coupon count is
 * announced, and which record a deduction pays for. The first test calls the static matching rule
 * directly. The others put coupons and records into the simulated server, push the screen on a
 * navigation controller and wait for its replies. Stored settings and the HUD carry over between
 * rounds, so they are set before the screen opens, as its loading reads and changes them.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "tests/wallet/ServiceTestEnv.h"
#include "wallet/QNCouponViewController.h"

using platform::Json;
using namespace platform::ui;

namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr int64_t kDayMs = 86400000;
// A fixed moment in milliseconds since 1970, so the expiry built from it is the same in every run.
constexpr int64_t kNowMs = 1700000000000LL;

// An otherwise complete coupon. The restrictions are merged last, so they can add a key such as
// supportSsid or replace a default one. The expiry is three days on: 1700000000000 + 259200000 =
// 1700259200000.
Json coupon(const std::string& code, const std::string& state, Json restrictions = Json::object()) {
    Json c{{"code", code},        {"couponDefCode", "def-" + code}, {"state", state},
           {"name", "券" + code}, {"manual", "抵 2 Quorel豆"},      {"beanNum", 2},
           {"stateExpireDate", kNowMs + 3 * kDayMs}};
    c.update(restrictions);
    return c;
}

// A record whose defaults satisfy the restrictions of several cases: network CMCC, city 上海市,
// location sh, build 30. A case passes just the values it changes, and these override the
// defaults.
Json record(const std::string& session, Json values = Json::object()) {
    Json r{{"sessionId", session}, {"ssid", "CMCC"},    {"city", "上海市"}, {"location", "sh"},
           {"model", "iPhone"},    {"versionCode", "30"}, {"couldCouponed", true}, {"beanNum", "2"}};
    r.update(values);
    return r;
}

}  // namespace

class CouponScreen : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        QNSettingData::saveShowCouponHelpView();
        nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        window->setRootViewController(nav);
    }

    // The alert flag must be set before the push, because loading begins with it and the count is
    // compared when the reply arrives. Waiting for the view model alone would hang on an empty
    // list, where the header text appears instead, so either one ends the wait.
    std::shared_ptr<QNCouponViewController> open(bool alertCount = false) {
        auto screen = QNCouponViewController::create();
        screen->setShouldAlertCouponNumChange(alertCount);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(pump([&] { return screen->viewModel() != nullptr || screen->contentTableView()->tableHeaderView(); }));
        return screen;
    }
    // Returns false at once when the tap finds nothing; otherwise waits until the records have
    // been read.
    bool showRecords(const std::shared_ptr<QNCouponViewController>& screen) {
        return driver.tap("使用记录") && pump([&] { return screen->deductionViewModel() != nullptr; });
    }
    // Rows get their cells during layout, so layout comes first. The result is null when the row
    // has no cell or one of another class.
    std::shared_ptr<QNTimeRecordTableViewCell> recordRow(const QNCouponViewController& screen, int r) {
        window->layoutAll();
        return std::dynamic_pointer_cast<QNTimeRecordTableViewCell>(screen.contentTableView()->cellForRow({0, r}));
    }
    // Reads the text of the header's last subview, and gives "" for no header, so a case can
    // expect the absence of a message as a plain string.
    static std::string headerText(const QNCouponViewController& screen) {
        auto header = screen.contentTableView()->tableHeaderView();
        return header && !header->subviews().empty() ? header->subviews().back()->visibleText() : "";
    }

    std::shared_ptr<NavigationController> nav;
};

// Each list is matched by whole entries without regard to case: "chinanet" fits "CMCC,ChinaNet",
// and "SH" fits "sh". The version is a minimum, so build 29 fails against 30 and build 30 passes.
// An empty restriction limits nothing, but an empty value in the record fails a restriction that
// names something.
TEST_F(CouponScreen, ACouponPaysForARecordOnlyWhereItsRestrictionsAllow) {
    struct Case {
        const char* what;
        Json restrictions;
        Json recordValues;
        bool fits;
    };
    const Case cases[] = {
        {"no restriction", Json::object(), Json::object(), true},
        {"one of the networks", {{"supportSsid", "CMCC,ChinaNet"}}, {{"ssid", "chinanet"}}, true},
        {"another network", {{"supportSsid", "ChinaNet"}}, Json::object(), false},
        {"a city against a record without one", {{"supportCity", "上海"}}, {{"city", ""}}, false},
        {"the record's city listed", {{"supportCity", "上海市,北京市"}}, Json::object(), true},
        {"a province in any case", {{"supportLocation", "SH"}}, Json::object(), true},
        {"another model", {{"supportModel", "iPad"}}, Json::object(), false},
        {"a build below the version", {{"supportVersion", "30"}}, {{"versionCode", "29"}}, false},
        {"the build of the version", {{"supportVersion", "30"}}, Json::object(), true},
        {"an empty restriction", {{"supportSsid", ""}, {"supportVersion", ""}}, Json::object(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One coupon goes in, so the size of the result, 1 or 0, is the answer for that case.
        auto fitting = QNCouponViewController::couldDeductionCoupons({coupon("C", "ACTIVE", c.restrictions)},
                                                                     record("s", c.recordValues));
        EXPECT_EQ(fitting.size(), c.fits ? 1u : 0u);
    }
    // Only an ACTIVE coupon pays, whatever list it came in.
    EXPECT_TRUE(QNCouponViewController::couldDeductionCoupons({coupon("C", "active")}, record("s")).empty());
}

// The stored number is the count last seen. With 1 stored and A, B and C held, ACTIVE and BIND
// both count: 3 - 1 = 2 are announced and 3 is stored. A list holding just a USED coupon leaves
// the stored 1 alone. Without the alert flag the number is still stored, silently.
TEST_F(CouponScreen, TheCouponCountIsAnnouncedWhenItGrewSinceTheTabBarScan) {
    struct Case {
        const char* what;
        bool alertCount;
        int64_t storedBefore;
        Json coupons;
        std::optional<std::string> announced;
        int64_t storedAfter;
        std::string header;
    };
    const Json three = Json::array({coupon("A", "ACTIVE"), coupon("B", "BIND"), coupon("C", "ACTIVE")});
    const Case cases[] = {
        {"after a scan", true, 1, three, "新增了2张Quorel豆券！", 3, ""},
        {"from the Mine tab", false, 1, three, std::nullopt, 3, ""},
        {"no growth", true, 3, three, std::nullopt, 3, ""},
        {"nothing usable", true, 1, Json::array({coupon("U", "USED")}), std::nullopt, 1,
         QNCouponViewController::kNoCouponsText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNSettingData::saveCouponNum(c.storedBefore);
        world.makerData().setCoupons(user.uid, c.coupons);
        // A message left from the round before would be taken for this round's announcement.
        Hud::dismiss();
        Hud::clearHistory();
        auto screen = open(c.alertCount);
        EXPECT_EQ(Hud::isVisible() ? std::optional(Hud::state().text) : std::nullopt, c.announced);
        EXPECT_EQ(QNSettingData::getLastCouponNum(), c.storedAfter);
        EXPECT_EQ(headerText(*screen), c.header);
        nav->popToRootViewController(false);
    }
}

// Guards the step from row to record. The reply holds s-1, s-2 and the rows run backwards, so row
// 1 of 2 is index 2 - 1 - 1 = 0. After the refresh index 0 is s-0, so paying by index at the
// moment of choice would charge the wrong record.
TEST_F(CouponScreen, TheRecordTappedIsTheOnePaidForEvenWhenTheListChangesBeforeTheChoice) {
    world.makerData().setCoupons(user.uid, Json::array({coupon("A", "ACTIVE")}));
    world.makerData().setTimingRecords(user.uid, Json::array({record("s-1"), record("s-2", {{"couldCouponed", false}})}));
    auto screen = open();
    ASSERT_TRUE(showRecords(screen));
    // Rows show the newest first: row 1 is the first record.
    ASSERT_TRUE(driver.tap(recordRow(*screen, 1)->deductionBtn));
    EXPECT_EQ(screen->selectRowAtTableCell(), 0);
    ASSERT_EQ(sheets().visible().size(), 1u);

    // A refresh lands before the choice (the re-query after an earlier
    // deduction): a new record now stands first in the reply.
    world.makerData().setTimingRecords(user.uid, Json::array({record("s-0"), record("s-1"), record("s-2")}));
    screen->refreshTableViewPullDown(*screen->contentTableView(), true);
    // The new list must really be in place before the button is pressed, or the test would pass
    // without the change it is about.
    ASSERT_TRUE(pump([&] { return screen->deductionViewModel() && screen->deductionViewModel()->usedTimeRecordArray.size() == 3; }));
    ASSERT_TRUE(driver.pressSheetButton(0));
    // The choice takes effect after the sheet has slid away, so the clock has to move before the
    // request can go out.
    platform::MainLoop::main().advance(0.5);
    ASSERT_TRUE(pump([&] { return seen("/coupon/use") == 1; }));
    EXPECT_EQ(world.requests().forPath("/coupon/use")[0].param("sessionId"), "s-1");

    // A tap on a row the list no longer has does nothing; a record no
    // coupon fits says so.
    Hud::dismiss();
    Hud::clearHistory();
    screen->touchTableCellDeductionBtn({0, 7});
    EXPECT_TRUE(Hud::history().empty());
    // The records are on CMCC and this coupon is for ChinaNet, so the list of fitting coupons is
    // empty. The coupons tab is opened again to load it before going back to the records.
    world.makerData().setCoupons(user.uid, Json::array({coupon("B", "ACTIVE", {{"supportSsid", "ChinaNet"}})}));
    ASSERT_TRUE(driver.tap("可用豆券"));
    ASSERT_TRUE(pump([&] { return screen->viewModel() != nullptr; }));
    ASSERT_TRUE(showRecords(screen));
    screen->touchTableCellDeductionBtn({0, 0});
    EXPECT_EQ(Hud::state().form, HudForm::Error);
    EXPECT_EQ(Hud::state().text, QNCouponViewController::kNoFittingCouponText);
    // An empty choice must not open a sheet with nothing but a cancel button.
    EXPECT_TRUE(sheets().visible().empty());
}
