/*
 * Follows purchased packages and lent accounts through login and logout on the China Telecom and
 * China Mobile hotspots. The fixture signs a user in, the tests write package cards into the
 * synchronised list, join a hotspot and start the screen's login steps, and then read which
 * account reached the simulated portal and what was saved. Later tests log sessions out, either
 * through the screen or through QNNetCheckHandler in the background. The selected card, the
 * package keys and the session settings carry over from one step to the next, so cases that share
 * a test set them afresh.
 */
#include <chrono>
#include <thread>

#include "connection/PackageCards.h"
#include "connection/QNNetCheckHandler.h"
#include "core/Carrier.h"
#include "core/QNCarrierSession.h"
#include "core/QNCountBean.h"
#include "core/SettingStore.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNChinaNetProtocol.h"
#include "sim/CryptoVectors.h"
#include "sim/PackageVectors.h"
#include "tests/connection/ConnectionFixture.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::Json;

namespace {

// Both the signed-in user's token and the default for a card; the two must agree for a card to
// decipher.
constexpr const char* kToken = "tok-77";
// A day in milliseconds, the unit of nowMs() and of a card's remaining time.
constexpr int64_t kDay = 86400000;

// The few values by which the tests' cards differ; writePackages() derives the rest, such as
// product number, name and password, from them.
struct Card {
    int64_t tradeId;
    std::string ssid;  // "" leaves it out
    int64_t expiresIn;  // ms from now
    // Province codes in which the card may be used. Without a value the card is not tied to a
    // province: card 21 serves in 云南.
    std::optional<Json> location;
    std::string user;
    std::string token = kToken;  // another user's token: the card does not decipher
};

// The connection screen of a signed-in user with the installation's keys,
// in 浙江 ("zj"), whose purchased packages the tests write.
class PackageFlows : public ConnectionTest {
protected:
    // Keys, user and province are in place before the screen appears. The province makes cards
    // marked "zj" usable and those marked "gd" or "sc" not.
    void SetUp() override {
        ConnectionTest::SetUp();
        useInstallKeys();
        signIn("77", kToken);
        QNSettingData::setUserProvince("浙江");
        showScreen();
    }

    // The package list as the last sync left it.
    void writePackages(const std::vector<Card>& cards) {
        Json array = Json::array();
        for (const Card& c : cards) {
            sim::PurchasedPackage p;
            p.tradeId = c.tradeId;
            // Product numbers are the trade id plus 100, so card 11 is product 111, the number the
            // analytics check expects.
            p.pid = static_cast<int32_t>(c.tradeId) + 100;
            p.productName = "包" + std::to_string(c.tradeId);
            p.ssid = c.ssid;
            p.location = c.location;
            // Marked valid even when already expired, so that switching an old card off is left to
            // the code under test.
            p.isValid = true;
            // Counted from the present moment: kDay gives a card good for a day, and -1 one that
            // ran out a millisecond ago.
            p.expireTime = connection::nowMs() + c.expiresIn;
            p.account = {c.user, "pw-" + c.user};
            // The account is enciphered with the card's token and the installation's public key,
            // so a card made with another token cannot be read by the signed-in user.
            std::optional<Json> json = sim::purchasedPackageJson(p, c.token, installKeys().publicKeyPem);
            ASSERT_TRUE(json);
            // Removes the field altogether, because a missing hotspot name is the case wanted
            // here, not an empty one.
            if (c.ssid.empty()) json->erase("ssid");
            array.push_back(*json);
        }
        // The cards go in as the text of a sync reply, so the parsing is exercised too, and
        // package() finds them through the shared list.
        ASSERT_TRUE(QNPfsyncList::fromSyncReply(platform::dumpJson(array))->valid());
    }

    // Gives null for an unknown id, and callers use the result directly, so they must ask for a
    // card they have written.
    std::shared_ptr<QNPfsyncBean> package(int64_t tradeId) const {
        for (const auto& p : *QNPfsyncList::instance()->pfsyncList()) {
            if (p->tradeId == tradeId) return p;
        }
        return nullptr;
    }

    // The China Telecom login as the dispatcher starts it, to its end.
    void loginChinaNet() {
        // Puts the overlay up as a started login would, so that tests can check it is taken down
        // at the end.
        Hud::show(text("QNGetOnline"), HudMask::Clear);
        const connection::Carrier& chinaNet = *connection::carrierFor(QN_NET_KIND_CHINANET);
        // Probes first and then hands the result to the carrier's package step; settle() waits for
        // both.
        screen->logins().loginAfterProbe(chinaNet, connection::stepsOf(chinaNet).packageLoginAfterProbe);
        settle();
    }

