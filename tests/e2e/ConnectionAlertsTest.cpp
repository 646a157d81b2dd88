/*
 * Drives the connection screen against the simulated world until an alert or overlay appears, then
 * checks that the user reads its localized text and not the key. A shared fixture launches the
 * application, signs a user in and offers steps for lending an account, buying a package, joining
 * a hotspot, tapping a button and logging out. Each entry of a table chains those steps into one
 * road, and a single parameterized test runs them. Order matters within a road: accounts and
 * portal faults must be in place before the step that meets them, and the text check comes last,
 * while the message is still showing.
 */
#include <functional>
#include <string>
#include <vector>

#include "connection/QNCMCCTableCell.h"
#include "connection/QNChinaNetTableCell.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNPbuyProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "sim/PortalPages.h"
#include "tests/e2e/ConnectionScreenFixture.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;

namespace {

// The application on a home network with a signed-in user who has beans,
// for the roads that end in the connection screen's alerts and overlays.
class ConnectionAlerts : public ConnectionScreenFixture {
public:
    using AppFixture::clock;
    using AppFixture::driver;
    using AppFixture::loop;
    using ServerTest::pump;
    using ServerTest::world;

    // Signs in with a synchronous request instead of through the login screen, after the network
    // is joined so that the request has a way out. A failed ASSERT here makes GoogleTest skip the
    // road's body. In the helpers below it only returns from the helper, and the road goes on.
    void SetUp() override {
        AppFixture::SetUp();
        launchToConnectionScreen();
        world.letThrough("HomeWiFi", true);
        ASSERT_TRUE(world.joinNetwork("HomeWiFi"));
        settle();
        user = world.makerData().addUser("13912340000", "secret-1", 20);
        auto request = std::make_shared<QNLoginProtocol>(std::string("13912340000"), std::string("secret-1"));
        QNLoginBean bean;
        bean.initWithJsonString(request->startSyncRequest(true));
        ASSERT_EQ(bean.code, 100);
    }

    // What the user reads for key is its text (shown, for a format), and
    // the key shows nowhere.
    void showsTextOf(const char* key, std::string shown = "") {
        const std::string text = platform::Localizer::shared().text(key);
        EXPECT_NE(text, key);
        if (shown.empty()) shown = text;
        EXPECT_TRUE(driver.showsText(shown)) << key;
        EXPECT_FALSE(driver.showsText(key)) << key;
    }

    // A lent account from the carrier card of row 0 (China Mobile) or 1
    // (China Telecom), back on the connection screen.
    void lend(int row, const sim::R2GrantPlan& plan = {}) {
        // The plan has to be set before the row is selected, because the selection is what
        // requests the grant.
        world.r2().setPlan(plan);
        auto table = screen->mainTableView();
        std::shared_ptr<QNCarrierTableCell> card = table->cardCell(row);
        ASSERT_TRUE(card);
        ASSERT_TRUE(driver.selectRow(table->tableView(), 0, row));
        ASSERT_TRUE(pump([&] { return card->requestStatus() == CARD_ACCOUNT_READY; }));
        loop->runUntilIdle();
        screen->navigationController()->popToRootViewController(false);
    }

    // The purchase goes straight to the server, behind the screen's back, so the screen is then
    // told to sync its packages. Waiting for a non-empty list keeps a following login from running
    // without the package.
    void buy(const std::string& pid) {
        auto reply = std::make_shared<QNPbuyProtocol>(pid)->startSyncRequest(true);
        ASSERT_TRUE(reply && reply->find("\"code\":100") != std::string::npos) << reply.value_or("(none)");
        screen->updateData(REQUEST_TYPE_PACKAGE_SYNC);
        ASSERT_TRUE(pump([] { return QNPfsyncList::getBeanCount() > 0; }));
    }

    // Joins the hotspot from the system's settings and lets the automatic
    // login, if any, run to its verdict.
    void join(const std::string& ssid) {
        // Blocks the network before joining, so that the device meets the portal instead of
        // finding itself already online.
        world.letThrough(ssid, false);
        joinFromSettings(ssid);
        loop->advance(0.1);
        settle();
    }

    // Closes leftover alerts first, such as one from the automatic login, so that a text found
    // afterwards comes from this tap.
    void tapAndSettle(const std::string& button) {
        while (Application::shared().alerts().top()) driver.pressAlertButton(0);
        ASSERT_TRUE(driver.tap(button));
        loop->advance(0.1);
        settle();
    }

    void online() {
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
        settle();
        while (Application::shared().alerts().top()) driver.pressAlertButton(0);
    }

    // Earlier alerts are gone once the button is tapped, so the one awaited here belongs to the
    // logout. It is left open for the text check.
    void logOut() {
        tapAndSettle("下线");
        ASSERT_TRUE(pump([] { return Application::shared().alerts().top() != nullptr; }));
        settle();
    }

