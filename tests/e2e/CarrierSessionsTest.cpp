#include "connection/PackageCards.h"
#include "connection/QNCarrierTableCell.h"
#include "connection/QNChinaNetTableCell.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNPbuyProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/FileUtil.h"
#include "tests/e2e/ConnectionScreenFixture.h"
#include "wallet/QNPfsyncList.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::localized;

namespace {

// The application launched on a home network that reaches the internet,
// with a signed-in user who has beans; the connection screen is tab 0.
class CarrierSessions : public ConnectionScreenFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (!province.empty()) world.ipLocation().setLocation(province, city);
        launchToConnectionScreen();
        world.letThrough("HomeWiFi", true);
        ASSERT_TRUE(world.joinNetwork("HomeWiFi"));
        settle();
        user = world.makerData().addUser("13912345678", "secret-1", 20);
        auto request = std::make_shared<QNLoginProtocol>(std::string("13912345678"), std::string("secret-1"));
        QNLoginBean bean;
        bean.initWithJsonString(request->startSyncRequest(true));
        ASSERT_EQ(bean.code, 100);
    }

    // Buys a package with beans, then lets the screen's package sync fill
    // the cache.
    // Two China Mobile packages held, on CMCC behind its portal, 上线 tapped:
    // the sheet asks which card logs in. The shop sells a product once while
    // it is held: the second package is the same offer under another id.
    void askWhichOfTwoCmccCards() {
        platform::Json products = world.makerData().products();
        platform::Json twin = products[0];
        twin["pid"] = 303;
        products.push_back(twin);
        world.makerData().setProducts(products);
        buy("301");
        buy("303");
        world.letThrough("CMCC", false);
        joinFromSettings("CMCC");
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
        settle();
        ASSERT_TRUE(driver.tap("上线"));
        ASSERT_TRUE(pump([&] { return Application::shared().sheets().top() != nullptr; }));
    }

    void buy(const std::string& pid) {
        auto request = std::make_shared<QNPbuyProtocol>(pid);
        std::optional<std::string> reply = request->startSyncRequest(true);
        ASSERT_TRUE(reply && reply->find("\"code\":100") != std::string::npos) << reply.value_or("(none)");
        const size_t before = QNPfsyncList::instance()->pfsyncList().value_or(QNPfsyncList::Records{}).size();
        screen->updateData(REQUEST_TYPE_PACKAGE_SYNC);
        ASSERT_TRUE(pump([&] {
            return QNPfsyncList::instance()->pfsyncList().value_or(QNPfsyncList::Records{}).size() > before;
        }));
    }

    void becomeActiveAgain() {
        auto& app = Application::shared();
        app.enterBackground();
        app.enterForeground();
    }

    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& r : Application::shared().alerts().history()) out.push_back(r.message);
        return out;
    }
    std::map<std::string, std::string> event(const std::string& name) const {
        for (const auto& e : platform::Analytics::shared().events()) {
            if (e.name == name) return e.attributes;
        }
        return {{"(missing)", name}};
    }
    std::string expiryKey(const char* key) const { return connection::packageKey(key).value_or("(none)"); }
    std::shared_ptr<QNPfsyncBean> packageOf(const std::string& ssid) const {
        for (const auto& p : *QNPfsyncList::instance()->pfsyncList()) {
            if (p->ssid == ssid) return p;
        }
        return nullptr;
    }

    std::string province;
    std::string city;
    sim::MakerUser user;
};

class CarrierSessionsInYunnan : public CarrierSessions {
protected:
    void SetUp() override {
        province = "云南";
        city = "昆明";
        CarrierSessions::SetUp();
    }
};

}  // namespace