    // The telecom portal knows accounts with its realm added, while the cards hold the bare name.
    std::string ctUser(const std::string& user) const { return user + "@" + sim::ChinaNetPortal::kRealm; }
    // Collects the names posted to the telecom login address in the order of arrival. The peer
    // filter leaves out other hosts that share the path, and a post without a name counts as "".
    std::vector<std::string> wisprLogins() const {
        std::vector<std::string> out;
        for (const auto& r : world.requests().forPath("/login")) {
            if (r.peer == "wispr" || r.peer == "chinanet") out.push_back(sim::findValue(r.form, "UserName").value_or(""));
        }
        return out;
    }
    // The text "(none)" keeps a missing key apart from one that is stored empty.
    std::string key(const char* name) const { return connection::packageKey(name).value_or("(none)"); }
    // Later events overwrite earlier ones, so the last with this name wins. Without a match the
    // map is empty, and looking up an attribute then gives "".
    std::map<std::string, std::string> lastEvent(const std::string& name) const {
        std::map<std::string, std::string> out;
        for (const auto& e : platform::Analytics::shared().events()) {
            if (e.name == name) out = e.attributes;
        }
        return out;
    }
};

}  // namespace

TEST_F(PackageFlows, ChinaTelecomPackageLoginAndLogout) {
    // One China Telecom card for 浙江, one China Mobile card, one China
    // Telecom card elsewhere.
    writePackages({{11, "ChinaNet", kDay, Json::array({"zj"}), "ct11"},
                   {12, "CMCC", kDay, Json::array({"zj"}), "cm12"},
                   {13, "ChinaNet", kDay, Json::array({"gd"}), "ct13"}});
    // The portal knows just this account, so a login with either of the other cards could not
    // succeed.
    world.chinaNet().addAccount(ctUser("ct11"), "pw-ct11");
    // Durations an earlier lent grant left: a package's clock is its own.
    session_keys::saveR2Duration(std::string("1800"));
    session_keys::saveR2TotalDuration(std::string("7200"));
    join("ChinaNet");
    loginChinaNet();

    // Card 12 belongs to the other carrier and card 13 to another province. That leaves card 11,
    // which logs in once and without a sheet.
    EXPECT_EQ(wisprLogins(), std::vector<std::string>{ctUser("ct11")});
    EXPECT_EQ(QNSettingData::getStartTime(), QNSettingData::getCurTime());
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_TRUE(QNSettingData::isLogined());
    // Marks the session as a package one; a lent account would set this flag.
    EXPECT_FALSE(QNSettingData::isChinaNetLoginWithR2());
    ASSERT_TRUE(screen->logins().selectedCard());
    EXPECT_EQ(screen->logins().selectedCard()->tradeId, 11);
    // The expiry is saved as text under the carrier's own key, where the recheck of expired
    // sessions reads it.
    EXPECT_EQ(key(kChinaNetPackageExpireTimeKey), std::to_string(package(11)->expireTime));
    EXPECT_EQ(QNLoginInstance::getUserInfo()->userName(), std::optional<std::string>("ct11"));
    // Trade id 11 plus 100.
    EXPECT_EQ(lastEvent("ios_package_login_success")["packageID"], "111");
    EXPECT_EQ(lastEvent("ios_monitor_online_success")["ssid_location"], "ChinaNet_zj");
    EXPECT_TRUE(world.isLetThrough("ChinaNet"));

    // The user's logout of a package session: the portal at once.
    screen->logins().logoutAfterStop(*connection::carrierFor(QN_NET_KIND_CHINANET), true, false);
    settle();
    auto logouts = world.requests().forPath("/logout");
    // One request to the portal closes the session; afterwards the selected card is gone and the
    // button can start a new login.
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].header("User-Agent"), std::optional<std::string>("CDMA+WLAN"));
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_EQ(alertMessages().back(), text("QNShutdownSuccess"));
    EXPECT_FALSE(screen->logins().selectedCard());
    EXPECT_TRUE(QNSettingData::getR2LastLogoutFailTime().empty());
    EXPECT_TRUE(button()->isEnabled());

    // No logout address kept: nothing is sent, and the logout failed.
    session_keys::saveLogoutUrl(std::string());
    // Removes any earlier record, so the one read below must come from this failed logout.
    platform::UserDefaults::standard().remove("log_error_code");
    QNSettingData::saveLogOpenFlag(true);
    // The first logout is still on record and would spoil the check that nothing is sent.
    world.requests().clear();
    screen->logins().logoutAfterStop(*connection::carrierFor(QN_NET_KIND_CHINANET), true, false);
    EXPECT_TRUE(world.requests().forPath("/logout").empty());
    EXPECT_EQ(alertMessages().back(), text("QNShutdownFailed"));
    EXPECT_EQ(lastEvent("ios_monitor_endline_fail")["ssid"], "ChinaNet");
    auto record = platform::UserDefaults::standard().object("log_error_code");
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["opCode"], "1003");
}

