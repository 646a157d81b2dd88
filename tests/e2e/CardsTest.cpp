/*
 * Checks the carrier cards of the connection screen: how a card asks the server for a hotspot
 * account, what each kind of reply does to the card, the alerts, the toast and the stored account,
 * and how the table is laid out without a network. The fixture launches on a home network with
 * purchases closed, and a test then taps the screen's own card or makes a fresh one bound to the
 * same screen. Replies come in real time through pump, while the retry countdown follows the
 * manual clock and moves with loop->advance. Requests and histories pile up during a test, so
 * repeated grants must clear them or go on counting.
 */
#include <cstdint>

#include "connection/QNCMCCTableCell.h"
#include "connection/QNChinaNetTableCell.h"
#include "connection/QNGetR2ResultViewController.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCountBean.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/UserDefaults.h"
#include "screens/QNActivityDataHandler.h"
#include "tests/e2e/ConnectionScreenFixture.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::localized;

namespace {

// The application on a home network that reaches the internet, signed out,
// with the purchase features closed: the connection screen shows the
// off-hotspot table with the two carrier cards.
class CarrierCards : public ConnectionScreenFixture {
protected:
    void SetUp() override {
        ConnectionScreenFixture::SetUp();
        // Set before the launch, so that the first configuration the application fetches already
        // has purchases closed.
        world.makerData().setPurchaseFlag("0");
        launchToConnectionScreen();
        onHomeNetwork();
        table = screen->mainTableView();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use table
        // without checking it again.
        ASSERT_TRUE(table);
        ASSERT_FALSE(table->isHidden());
    }

    void TearDown() override {
        // Outstanding work finishes while the screen still exists. The table is then released, so
        // that the test does not keep a view alive beyond the application the base takes down.
        settle();
        table.reset();
        ConnectionScreenFixture::TearDown();
    }


    std::shared_ptr<NavigationController> nav() const { return screen->navigationController(); }
    std::string topScreen() const { return nav()->topViewController()->className(); }
    // Requests to the primary and the backup host are both counted here, so one grant that was
    // repeated shows up as two entries.
    std::vector<sim::SeenRequest> grants() const { return world.requests().forPath("/ics/r2"); }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& r : Application::shared().alerts().history()) out.push_back(r.message);
        return out;
    }
    // Card 0 is China Mobile and card 1 is China Telecom. The result is null if the card is of
    // another class, so it is safe to use only where the row is known.
    std::shared_ptr<QNCMCCTableCell> cmccCard() const { return std::dynamic_pointer_cast<QNCMCCTableCell>(table->cardCell(0)); }

    std::shared_ptr<QNMainTableView> table;
};

}  // namespace

TEST_F(CarrierCards, ChinaMobileGrantLeadsToTheResultScreenAndBackOnTheHotspot) {
    EXPECT_TRUE(driver.showsText("中国移动WLAN"));
    EXPECT_TRUE(driver.showsText("中国电信WLAN"));
    ASSERT_TRUE(driver.selectRow(table->tableView(), 0, 0));
    ASSERT_TRUE(pump([&] { return cmccCard()->requestStatus() == CARD_ACCOUNT_READY; }));
    // The card reports the account as ready before everything that follows from it has run.
    // Emptying the loop lets the new screens be pushed before they are checked.
    loop->runUntilIdle();

    // One signed grant request for China Mobile, with the user's province.
    auto sent = grants();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("ssid"), std::optional<std::string>("CMCC"));
    // The expected value is computed from the stored province with the application's own
    // conversion, so the test does not depend on which province the world reports.
    EXPECT_EQ(sent[0].param("location"), std::optional<std::string>(QNCommon::getLocation(QNSettingData::getUserProvince())));
    EXPECT_TRUE(sent[0].param("checksum").has_value());

    // The account is stored for the login flow, enciphered, and reads back.
    EXPECT_EQ(QNSettingData::getR2CountDataType(), "CMCC");
    auto account = QNSettingData::getCMCCR2CountBean();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->username, std::optional<std::string>("13800138000"));

    // The first grant puts the connection help above the result screen.
    EXPECT_EQ(topScreen(), "QNSettingHelpViewController");
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("FirstLaunchForHelppingVC"));
    // The result screen lies beneath the help, so the help has to be popped before the result can
    // be examined.
    nav()->popViewController(false);
    auto result = std::dynamic_pointer_cast<QNGetR2ResultViewController>(nav()->topViewController());
    ASSERT_TRUE(result);
    EXPECT_TRUE(driver.showsText("WiFi 连接"));
    EXPECT_EQ(driver.findAs<Label>("r2ResultTitle")->text(), "中国移动WLAN");
    // Expected texts are built from the same localized strings the screen uses: a change of
    // wording does not break the test, but a wrong argument does.
    EXPECT_EQ(driver.findAs<Label>("r2ResultMsg")->text(), platform::formatText(localized("QNR2SucceedStep1"), "120"));
    EXPECT_EQ(driver.findAs<Label>("r2ResultContent")->text(), "");
    EXPECT_EQ(driver.findAs<Label>("r2ResultHeader")->text(), platform::formatText(localized("QNR2SucceedStep2"), "CMCC或CMCC-WEB"));

    // Joining China Mobile from the system's settings and coming back.
    auto& app = Application::shared();
    app.enterBackground();
    // The hotspot must not let traffic through yet. With open internet access the screen would
    // report a direct connection and never reach STATUS_CAN_LOGIN.
    world.letThrough("CMCC", false);
    ASSERT_TRUE(world.joinNetwork("CMCC"));
    app.enterForeground();
    // One controller left on the stack means that the result screen closed itself after the
    // return. The login status is waited for separately because it needs a network check of its
    // own.
    ASSERT_TRUE(pump([&] { return nav()->viewControllers().size() == 1; }));
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
}