    sim::MakerUser user;
};

struct Road {
    std::string name;
    std::function<void(ConnectionAlerts&)> run;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const Road& c, std::ostream* os) { *os << c.name; }
};

class ConnectionAlertRoads : public ConnectionAlerts, public ::testing::WithParamInterface<Road> {};

const std::vector<Road> kRoads = {
    {"ChinaMobileWithNothingToLogInWith",
     [](ConnectionAlerts& t) {
         t.join("CMCC");
         t.tapAndSettle("上线");
         t.showsTextOf("QNWattingFor");
     }},
    {"ChinaTelecomWithNothingToLogInWith",
     [](ConnectionAlerts& t) {
         t.join("ChinaNet");
         t.tapAndSettle("上线");
         t.showsTextOf("QNPleaseExchangeOrGetChinaNetR2");
     }},
    {"LentChinaMobileAccountRefused",
     [](ConnectionAlerts& t) {
         t.lend(0);
         // Set before joining, since the automatic login with the lent account runs inside join;
         // no tap is needed to reach the alert.
         t.world.cmcc().generic().refuse("3");
         t.join("CMCC");
         t.showsTextOf("QNGetOnlineR2LoginFailed");
     }},
    {"LentAccountNotForThisPortal",
     [](ConnectionAlerts& t) {
         sim::R2GrantPlan plan;
         plan.allowHost = "10.9.9.9";
         t.lend(0, plan);
         t.join("CMCC");
         t.showsTextOf("QNGetOnlineErrorHost");
     }},
    {"PackageRefused",
     [](ConnectionAlerts& t) {
         t.buy("301");
         t.world.cmcc().generic().refuse("3");
         t.join("CMCC");
         t.tapAndSettle("上线");
         t.showsTextOf("QNGetOnlineWithPackageFailed");
     }},
    {"LentChinaTelecomAccountRefused",
     [](ConnectionAlerts& t) {
         t.lend(1);
         // The reply is a successful HTTP exchange whose refusal lies in the body, so the login
         // fails on the portal's verdict and not on the transport.
         t.world.chinaNet().fault("/login", sim::Fault::statusReply(
                                                 200, sim::PortalPages::wisprAuthenticationReply("100", "用户名或密码错误", ""),
                                                 "text/xml; charset=utf-8"));
         t.join("ChinaNet");
         t.showsTextOf("QNLogFailWithR2");
     }},
    {"AddingTime",
     [](ConnectionAlerts& t) {
         t.lend(0);
         t.join("CMCC");
         t.online();
         // Two hours left: enough.
         ASSERT_TRUE(t.driver.tap("addDurationButton"));
         ASSERT_TRUE(t.driver.pressAlertButton(1));
         t.showsTextOf("QNHasEnoughTime", platform::Localizer::shared().format("QNHasEnoughTime", 119, 90));
         ASSERT_TRUE(t.driver.pressAlertButton(0));
         // Little left, and the request fails.
         t.clock->add(40 * 60);
         // Of the 119 minutes reported above about 79 are left, below the 90 in that message, so
         // this confirmation sends a request instead of being turned down.
         t.loop->advance(1);
         t.world.maker().fault("ics/addduration", sim::Fault::drop());
         ASSERT_TRUE(t.driver.tap("addDurationButton"));
         ASSERT_TRUE(t.driver.pressAlertButton(1));
         // Checked before the loop runs again, because the failure then replaces this progress
         // overlay with the error one.
         t.showsTextOf("QNAddDurationing");
         ASSERT_TRUE(t.pump([] { return Hud::state().form == HudForm::Error; }));
         t.showsTextOf("QNAddDurationFail");
     }},
    {"PortalLogoutFails",
     [](ConnectionAlerts& t) {
         t.lend(0);
         t.join("CMCC");
         t.online();
         // Faulted only once online, so that the login itself is untouched and just the logout
         // fails.
         t.world.cmcc().generic().fault("/logout", sim::Fault::drop());
         t.logOut();
         t.showsTextOf("QNGetOnLineR2LogoutFailed");
     }},
    {"PortalLogoutAndStopReportFail",
     [](ConnectionAlerts& t) {
         t.lend(0);
         t.join("CMCC");
         t.online();
         t.world.cmcc().generic().fault("/logout", sim::Fault::drop());
         t.world.maker().fault("ics/r2stop", sim::Fault::drop());
         t.logOut();
         t.showsTextOf("QNGetOnLineR2LogoutFailedAndStopFailed");
     }},
};

}  // namespace

// Each road ends in one of the connection screen's alerts or overlays:
// the user reads a text, never the key behind it.
TEST_P(ConnectionAlertRoads, ShowTextsNotKeys) { GetParam().run(*this); }

// The road's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ConnectionAlerts, ConnectionAlertRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return info.param.name; });