TEST_F(PackageFlows, ChinaTelecomPortalOffTheHotspotEndsQuietly) {
    // The device left "ChinaNet" while the probe ran.
    join("HomeWiFi");
    Hud::show(text("QNGetOnline"), HudMask::Clear);
    button()->setEnabled(false);
    // The step receives the telecom login page as if the probe had found it, although the device
    // is now on another network. It has to notice that and stop before posting an account.
    screen->logins().packageLoginAfterProbe(*connection::carrierFor(QN_NET_KIND_CHINANET), world.chinaNet().loginPageUrl());
    EXPECT_EQ(screen->curStatus(), STATUS_UNSUPPORTED);
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_TRUE(wisprLogins().empty());
}

TEST_F(PackageFlows, ChinaTelecomLentAccountOutcomes) {
    struct Case {
        std::string name;
        // Whether the portal knows the lent account; the login post may still be lost on the way.
        bool accepted;
        bool dropLogin;  // the portal's login post gets no answer
        int32_t status;
        std::string alert;  // "" for none
        bool accountKept;
        std::string opCode;
    };
    // In the third case the account is good and only the answer is missing, so it must be kept for
    // another try. Just the portal's refusal discards it.
    const std::vector<Case> cases = {
        {"accepted", true, false, STATUS_NETWORK_OK, "", true, ""},
        {"refused by the portal", false, false, STATUS_CAN_LOGIN, "QNLogFailWithR2", false, "100"},
        {"portal not reached", true, true, STATUS_CAN_LOGIN, "QNGetOnlineNetError", true, ""},
    };
    join("ChinaNet");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before: its fault, its open portal, its login flag, its status and its
        // alerts.
        world.chinaNet().clearFaults();
        world.letThrough("ChinaNet", false);
        session_keys::clearLogined();
        screen->statusDetection().publish(STATUS_CAN_LOGIN);
        Application::shared().alerts().clearHistory();
        // The stranger's account is never added to the portal, which is what makes it refused.
        const sim::CarrierAccount account{c.accepted ? "ct-lent" : "ct-stranger", "lent-pw"};
        if (c.accepted) world.chinaNet().addAccount(ctUser("ct-lent"), "lent-pw");
        // Saved for each case anew, since a refusal takes the lent account away.
        saveLentAccount("ChinaNet", account);
        if (c.dropLogin) world.chinaNet().fault("/login", sim::Fault::drop());
        loginChinaNet();

        EXPECT_EQ(screen->curStatus(), c.status);
        EXPECT_EQ(alertMessages().empty() ? "" : alertMessages().back(), c.alert.empty() ? "" : text(c.alert.c_str()));
        EXPECT_EQ(QNSettingData::getChinaNetR2CountBean() != nullptr, c.accountKept);
        auto result = QNSettingData::getR2LoginResult();
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["opCode"], c.opCode);
        // Success keeps the record to the one empty code.
        EXPECT_EQ(result->size(), c.status == STATUS_NETWORK_OK ? 1u : 4u);
        if (c.status == STATUS_NETWORK_OK) {
            EXPECT_TRUE(QNSettingData::isChinaNetLoginWithR2());
        }
        EXPECT_FALSE(Hud::isVisible());
        // After success the button's state is not compared; the failures must leave it enabled.
        EXPECT_TRUE(button()->isEnabled() || c.status == STATUS_NETWORK_OK);
    }
}