TEST_F(CarrierCards, GrantOutcomes) {
    // Makes a reply that carries only a code and a text, without an account.
    auto plan = [](int code, std::optional<std::string> desc) {
        sim::R2GrantPlan p;
        p.code = code;
        p.codeDesc = std::move(desc);
        p.withData = false;
        return p;
    };
    // Both durations get the same value, so neither can supply a usable time in place of the
    // other.
    auto grantOf = [](int64_t seconds) {
        sim::R2GrantPlan p;
        p.duration = seconds;
        p.totalDuration = seconds;
        return p;
    };
    // Breaks one part of an otherwise ordinary grant: either the session id is left out or the
    // account data is replaced.
    auto damaged = [](bool withSessionId, std::optional<std::string> data) {
        sim::R2GrantPlan p;
        p.withSessionId = withSessionId;
        p.dataOverride = std::move(data);
        return p;
    };
    struct Case {
        std::string name;
        // Runs after the world has been put back to its default plan without faults, so each case
        // scripts only what differs from a normal grant.
        std::function<void(sim::World&)> script;
        bool openBuy;
        bool signedIn;
        int state;             // the card's state after the reply
        size_t requests;       // grant requests sent
        std::string alert;     // the last alert's message, "" for none
        // Compared only when an alert was shown. For the same code 108 there are two buttons while
        // purchases are open and one while they are closed.
        int alertButtons;
        std::string toast;     // the overlay's error text, "" for none
    };
    // A host that fails leads to a second request, so "primary down" ends ready after 2 and "both
    // hosts down" ends in a network error after 2, with a toast and no alert. A host that answers
    // with a refusal is not asked again: 1 request, an alert and no toast. The scripts capture the
    // helpers above by reference, so this table must not outlive them.
    const std::vector<Case> cases = {
        {"primary down", [](sim::World& w) { w.maker().fault("ics/r2", sim::Fault::primaryDown()); }, false, false,
         CARD_ACCOUNT_READY, 2, "", 0, ""},
        {"108 refused while purchases are open", [&](sim::World& w) { w.r2().setPlan(plan(108, "今日次数已用完")); }, true,
         false, CARD_REFUSED, 1, "今日次数已用完", 2, ""},
        {"108 refused while purchases are closed", [&](sim::World& w) { w.r2().setPlan(plan(108, "今日次数已用完")); }, false,
         false, CARD_REFUSED, 1, "今日次数已用完", 1, ""},
        {"102 is a refusal here", [&](sim::World& w) { w.r2().setPlan(plan(102, "稍后再试")); }, false, false, CARD_REFUSED, 1,
         "稍后再试", 1, ""},
        {"both hosts down", [](sim::World& w) { w.maker().fault("ics/r2", sim::Fault::drop()); }, false, false,
         CARD_NETWORK_ERROR, 2, "", 0, localized("QNNetworkDisconnectToast")},
        {"122 clears the user", [&](sim::World& w) { w.r2().setPlan(plan(122, "请重新登录")); }, false, true, CARD_REFUSED, 1,
         "请重新登录", 1, ""},
        // A grant of no usable time, with its account, is a refusal.
        {"a grant of the largest number of seconds", [&](sim::World& w) { w.r2().setPlan(grantOf(INT64_MAX)); }, false,
         false, CARD_REFUSED, 1, localized("QNR2Failed"), 1, ""},
        {"a grant of minus one second", [&](sim::World& w) { w.r2().setPlan(grantOf(-1)); }, false, false, CARD_REFUSED,
         1, localized("QNR2Failed"), 1, ""},
        // So is a grant the reports could not name, or whose account cannot
        // be read: nothing to log in with, nothing to report.
        {"a grant without a session id", [&](sim::World& w) { w.r2().setPlan(damaged(false, std::nullopt)); }, false,
         false, CARD_REFUSED, 1, localized("QNR2Failed"), 1, ""},
        {"a grant whose account does not decipher",
         [&](sim::World& w) { w.r2().setPlan(damaged(true, std::string("bm90IHRoZSBhY2NvdW50IGF0IGFsbCE="))); }, false,
         false, CARD_REFUSED, 1, localized("QNR2Failed"), 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.maker().clearFaults();
        world.r2().setPlan({});
        QNSettingData::saveConfig(c.openBuy ? "1" : "0");
        if (c.signedIn) signIn();
        // Comes after the sign-in, so that its own traffic, alerts and toasts are not counted as
        // part of the grant.
        world.requests().clear();
        Application::shared().alerts().clearHistory();
        Hud::clearHistory();
        // Removes an account that an earlier case stored. Otherwise the check that a refusal
        // leaves none would fail through no fault of this case.
        session_keys::clearR2CountData();
        c.script(world);
        // A fresh card, as after the screen drew the table again.
        auto card = std::make_shared<QNCMCCTableCell>();
        card->drawContentWithTitle("中国移动WLAN", "CMCC/CMCC-WEB", "wlan_cmcc", screen);
        card->switchViewStatus();
        // A card that has not started yet is not requesting either, so the wait also demands that
        // at least one request has gone out.
        ASSERT_TRUE(pump([&] { return grants().size() >= 1 && card->requestStatus() != CARD_REQUESTING; }));
        loop->runUntilIdle();
        EXPECT_EQ(card->requestStatus(), c.state);
        auto sent = grants();
        ASSERT_EQ(sent.size(), c.requests);
        if (c.requests == 2) {
            // The repeat is the same request, aimed at the backup host.
            EXPECT_EQ(sent[1].peer.rfind("backup", 0), 0u) << sent[1].peer;
            for (const char* name : {"ssid", "location", "r2sessionId", "r2rid", "opCode"}) {
                // A parameter missing from both requests counts as equal: this checks that the
                // repeat matches the first request, not that each parameter is there.
                EXPECT_EQ(sent[1].param(name), sent[0].param(name)) << name;
            }
        }
        const auto& history = Application::shared().alerts().history();
        EXPECT_EQ(history.empty() ? "" : history.back().message, c.alert);
        if (!history.empty()) {
            EXPECT_EQ(static_cast<int>(history.back().buttons.size()), c.alertButtons);
        }
        std::string toast;
        for (const auto& e : Hud::history()) {
            // The last error wins, and toast stays empty if the overlay never showed one.
            if (e.action == "error") toast = e.text;
        }
        EXPECT_EQ(toast, c.toast);
        // A refusal and a network error both lock the button for eight seconds. The title starts
        // at (8), and after advancing by 8 the button is enabled and its title has no number.
        if (c.state == CARD_REFUSED || c.state == CARD_NETWORK_ERROR) {
            EXPECT_FALSE(card->button()->isEnabled());
            EXPECT_EQ(card->button()->currentTitle(), platform::formatText("%@(%d)", localized("QNR2Retry"), 8));
            loop->advance(8);
            EXPECT_TRUE(card->button()->isEnabled());
            EXPECT_EQ(card->button()->currentTitle(), localized("QNR2Retry"));
        }
        if (c.signedIn) {
            EXPECT_EQ(QNSettingData::getUserID(), "") << "122 clears the signed-in user";
        }
        // A refusal leaves no account to log in with, and nothing to report.
        if (c.state == CARD_REFUSED) {
            EXPECT_FALSE(QNSettingData::getR2CountData());
            EXPECT_TRUE(world.requests().forPath("/ics/r2start").empty());
            // Only the connection screen is on the stack: a refusal must not open the result or
            // the help screen.
            EXPECT_EQ(nav()->viewControllers().size(), 1u) << topScreen();
        }
        while (Application::shared().alerts().top()) ASSERT_TRUE(driver.pressAlertButton(0));
        // The case that succeeds pushes screens, so the stack is brought back to the connection
        // screen for the next one.
        nav()->popToRootViewController(false);
        Hud::dismiss();
    }
}

TEST_F(CarrierCards, RepeatOnTheBackupKeepsTheCoupon) {
    // Only the primary host fails, so the grant succeeds through the backup and there are two
    // requests to compare.
    world.maker().fault("ics/r2", sim::Fault::primaryDown());
    auto card = std::make_shared<QNCMCCTableCell>();
    card->drawContentWithTitle("中国移动WLAN", "CMCC/CMCC-WEB", "wlan_cmcc", screen);
    card->couldGetR2WithCouponCode(std::string("CP-42"));
    ASSERT_TRUE(pump([&] { return card->requestStatus() == CARD_ACCOUNT_READY; }));
    auto sent = grants();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].param("couponCode"), std::optional<std::string>("CP-42"));
    // If the repeat dropped the code, the backup would still grant an account but without the
    // coupon, and the card alone would not show the difference.
    EXPECT_EQ(sent[1].param("couponCode"), std::optional<std::string>("CP-42"));
    loop->runUntilIdle();
    nav()->popToRootViewController(false);
}

