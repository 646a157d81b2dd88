#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "tests/connection/ConnectionFixture.h"

using namespace platform::ui;

namespace {

class CarrierDispatch : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        showScreen();
    }

    static std::shared_ptr<QNCountBean> account() {
        auto bean = std::make_shared<QNCountBean>();
        bean->username = "13800138000";
        bean->password = "cm#Pass%1";
        return bean;
    }
};

}  // namespace

TEST_F(CarrierDispatch, NoAccountAtHand) {
    struct Case {
        std::string ssid;
        std::string alert;
    };
    // China Telecom wants a signed-in user; China Mobile a package or a lent
    // account. Neither starts a probe, and the overlay goes.
    for (const Case& c : std::vector<Case>{{"ChinaNet", "QNMustLogged"}, {"CMCC", "QNWattingFor"}}) {
        SCOPED_TRACE(c.ssid);
        join(c.ssid);
        platform::ui::Application::shared().alerts().clearHistory();
        const size_t before = probes();
        screen->logins().loginWifi();
        loop->runUntilIdle();
        settle();
        EXPECT_EQ(alertMessages(), std::vector<std::string>{text(c.alert.c_str())});
        EXPECT_EQ(probes(), before);
        EXPECT_FALSE(Hud::isVisible());
        while (Application::shared().alerts().top()) Application::shared().alerts().top()->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(CarrierDispatch, ProbeErrorsOfTheLentLogin) {
    struct Case {
        std::string ssid;
        std::string probe;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"CMCC", "1", STATUS_CMCC_ERROR},
        {"CMCC-WEB", "2", STATUS_CMCC_ERROR},
        // The device moved to another network meanwhile.
        {"HomeWiFi", "1", STATUS_NO_WIFI},
        // A portal that gave no login address fails the China Mobile
        // network whatever the name.
        {"HomeWiFi", "3", STATUS_CMCC_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid + " " + c.probe);
        join(c.ssid);
        platform::ui::Application::shared().alerts().clearHistory();
        Hud::show(text("QNGetOnline"), HudMask::Clear);
        screen->logins().lentLoginAfterProbe(*connection::carrierFor(QN_NET_KIND_CMCC), c.probe, account());
        EXPECT_EQ(screen->curStatus(), c.status);
        EXPECT_FALSE(Hud::isVisible());
        EXPECT_EQ(alertMessages(), std::vector<std::string>{text("QNGetOnlineNetError")});
        while (Application::shared().alerts().top()) Application::shared().alerts().top()->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(CarrierDispatch, JiangxiPortalLogsInWithItsOwnEngine) {
    auto& jx = world.cmcc().jiangxi();
    world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4", jx.loginUrl(), false});
    // The lent login posts the account the grant saved.
    useInstallKeys();
    saveLentAccount("CMCC", {*account()->username, *account()->password});
    join("CMCC");
    screen->logins().lentLoginAfterProbe(*connection::carrierFor(QN_NET_KIND_CMCC), jx.loginUrl(), account());
    settle();
    EXPECT_TRUE(world.isLetThrough("CMCC"));
    EXPECT_TRUE(QNSettingData::isLogined());
    EXPECT_TRUE(world.requests().forPath("/login").empty());
    // The record of the next grant comes from the Jiangxi engine.
    auto result = QNSettingData::getR2LoginResult();
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["wlanHost"], jx.address());
}