// The step a login's probe hands back to the main loop is the screen's work
// until it has run: a wait for the screen's checks (a test's settle, the
// front end's) never ends between the probe's end and the login it leads
// to, and so never reads the screen before that login is done.
TEST_F(PackageFlows, AProbesHandBackIsCountedUntilItRuns) {
    join("ChinaNet");
    bool stepRan = false;
    // The step only sets a flag, so the test can tell the moment it runs from the moment it is
    // queued.
    screen->logins().loginAfterProbe(*connection::carrierFor(QN_NET_KIND_CHINANET),
                                     [&](connection::LoginTarget&, const std::string&) { stepRan = true; });
    // The loop is not run meanwhile: the hand-back waits in it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits in real time, because running the loop would consume the very task the test wants to
    // find waiting. The deadline of 30 seconds keeps a missing hand-back from hanging the test.
    while (loop->pendingTasks() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(loop->pendingTasks(), 0u);
    // The probe's own count goes right after its hand-back is posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // By now the probe has given up its own count, so what remains must stand for the queued step.
    EXPECT_GT(screen->pendingChecks(), 0);
    EXPECT_FALSE(stepRan);
    // Runs the queued step, after which the count falls to zero.
    settle();
    EXPECT_TRUE(stepRan);
    EXPECT_EQ(screen->pendingChecks(), 0);
}

TEST_F(PackageFlows, FramePortalProvinceLogsInThroughTheServlet) {
    // Replaces the province chosen in the set-up, since it decides which kind of telecom portal is
    // addressed.
    QNSettingData::setUserProvince("云南");
    writePackages({{21, "ChinaNet", kDay, std::nullopt, "ct21"}});
    world.chinaNet().addAccount(ctUser("ct21"), "pw-ct21");
    join("ChinaNet");
    loginChinaNet();
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    // The servlet receives more than one kind of request, so the test looks for one that carries
    // the account in UserName1.
    bool servletLogin = false;
    for (const auto& r : world.requests().forPath("/authServlet")) {
        if (sim::findValue(r.form, "UserName1") == ctUser("ct21")) servletLogin = true;
    }
    EXPECT_TRUE(servletLogin);
    // The account went through the servlet alone; the plain login address got none.
    EXPECT_TRUE(wisprLogins().empty());
}

TEST_F(PackageFlows, SheetListsTheCarriersUsableCardsAndThePickLogsIn) {
    writePackages({{31, "CMCC", kDay, Json::array({"zj"}), "cm31"},
                   {32, "ChinaNet", kDay, Json::array({"zj"}), "ct32"},
                   {33, "CMCC", -1, Json::array({"zj"}), "cm33"},
                   {34, "", 2 * kDay, std::nullopt, "cm34"},
                   {35, "CMCC", kDay, Json::array({"sc"}), "cm35"}});
    join("CMCC");
    // Asks the network itself for its login address, which the steps below take as the probe's
    // result.
    const std::string loginUrl = QNCMCCProtocol::isNetworkAuthentication();
    Hud::show(text("QNGetOnline"), HudMask::Clear);
    screen->logins().packageLoginAt(*connection::carrierFor(QN_NET_KIND_CMCC), loginUrl);

    auto sheet = Application::shared().sheets().top();
    ASSERT_TRUE(sheet);
    // Two usable cards and the cancel button. Card 32 is for the other carrier, 33 has expired and
    // 35 belongs to another province, while 34 without a hotspot name counts as China Mobile.
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "#1 包31");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "#2 包34");
    EXPECT_EQ(sheet->buttonStyleAtIndex(2), SheetButtonStyle::Destructive);
    EXPECT_FALSE(package(33)->isValid()) << "an expired card is switched off";
    EXPECT_FALSE(Hud::isVisible());
    // While the choice is open the overlay is down but the button stays disabled, so no second
    // login can start behind the sheet.
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(world.requests().forPath("/login").size(), 0u);

    // The index counts from 0, so this picks "#2 包34".
    sheet->press(1);
    ASSERT_TRUE(screen->logins().selectedCard());
    EXPECT_EQ(screen->logins().selectedCard()->tradeId, 34);
    // The pick is marked in the settings; a later login uses the mark to tell a fresh choice from
    // a card left over after an expiry logout.
    EXPECT_EQ(key(connection::kPackageLoginWithSelectBean), "packageLoginWithSelectBean");
    EXPECT_EQ(key(kCmccPackageExpireTimeKey), std::to_string(package(34)->expireTime));

    // The login that follows uses the picked card as it is.
    platform::Analytics::shared().clearForTests();
    screen->logins().packageLoginAt(*connection::carrierFor(QN_NET_KIND_CMCC), loginUrl);
    settle();
    EXPECT_EQ(QNLoginInstance::getUserInfo()->userName(), std::optional<std::string>("cm34"));
    EXPECT_TRUE(QNSettingData::isLogined());
    EXPECT_EQ(lastEvent("ios_package_login_success")["packageID"], "");

    // Cancel on a second sheet: nothing logs in, the screen is usable.
    screen->logins().selectedCard() = nullptr;
    Hud::show(text("QNGetOnline"), HudMask::Clear);
    screen->logins().packageLoginAt(*connection::carrierFor(QN_NET_KIND_CMCC), loginUrl);
    sheet = Application::shared().sheets().top();
    ASSERT_TRUE(sheet);
    // Index 2 is the destructive button after the two cards.
    sheet->press(2);
    EXPECT_FALSE(screen->logins().selectedCard());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_FALSE(Hud::isVisible());
}