TEST_F(CarrierCards, ChinaTelecomCardWhileSignedOutOpensTheSignIn) {
    ASSERT_TRUE(driver.selectRow(table->tableView(), 0, 1));
    loop->runUntilIdle();
    // Asked after the loop is idle, so a request that the tap had merely queued on the loop would
    // have been started by now.
    EXPECT_TRUE(grants().empty());
    EXPECT_EQ(table->cardCell(1)->viewStatus(), 0);
    // The sign-in screen opens, or is refused by name until it is built.
    if (QNScreenRouter::shared().isInstalled(QNScreen::SignIn)) {
        EXPECT_EQ(driver.visibleViewController()->className(), "QNNewLoginViewController");
    } else {
        EXPECT_NE(logText().find("screen not available: SignIn"), std::string::npos);
    }
}

TEST_F(CarrierCards, LayoutWithoutInternetAndTwoBanners) {
    // Two of the world's banners are meant for the page shown while not
    // connected; one only for the connected page.
    platform::Json activities = world.makerData().activities();
    // Entry 1 names only the connected page and has to be left out. Entry 2 names both pages in
    // one comma-separated text and still has to count for this one.
    activities[1]["displayPosition"] = "succ_conn";
    activities[2]["displayPosition"] = "succ_conn,dis_conn";
    world.makerData().setActivities(activities);
    auto activityData = QNActivityDataHandler::create();
    bool fetched = false;
    // The callback writes to a local variable by reference, so the test must not go on before it
    // has run. The screen is told to refresh only after that.
    activityData->requestActivityListWithBlock([&](const QNActivityList&) { fetched = true; });
    ASSERT_TRUE(pump([&] { return fetched; }));
    screen->refreshActivityView();
    ASSERT_EQ(table->imageURLs().size(), 2u);
    world.leaveNetwork();
    // The strip's view may exist without being shown, so the wait also asks whether it has been
    // placed in a parent.
    ASSERT_TRUE(pump([&] { return table->networkErrorView() && table->networkErrorView()->superview(); }));
    settle();
    // The three parts are stacked from the top: the strip at 0, the banner at 42 and the table at
    // 114, which leaves 114 - 42 = 72 for the banner.
    EXPECT_EQ(table->networkErrorView()->frame().y, 0);
    EXPECT_EQ(table->bannerView()->frame().y, 42);
    EXPECT_EQ(table->tableView()->frame().y, 114);
    EXPECT_TRUE(driver.showsText(localized("QNNetworkDisconnectHead")));
}

