#pragma once

#include <memory>
#include <optional>
#include <string>

#include "connection/QNCMCCTableCell.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNSettingData.h"
#include "tests/e2e/AppFixture.h"

// The launched application with its connection screen (tab 0) at hand, for
// the roads that log in and out of carrier hotspots.
class ConnectionScreenFixture : public AppFixture {
protected:
    // Launches, waits for the start-up tasks and takes the screen of tab 0.
    void launchToConnectionScreen() {
        launch();
        waitForLaunch();
        ASSERT_TRUE(pump([] { return QNManager::sharedInstance()->nDealTaskCount() >= 2; }));
        screen = std::dynamic_pointer_cast<QNNewMainViewController>(tabs_()->viewControllers().at(0));
        ASSERT_TRUE(screen);
    }

    void TearDown() override {
        settle();
        screen.reset();
        AppFixture::TearDown();
    }

    // Signs a new user of the world in, as the sign-in screen does:
    // "auth/login", whose reply stores the user id and the token.
    void signIn() {
        user = world.makerData().addUser("13912345678", "secret-1");
        auto request = std::make_shared<QNLoginProtocol>(std::string("13912345678"), std::string("secret-1"));
        std::optional<std::string> reply = request->startSyncRequest(true);
        ASSERT_TRUE(reply);
        QNLoginBean bean;
        bean.initWithJsonString(reply);
        ASSERT_EQ(bean.code, 100);
        ASSERT_EQ(QNSettingData::getUserID(), std::to_string(user.uid));
    }

    // Until the screen's detections and probes have all handed over.
    void settle() {
        if (!screen) return;
        pump([&] { return screen->pendingChecks() == 0 && !screen->isGettingStattus(); });
        loop->runUntilIdle();
    }

    // On a home network that reaches the internet: the screen shows the
    // off-hotspot table with the carrier cards.
    void onHomeNetwork() {
        world.letThrough("HomeWiFi", true);
        ASSERT_TRUE(world.joinNetwork("HomeWiFi"));
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_INTERNET_DIRECT && !screen->isGettingStattus(); }));
        settle();
    }

    // The account a carrier card lends (row 0 China Mobile, 1 China
    // Telecom), taken as the user takes it, back on the connection screen.
    void lendByCard(int row) {
        auto table = screen->mainTableView();
        ASSERT_TRUE(driver.selectRow(table->tableView(), 0, row));
        ASSERT_TRUE(pump([&] { return table->cardCell(row)->requestStatus() == CARD_ACCOUNT_READY; }));
        loop->runUntilIdle();
        screen->navigationController()->popToRootViewController(false);
    }
    void lendCmccAccount() {
        ASSERT_NO_FATAL_FAILURE(lendByCard(0));
        ASSERT_TRUE(QNSettingData::getCMCCR2CountBean());
    }
    // China Telecom lends to signed-in users only.
    void lendChinaNetAccount() {
        ASSERT_NO_FATAL_FAILURE(lendByCard(1));
        ASSERT_TRUE(QNSettingData::getChinaNetR2CountBean());
    }

    // As on the phone: out to the system's settings, join there, back; the
    // work the return starts is left running.
    void returnFromJoining(const std::string& ssid) {
        auto& app = platform::ui::Application::shared();
        app.enterBackground();
        ASSERT_TRUE(world.joinNetwork(ssid));
        app.enterForeground();
    }
    // The same, once what the return started is done.
    void joinFromSettings(const std::string& ssid) {
        ASSERT_NO_FATAL_FAILURE(returnFromJoining(ssid));
        settle();
    }

    std::shared_ptr<QNNewMainViewController> screen;
    sim::MakerUser user;
};