TEST_F(PackageFlows, SelectedCardsThatCannotServeAreDropped) {
    struct Case {
        std::string name;
        int64_t selected;  // the card left selected
        std::string cmccExpiry;
        std::string autoLogout;
        std::string pickMark;
        std::string loggedInWith;  // "" when no login happens
    };
    // The first three leave a card that cannot serve, so the choice runs and finds card 42 alone.
    // Card 44 is for another province: after an expiry logout it is dropped, unless the mark says
    // the user picked it, and then it logs in as it is.
    const std::vector<Case> cases = {
        {"expired card: the choice runs", 41, "1", "", "", "cm42"},
        {"the other carrier's card: the choice runs", 43, "1", "", "", "cm42"},
        {"a card that did not decipher: the choice runs", 45, "1", "", "", "cm42"},
        {"stale after a background expiry logout", 44, "", "packageAutoLogout", "", ""},
        {"picked after the expiry logout", 44, "", "packageAutoLogout", "packageLoginWithSelectBean", "cm44"},
    };
    writePackages({{41, "CMCC", -1, std::nullopt, "cm41"},
                   {42, "CMCC", kDay, std::nullopt, "cm42"},
                   {43, "ChinaNet", kDay, std::nullopt, "ct43"},
                   {44, "CMCC", kDay, Json::array({"sc"}), "cm44"},
                   {45, "CMCC", kDay, std::nullopt, "cm45", "tok-other"}});
    join("CMCC");
    const std::string loginUrl = QNCMCCProtocol::isNetworkAuthentication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the name of the case before, as several cases expect "cm42" and an old value
        // would pass for a new login.
        QNLoginInstance::getUserInfo()->setUserName(std::nullopt);
        session_keys::clearLogined();
        connection::setPackageKey(kCmccPackageExpireTimeKey, c.cmccExpiry);
        connection::setPackageKey(connection::kPackageAutoLogout, c.autoLogout);
        connection::setPackageKey(connection::kPackageLoginWithSelectBean, c.pickMark);
        // Set directly, as if an earlier login had left it selected.
        screen->logins().selectedCard() = package(c.selected);
        Hud::show(text("QNGetOnline"), HudMask::Clear);
        button()->setEnabled(false);
        screen->logins().packageLoginAt(*connection::carrierFor(QN_NET_KIND_CMCC), loginUrl);
        settle();
        EXPECT_EQ(QNLoginInstance::getUserInfo()->userName().value_or(""), c.loggedInWith);
        EXPECT_EQ(QNSettingData::isLogined(), !c.loggedInWith.empty());
        if (c.loggedInWith.empty()) {
            EXPECT_FALSE(screen->logins().selectedCard());
            // Dropping the stale card also clears the expiry mark, so the next login starts with a
            // normal choice.
            EXPECT_EQ(key(connection::kPackageAutoLogout), "");
            EXPECT_FALSE(Hud::isVisible());
            EXPECT_TRUE(button()->isEnabled());
        }
    }
}