TEST_F(CarrierSessions, ChinaMobilePackageFromPurchaseToExpiry) {
    buy("301");
    QNPfsyncList::flushCache();
    EXPECT_TRUE(platform::readFile(QNPfsyncList::cachePath()).has_value());
    auto package = packageOf("CMCC");
    ASSERT_TRUE(package && package->holdsAccount());

    // On the hotspot: a usable package waits for the user's button.
    world.letThrough("CMCC", false);
    joinFromSettings("CMCC");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    EXPECT_TRUE(world.requests().forPath("/login").empty());

    world.requests().clear();
    ASSERT_TRUE(driver.tap("上线"));
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    auto logins = world.requests().forPath("/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(sim::findValue(logins[0].form, "USER"), package->cardBean->resource->username);
    EXPECT_TRUE(world.isLetThrough("CMCC"));
    EXPECT_EQ(expiryKey(kCmccPackageExpireTimeKey), std::to_string(package->expireTime));
    auto starts = world.requests().forPath("/ics/r2start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].param("sessionId"), std::optional<std::string>(""));
    ASSERT_TRUE(pump([&] { return !world.requests().forPath("/cs/pstart").empty(); }));
    auto pstarts = world.requests().forPath("/cs/pstart");
    ASSERT_EQ(pstarts.size(), 1u);
    EXPECT_EQ(pstarts[0].param("tradeId"), std::optional<std::string>(std::to_string(package->tradeId)));
    EXPECT_EQ(event("ios_package_login_success")["packageID"], "301");
    EXPECT_FALSE(QNSettingData::isCMCCLoginWithR2());

    // The package expires; coming back to the application logs it out in
    // the background. The stop report's reply comes after the detection has
    // found the session still open: the screen shows what the portal is
    // once the logout is done.
    connection::setPackageKey(kCmccPackageExpireTimeKey, std::to_string(connection::nowMs() - 1000));
    world.requests().clear();
    world.maker().fault("ics/r2stop", sim::Fault::delay(0.5));
    becomeActiveAgain();
    loop->advance(0.5);
    settle();
    ASSERT_TRUE(pump([&] { return !world.isLetThrough("CMCC"); }));
    settle();
    auto stops = world.requests().forPath("/ics/r2stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].param("isUserStop"), std::optional<std::string>("N"));
    EXPECT_EQ(expiryKey(kCmccPackageExpireTimeKey), "");
    EXPECT_FALSE(screen->logins().selectedCard());
    auto view = screen->mainContentView();
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_EQ(view->functionButton()->title(), "上线");
    EXPECT_FALSE(view->isClockRunning());
}

TEST_F(CarrierSessions, TwoUsableCardsAskWhichOne) {
    ASSERT_NO_FATAL_FAILURE(askWhichOfTwoCmccCards());
    auto records = *QNPfsyncList::instance()->pfsyncList();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(world.requests().forPath("/login").empty());
    EXPECT_FALSE(Hud::isVisible());
    ASSERT_TRUE(driver.tap("#2 CMCC 30天包"));
    loop->advance(0.5);
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    auto logins = world.requests().forPath("/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(sim::findValue(logins[0].form, "USER"), records[1]->cardBean->resource->username);
    EXPECT_EQ(expiryKey(kCmccPackageExpireTimeKey), std::to_string(records[1]->expireTime));
}

// The sheet's cards log in on the network it was offered on: moving to
// another one closes it, and no card of the network left is taken there.
TEST_F(CarrierSessions, TheCardQuestionOfTheNetworkLeftCloses) {
    ASSERT_NO_FATAL_FAILURE(askWhichOfTwoCmccCards());
    auto sheet = Application::shared().sheets().top();

    world.letThrough("ChinaNet", false);
    ASSERT_TRUE(world.joinNetwork("ChinaNet"));
    loop->advance(0.1);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    // Had it stayed, the user picks a China Mobile card on ChinaNet.
    if (sheet->isVisible()) sheet->press(1);
    loop->advance(1);
    settle();
    EXPECT_FALSE(screen->logins().selectedCard());
    EXPECT_EQ(expiryKey(kChinaNetPackageExpireTimeKey), "(none)");
    EXPECT_TRUE(world.requests().forPath("/login").empty());
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_TRUE(driver.canTap(screen->mainContentView()->functionButton()));
}

TEST_F(CarrierSessions, ChinaTelecomLentAccountOnlineAndOff) {
    // The China Telecom card grants an account while off the hotspot.
    auto card = screen->mainTableView()->cardCell(1);
    ASSERT_TRUE(card);
    ASSERT_TRUE(driver.selectRow(screen->mainTableView()->tableView(), 0, 1));
    ASSERT_TRUE(pump([&] { return card->requestStatus() == CARD_ACCOUNT_READY; }));
    loop->runUntilIdle();
    ASSERT_TRUE(QNSettingData::getChinaNetR2CountBean());
    screen->navigationController()->popToRootViewController(false);

    world.letThrough("ChinaNet", false);
    joinFromSettings("ChinaNet");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    EXPECT_TRUE(world.isLetThrough("ChinaNet"));
    EXPECT_TRUE(QNSettingData::isChinaNetLoginWithR2());
    ASSERT_TRUE(pump([&] { return !world.requests().forPath("/ics/r2start").empty(); }));
    settle();
    auto starts = world.requests().forPath("/ics/r2start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].param("sessionId"), std::optional<std::string>(QNSettingData::getR2SessionID()));

    world.requests().clear();
    ASSERT_TRUE(driver.tap("下线"));
    loop->advance(0.1);
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    auto stops = world.requests().forPath("/ics/r2stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].param("isUserStop"), std::optional<std::string>("Y"));
    auto logoffs = world.requests().forPath("/logout");
    ASSERT_EQ(logoffs.size(), 1u);
    EXPECT_EQ(logoffs[0].header("User-Agent"), std::optional<std::string>("CDMA+WLAN"));
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
    EXPECT_EQ(alertMessages().back(), localized("QNShutdownSuccess"));
}

TEST_F(CarrierSessions, BackgroundFetchKeepsALentSessionAndEndsAnExpiredPackage) {
    // A lent China Mobile session that runs: granted, started, reported.
    sim::R2Session session = world.r2().addSession("CMCC", std::stoll(QNSettingData::getCID()), {});
    world.r2().report(sim::R2Report{"start", "api", session.sessionId, {}}, false);
    session_keys::saveR2CountDataTypeCode(std::string("lent-account-data"), std::string("CMCC"), 100);
    session_keys::setR2LocalSaveTimeOut(60);
    session_keys::saveR2SessionID(session.sessionId);
    session_keys::saveR2Duration(std::to_string(session.duration));
    session_keys::clearStartTime();
    world.letThrough("CMCC", false);
    ASSERT_TRUE(world.joinNetwork("CMCC"));
    settle();
    loop->advance(600);
    world.maker().fault("ics/heartbeat", sim::Fault::primaryDown());

    std::vector<BackgroundFetchResult> results;
    Application::shared().performBackgroundFetch([&](BackgroundFetchResult r) { results.push_back(r); });
    ASSERT_TRUE(pump([&] { return !results.empty(); }));
    EXPECT_EQ(results.back(), BackgroundFetchResult::NoData);
    auto beats = world.requests().forPath("/ics/heartbeat");
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats.back().peer.rfind("backup", 0), 0u) << beats.back().peer;
    EXPECT_EQ(beats.back().param("sessionId"), std::optional<std::string>(session.sessionId));
    // Ten minutes into two hours: the data stays usable for ten more.
    EXPECT_EQ(QNSettingData::getR2LocalSaveTimeOut(), 20);

    // A China Telecom package session whose package has expired.
    world.maker().clearFaults();
    buy("302");
    auto package = packageOf("ChinaNet");
    ASSERT_TRUE(package);
    world.letThrough("ChinaNet", false);
    joinFromSettings("ChinaNet");
    session_keys::clearR2CountData();
    ASSERT_TRUE(driver.tap("上线"));
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    EXPECT_EQ(event("ios_package_login_success")["packageID"], "302");
    connection::setPackageKey(kChinaNetPackageExpireTimeKey, std::to_string(connection::nowMs() - 1));
    world.requests().clear();
    for (int i = 0; i < 2; ++i) {
        results.clear();
        Application::shared().performBackgroundFetch([&](BackgroundFetchResult r) { results.push_back(r); });
        ASSERT_TRUE(pump([&] { return !results.empty(); }));
    }
    // The portal logout runs off the main loop.
    ASSERT_TRUE(pump([&] { return !QNSettingData::isLogined(); }));
    settle();
    EXPECT_EQ(world.requests().forPath("/logout").size(), 1u);
    EXPECT_TRUE(world.requests().forPath("/ics/r2stop").empty());
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
    EXPECT_EQ(expiryKey(kChinaNetPackageExpireTimeKey), "");
}

TEST_F(CarrierSessionsInYunnan, ChinaTelecomPackageThroughTheFramePage) {
    ASSERT_EQ(QNSettingData::getUserProvince(), "云南");
    buy("302");
    world.letThrough("ChinaNet", false);
    joinFromSettings("ChinaNet");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    world.requests().clear();
    ASSERT_TRUE(driver.tap("上线"));
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    EXPECT_TRUE(world.isLetThrough("ChinaNet"));
    EXPECT_FALSE(world.requests().forPath("/authServlet").empty());
    ASSERT_TRUE(pump([&] { return !world.requests().forPath("/cs/pstart").empty(); }));
    auto pstarts = world.requests().forPath("/cs/pstart");
    ASSERT_EQ(pstarts.size(), 1u);
    EXPECT_EQ(pstarts[0].param("ssid"), std::optional<std::string>("ChinaNet"));
}

// The package login's post is held while the device joins the home
// network, and the portal drops it: what the engine learns afterwards on the
// home network says nothing of the hotspot's portal. No start and no
// success are reported for a login that never happened.
TEST_F(CarrierSessions, AChinaMobilePackageLoginIsJudgedOnItsOwnNetwork) {
    buy("301");
    world.letThrough("CMCC", false);
    joinFromSettings("CMCC");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    world.cmcc().generic().fault("/login", sim::Fault::noAnswer(2.5));
    ASSERT_TRUE(driver.tap("上线"));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return world.requests().forPath("/login").size() == 1;
    }));
    ASSERT_TRUE(world.joinNetwork("HomeWiFi"));
    // The login is over once its overlay has gone.
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return !Hud::isVisible();
    }));
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_TRUE(world.requests().forPath("/ics/r2start").empty());
    EXPECT_TRUE(world.requests().forPath("/cs/pstart").empty());
    EXPECT_EQ(event("ios_package_login_success")["(missing)"], "ios_package_login_success");
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_FALSE(world.isLetThrough("CMCC"));
}