// The application started with no network: the strip that says so stays
// over the cards for as long as the device is offline, after the start-up's
// activity list has placed the banner and the table, and after a refresh of
// the banner; it goes once the device is online.
class OfflineStart : public ConnectionScreenFixture {};

TEST_F(OfflineStart, TheStripStaysWhileTheDeviceIsOffline) {
    launchToConnectionScreen();
    auto table = screen->mainTableView();
    ASSERT_TRUE(table);
    const std::string strip = localized("QNNetworkDisconnectHead");
    // Searches the rendered window and not the view tree, because a strip that has a parent could
    // still be covered by the banner or the table.
    auto shows = [&] {
        const std::string drawn = renderText(*driver.window());
        return drawn.find(strip) != std::string::npos;
    };
    auto placed = [&](const char* when) {
        ASSERT_TRUE(table->networkErrorView() && table->networkErrorView()->superview() == table) << when;
        // Checks the order and not exact positions: the banner starts no higher than the strip's
        // height and the table no higher than the banner's lower edge. A banner placed at 0 would
        // cover the strip.
        EXPECT_GE(table->bannerView()->frame().y, QNMainTableView::kStripHeight) << when;
        EXPECT_GE(table->tableView()->frame().y, table->bannerView()->frame().maxY()) << when;
        EXPECT_TRUE(shows()) << when << "\n" << renderText(*driver.window());
    };
    // The start-up ends once the activity list has come.
    ASSERT_TRUE(pump([&] { return seen("/activ/activityList") > 0; }));
    settle();
    pump([] { return false; }, 0.3);
    loop->runUntilIdle();
    placed("the start-up ended");
    screen->refreshActivityView();
    loop->runUntilIdle();
    placed("the banner refreshed");

    // Internet access is granted before joining, so the first check on the new network can already
    // find the direct connection.
    world.letThrough("HomeWiFi", true);
    ASSERT_TRUE(world.joinNetwork("HomeWiFi"));
    // The status alone is not enough: a check still under way could change the screen again after
    // the strip was examined.
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_INTERNET_DIRECT && !screen->isGettingStattus(); }));
    settle();
    EXPECT_FALSE(table->networkErrorView()->superview());
    EXPECT_FALSE(shows()) << renderText(*driver.window());
}