TEST_F(PackageFlows, ExpiredPackageSessionsAreLoggedOutByTheRecheck) {
    writePackages({{51, "CMCC", kDay, std::nullopt, "cm51"}});
    join("CMCC");
    screen->logins().packageLoginAt(*connection::carrierFor(QN_NET_KIND_CMCC), QNCMCCProtocol::isNetworkAuthentication());
    settle();
    ASSERT_TRUE(QNSettingData::isLogined());
    // Requests of the login are dropped here, because the stops are counted below.
    world.requests().clear();

    // Not yet expired: nothing.
    connection::setPackageKey(kCmccPackageExpireTimeKey, std::to_string(connection::nowMs()));
    screen->reconnectWhenLoginWithPackage(*core::carrierFor(QN_NET_KIND_CMCC));
    EXPECT_TRUE(world.requests().forPath("/ics/r2stop").empty());
    // One millisecond past: the background logout, the key emptied.
    connection::setPackageKey(kCmccPackageExpireTimeKey, std::to_string(connection::nowMs() - 1));
    screen->reconnectWhenLoginWithPackage(*core::carrierFor(QN_NET_KIND_CMCC));
    // The key is emptied at once, while the logout itself ends later in the background, hence the
    // wait for the login flag.
    EXPECT_EQ(key(kCmccPackageExpireTimeKey), "");
    EXPECT_FALSE(screen->logins().selectedCard());
    ASSERT_TRUE(pump([&] { return !QNSettingData::isLogined(); }));
    auto stops = world.requests().forPath("/ics/r2stop");
    ASSERT_EQ(stops.size(), 1u);
    // "N" marks a stop that the user did not ask for.
    EXPECT_EQ(stops[0].param("isUserStop"), std::optional<std::string>("N"));
    // The portal has closed its session as well, so the logout was more than a change of local
    // settings.
    EXPECT_EQ(world.cmcc().generic().openSessions(), 0);
}

