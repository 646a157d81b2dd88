#pragma once

#include "tests/core/ProcessState.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection/CarrierSessionOwner.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/net/CookieJar.h"
#include "platform/services/Analytics.h"
#include "platform/store/FileUtil.h"
#include "platform/ui/Ui.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "sim/CryptoVectors.h"
#include "sim/PackageVectors.h"
#include "sim/World.h"
#include "tests/core/SessionKeys.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/ProcessState.h"
#include "tests/core/LogFile.h"

// The application's frame around the connection screen: a root navigation
// controller holding a two-tab controller whose tab 0 is the screen.
struct ConnectionTabs : QNMainTabViewController {
    void selectAtIndex(int i) override {
        if (i == 0 || i == 1) setSelectedIndex(i);
    }
};

struct ConnectionDelegate : QNAppDelegate {
    ConnectionDelegate(std::shared_ptr<platform::ui::Window> w, std::shared_ptr<platform::ui::ViewController> first) {
        window_ = std::move(w);
        first_ = std::move(first);
    }
    void goMainViewController(bool selectMine) override {
        auto tabs = std::make_shared<ConnectionTabs>();
        tabs->setViewControllers({first_, std::make_shared<platform::ui::ViewController>()});
        mainTabViewController_ = tabs;
        window_->setRootViewController(std::make_shared<platform::ui::NavigationController>(tabs));
        if (selectMine) tabs->selectAtMyInfo();
    }
    std::shared_ptr<platform::ui::ViewController> first_;
};

// A fresh installation with a main loop on its manual clock, bound to the
// test's thread, and a fresh application object.
class ConnectionUiTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        loop = std::make_shared<platform::MainLoop>(clock_);
        platform::MainLoop::setMain(loop);
        loop->bindToCurrentThread();
        platform::ui::Application::resetShared();
        platform::Analytics::shared().clearForTests();
    }

    void TearDown() override {
        platform::ui::Application::resetShared();
        loop->runUntilIdle();
        platform::MainLoop::setMain(nullptr);
        CoreTest::TearDown();
    }

    std::shared_ptr<platform::MainLoop> loop;
};

// The connection screen in a running world, the device on no network, the
// installation registered as client 1234 and nobody signed in. Screens the
// router opens are recorded by name.
class ConnectionTest : public ConnectionUiTest {
protected:
    void SetUp() override {
        ConnectionUiTest::SetUp();
        QNAppDelegate::resetForTests();
        QNScreenRouter::shared().resetForTests();
        resetProcessState();
        std::string error;
        ASSERT_TRUE(world.start(&error)) << error;
        ASSERT_TRUE(world.install(&error)) << error;
        QNSettingData::setCID("1234");
        QNSettingData::saveNotifyFreeDurationToday();
        for (QNScreen s : {QNScreen::SignIn, QNScreen::Coupon, QNScreen::Package, QNScreen::BeanPurchase,
                           QNScreen::ActivityList, QNScreen::WebPage, QNScreen::NetworkError, QNScreen::ConnectionHelp}) {
            QNScreenRouter::shared().install(s, [this, s](const platform::Json& args, const auto&) {
                opened.push_back(std::string(QNScreenRouter::name(s)) + (args.empty() ? "" : " " + platform::dumpJson(args)));
                return std::make_shared<platform::ui::ViewController>();
            });
        }
    }

    void TearDown() override {
        settle();
        screen.reset();
        platform::ui::Application::resetShared();
        QNAppDelegate::resetForTests();
        QNScreenRouter::shared().resetForTests();
        loop->runUntilIdle();
        world.stop();
        ConnectionUiTest::TearDown();
    }

    // The installation's keys, made once per process (a key takes a while);
    // useInstallKeys makes them this installation's.
    static const sim::InstallKeyPair& installKeys() {
        static const std::optional<sim::InstallKeyPair> keys = sim::generateInstallKey(1024);
        return *keys;
    }
    static void useInstallKeys() { QNSettingData::setPrivateKey(installKeys().privateKeyPem); }

    // A lent account as the grant stores it for the installation's keys, of
    // a session the server granted (so that its reports are answered).
    void saveLentAccount(const std::string& carrier, const sim::CarrierAccount& account) {
        std::optional<std::string> data =
            sim::lentAccountData(account, QNSettingData::getCID(), QNCommon::getAppBuild(), installKeys().publicKeyPem);
        ASSERT_TRUE(data);
        session_keys::saveR2CountDataTypeCode(data, carrier, 100);
        session_keys::saveR2SessionID(world.r2().addSession(carrier, 1234, {}).sessionId);
    }

    // The screen as tab 0 of the application's tab controller, on a
    // visible key window.
    void showScreen() {
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
        screen = QNNewMainViewController::create(owner);
        delegate = std::make_shared<ConnectionDelegate>(window, screen);
        QNAppDelegate::install(delegate);
        delegate->goMainViewController(false);
        screen->view();
        loop->runUntilIdle();
    }

    // The application becomes active, as after the user came back to it.
    void becomeActive() {
        platform::NotificationCenter::defaultCenter().post(platform::ui::kApplicationDidBecomeActiveNotification);
    }

    void signIn(const std::string& uid = "77", const std::string& token = "tok-77") {
        QNSettingData::saveUserID(uid);
        QNSettingData::saveUserToken(token);
        world.quorel().addAccount("1234-" + uid, token);
    }

    // Runs the loop until pred holds (30 s of real time at most: only a
    // failing test waits that long).
    bool pump(const std::function<bool()>& pred, double seconds = 30) { return loop->runUntil(pred, seconds); }

    // Lets every detection thread and probe end and runs what they posted.
    void settle() {
        if (!screen) return;
        pump([&] { return screen->pendingChecks() == 0 && !screen->isGettingStattus(); });
        loop->runUntilIdle();
    }

    // The device joins ssid (no leaving for the settings: the reachability
    // change alone), and every check it starts ends.
    void join(const std::string& ssid) {
        ASSERT_TRUE(world.joinNetwork(ssid));
        loop->runUntilIdle();
        settle();
    }

    int32_t shownStatus() const { return screen->mainContentView()->status(); }
    std::string title() const { return screen->mainContentView()->titleLabel()->text(); }
    std::shared_ptr<platform::ui::Button> button() const { return screen->mainContentView()->functionButton(); }

    size_t probes() const { return world.requests().forPath("/favicon.ico").size(); }

    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& r : platform::ui::Application::shared().alerts().history()) out.push_back(r.message);
        return out;
    }
    std::vector<std::string> hudTexts(const std::string& action) const {
        std::vector<std::string> out;
        for (const auto& e : platform::ui::Hud::history()) {
            if (e.action == action) out.push_back(e.text);
        }
        return out;
    }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& e : platform::Analytics::shared().events()) out.push_back(e.name);
        return out;
    }
    static std::string text(const char* key) { return platform::Localizer::shared().text(key); }
    static std::string logText() { return writtenLog(); }

    mutable sim::World world;
    std::shared_ptr<platform::ui::Window> window;
    // The application's owner of the carrier session: each test's is new.
    std::shared_ptr<connection::CarrierSessionOwner> owner = std::make_shared<connection::CarrierSessionOwner>();
    std::shared_ptr<QNNewMainViewController> screen;
    std::shared_ptr<ConnectionDelegate> delegate;
    std::vector<std::string> opened;
};