TEST_F(CarrierCards, ANewCountdownStartsAgainAtEight) {
    // The fault is never lifted, so both attempts in this test fail on both hosts.
    world.maker().fault("ics/r2", sim::Fault::drop());
    auto card = std::make_shared<QNCMCCTableCell>();
    card->drawContentWithTitle("中国移动WLAN", "CMCC/CMCC-WEB", "wlan_cmcc", screen);
    // The count is cumulative over the test. Each attempt asks the primary and then the backup, so
    // the first ends at 2 requests and the second at 4. Waiting for the exact number keeps the
    // first attempt's error from passing for the second's.
    auto failOnce = [&](size_t requests) {
        card->switchViewStatus();
        ASSERT_TRUE(pump([&] { return grants().size() == requests && card->requestStatus() == CARD_NETWORK_ERROR; }));
        loop->runUntilIdle();
    };
    failOnce(2);
    loop->advance(3);
    // Three of the eight seconds have passed, which leaves 8 - 3 = 5.
    EXPECT_EQ(card->button()->currentTitle(), platform::formatText("%@(%d)", localized("QNR2Retry"), 5));
    // Asked again while counting: the second failure counts from 8 alone.
    failOnce(4);
    EXPECT_EQ(card->button()->currentTitle(), platform::formatText("%@(%d)", localized("QNR2Retry"), 8));
    loop->advance(5);
    // The first countdown had 5 seconds left when the second attempt failed. Had it kept running,
    // it would end now and enable the button, or its ticks would lower the number twice as fast.
    // The new one alone stands at 8 - 5 = 3.
    EXPECT_FALSE(card->button()->isEnabled());
    EXPECT_EQ(card->button()->currentTitle(), platform::formatText("%@(%d)", localized("QNR2Retry"), 3));
    loop->advance(3);
    EXPECT_TRUE(card->button()->isEnabled());
    // No clock step here has been shown to end the toast, so it is taken down by hand before the
    // fixture closes.
    Hud::dismiss();
}