TEST_F(PackageFlows, BackgroundLogoutByCarrierAndStopOutcome) {
    struct Case {
        std::string name;
        std::string ssid;
        bool lent;
        bool stopsFail;
        // Number of stop requests expected at the maker: none for a telecom package, one when
        // answered, and two when the first attempt fails.
        size_t stops;
        std::string alert;
        std::string stopFailEvent;  // "" when none
    };
    // A China Mobile package still sends a stop, unlike a telecom one. A stop that fails twice
    // does not hold up the logout: the alert is still the success text, and the failure appears as
    // an event.
    const std::vector<Case> cases = {
        {"China Telecom package: the portal at once", "ChinaNet", false, false, 0, "QNShutdownSuccess", ""},
        {"China Telecom lent, stop answered", "ChinaNet", true, false, 1, "QNShutdownSuccess", ""},
        {"China Telecom lent, stop failed twice", "ChinaNet", true, true, 2, "QNShutdownSuccess", "ChinaNet"},
        {"China Mobile package, stop answered", "CMCC", false, false, 1, "QNShutdownSuccess", ""},
        {"China Mobile, stop failed twice", "CMCC", true, true, 2, "QNShutdownSuccess", "CMCC"},
        {"own hotspot: nothing", "QuorelWiFi", false, false, 0, "", ""},
    };
    world.chinaNet().addAccount(ctUser("ct-bg"), "pw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults go before the join, or a stop still owed from the case before could not be
        // delivered.
        world.maker().clearFaults();
        join(c.ssid);
        // A stop the case before could not deliver goes out at this join,
        // the maker answering again: it is no stop of this case.
        ASSERT_TRUE(pump([] { return QNCarrierSession::stopsOwed().empty(); }));
        // A session logged in at the portal.
        if (c.ssid == "ChinaNet") {
            QNLoginInstance::getUserInfo()->setUserName("ct-bg");
            const std::string probe = QNChinaNetProtocol::isNetworkAuthentication();
            QNChinaNetProtocol engine;
            // The telecom login reports acceptance as 50, while the China Mobile one below reports
            // 0.
            ASSERT_EQ(engine.loginByFormUsernamePasswordIsUseR2(probe, "ct-bg", "pw", c.lent), 50);
            // Its logout address, as the session keeps it with the acceptance.
            session_keys::keepLogout(engine.getLogout());
            session_keys::saveChinaNetLoginWithR2(c.lent);
        } else if (c.ssid == "CMCC") {
            QNCMCCProtocol engine;
            ASSERT_EQ(engine.loginByFormUsernamePassword(QNCMCCProtocol::isNetworkAuthentication(), "cm-bg", "pw"), 0);
            session_keys::keepLogout(engine.getLogout());
            session_keys::saveCMCCLoginWithR2(c.lent);
        }
        session_keys::saveIsLogined();
        session_keys::saveR2SessionID("sess-bg");
        // A recognisable value, compared at the end to show that the handler leaves it alone.
        core::settings::setText(QNCarrierSession::kLastLogoutFailTime, std::string("41"));
        // A lent session has its record, whose owner says its stop is owed.
        owner->session().finish();
        if (c.lent) {
            // The record is built in the order of a real login: account posted, login accepted,
            // start sent.
            session_events::posted(owner->session(), c.ssid, "sess-bg", 7200, 7200, 100, c.ssid, "http://portal.example/login");
            session_events::accepted(owner->session(), c.ssid, "sess-bg", 7200, 7200, 100);
            session_events::startSent(owner->session());
        }
        // Set after the login and after owed stops have gone out, so it meets just the stops of
        // this logout.
        if (c.stopsFail) world.maker().fault("ics/r2stop", sim::Fault::drop());
        world.requests().clear();
        platform::Analytics::shared().clearForTests();
        Application::shared().alerts().clearHistory();

        QNNetCheckHandler(owner).doAsyLogoutWifi();
        // The own hotspot is expected to stay silent, so that case waits briefly; the others may
        // take up to 10 for their alert.
        pump([&] { return !alertMessages().empty(); }, c.alert.empty() ? 0.3 : 10);
        loop->runUntilIdle();

        auto stops = world.requests().forPath("/ics/r2stop");
        ASSERT_EQ(stops.size(), c.stops);
        if (c.stops >= 1) {
            EXPECT_EQ(stops[0].param("isUserStop"), std::optional<std::string>("N"));
        }
        if (c.stops == 2) {
            // The second attempt goes to a backup host and carries "Y" where the first carried
            // "N".
            EXPECT_EQ(stops[1].peer.rfind("backup", 0), 0u) << stops[1].peer;
            EXPECT_EQ(stops[1].param("isUserStop"), std::optional<std::string>("Y"));
        }
        EXPECT_EQ(alertMessages().empty() ? "" : alertMessages().back(), c.alert.empty() ? "" : text(c.alert.c_str()));
        EXPECT_EQ(lastEvent("ios_monitor_stop_fail")["ssid"], c.stopFailEvent);
        // A lent session's stop the maker did not answer stays owed.
        EXPECT_EQ(QNCarrierSession::stopsOwed().size(), c.lent && c.stopsFail ? 1u : 0u);
        // On the own hotspot nothing was logged out, so the checks for a spent session do not
        // apply there.
        if (!c.alert.empty()) {
            EXPECT_FALSE(QNSettingData::isLogined());
            // What closed the session is spent with it.
            EXPECT_FALSE(QNCMCCWisprParam::getCMCCLoginParam());
            EXPECT_FALSE(QNSettingData::getLogoutUrl());
        }
        if (c.ssid == "ChinaNet") {
            EXPECT_FALSE(world.isLetThrough("ChinaNet"));
            EXPECT_EQ(QNSettingData::getR2LastLogoutFailTime(), "41") << "the handler keeps the fail time";
        }
    }
}

TEST_F(PackageFlows, BackgroundChinaMobileLogoutRefusedAfterAPackageSession) {
    join("CMCC");
    QNCMCCProtocol engine;
    ASSERT_EQ(engine.loginByFormUsernamePassword(QNCMCCProtocol::isNetworkAuthentication(), "cm-bg", "pw"), 0);
    session_keys::keepLogout(engine.getLogout());
    // False makes this a package session rather than a lent one, which is the point of the test.
    session_keys::saveCMCCLoginWithR2(false);
    session_keys::saveIsLogined();
    // The drop is set after the login and names the logout path, so the session exists and only
    // its end fails.
    world.cmcc().generic().dropRequests("/logout");
    QNNetCheckHandler(owner).doAsyLogoutWifi();
    ASSERT_TRUE(pump([&] { return !alertMessages().empty(); }));
    // The handler shows the refusal for a package session too.
    EXPECT_EQ(alertMessages().back(), text("QNGetOnLineR2LogoutFailed"));
    // An unanswered logout leaves the session marked as logged in.
    EXPECT_TRUE(QNSettingData::isLogined());
    world.cmcc().generic().clearDrops();
}
