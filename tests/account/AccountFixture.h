#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/QNMyInfoViewController.h"
#include "account/QNNewLoginViewController.h"
#include "core/QNLoginInstance.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Ui.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "tests/core/ServerTestEnv.h"

// The account screens in a small application of their own: a registered
// installation talking to the simulated world, a root navigation controller
// over a tab controller whose tab 1 is the Mine tab, and a driver.
class AccountTest : public ServerTest {
protected:
    struct Tabs : QNMainTabViewController {
        std::shared_ptr<QNMyInfoViewController> mine = std::make_shared<QNMyInfoViewController>();
        void viewDidLoad() override { setViewControllers({std::make_shared<platform::ui::ViewController>(), mine}); }
        void selectAtIndex(int index) override {
            if (index != 0 && index != 1) return;
            setSelectedIndex(index);
            if (index == 1) {
                mine->contentTbv()->reloadData();
                mine->updateBeans();
            }
        }
    };
    struct Delegate : QNAppDelegate {
        explicit Delegate(std::shared_ptr<platform::ui::Window> w) { window_ = std::move(w); }
        void goMainViewController(bool selectMine) override {
            auto tabs = std::make_shared<Tabs>();
            mainTabViewController_ = tabs;
            window_->setRootViewController(std::make_shared<platform::ui::NavigationController>(tabs));
            if (selectMine) tabs->selectAtMyInfo();
        }
    };

    void SetUp() override {
        ServerTest::SetUp();
        platform::ui::Application::resetShared();
        QNScreenRouter::shared().resetForTests();
        QNLoginInstance::resetForTests();
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
        delegate = std::make_shared<Delegate>(window);
        QNAppDelegate::install(delegate);
        delegate->goMainViewController(false);
        // Online over the cellular network: the public site answers.
        world.setCellular(true);
        registerInstallation();
        user = world.makerData().addUser("13800138000", "pa ss&1", 42);
        signedInSeen = platform::NotificationCenter::defaultCenter().observe(
            kLoginSuccessNotification, [this](const platform::Notification&) {
                // The screen has gone by the time the news is out.
                notifiedWithScreenOnTop.push_back(rootNav()->topViewController()->className());
            });
    }

    void TearDown() override {
        // Requests still on their way (the share check after a sign-in)
        // fail at once when their peers are gone; let them report.
        world.stop();
        pump([] { return false; }, 0.2);
        signedInSeen.reset();
        platform::ui::Application::resetShared();
        QNScreenRouter::shared().resetForTests();
        QNAppDelegate::resetForTests();
        QNLoginInstance::resetForTests();
        ServerTest::TearDown();
    }

    std::shared_ptr<platform::ui::NavigationController> rootNav() const { return delegate->getMainViewController(); }
    std::shared_ptr<Tabs> tabs() const { return std::static_pointer_cast<Tabs>(delegate->getMainTabViewController()); }
    std::shared_ptr<QNMyInfoViewController> mine() const { return tabs()->mine; }

    // Types into a field of the sign-in band, as the keyboard does.
    void typeSignIn(const std::string& phone, const std::string& password) {
        if (!phone.empty()) {
            ASSERT_TRUE(driver.type("usernameField", phone));
        }
        if (!password.empty()) {
            ASSERT_TRUE(driver.type("passwordField", password));
        }
    }
    // Taps "登录" and waits until the screen has handled the reply.
    void signInAndWait() {
        size_t before = seen("/auth/login");
        ASSERT_TRUE(driver.tap("signInButton"));
        ASSERT_TRUE(pump([&] { return seen("/auth/login") > before && !platform::ui::Hud::isVisible(); }));
        platform::MainLoop::main().runUntilIdle();
    }
    std::vector<platform::ui::AlertStack::Record> alerts() const { return platform::ui::Application::shared().alerts().history(); }

    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<Delegate> delegate;
    platform::ui::Driver driver;
    sim::MakerUser user;
    platform::ObserverToken signedInSeen;
    std::vector<std::string> notifiedWithScreenOnTop;
};
