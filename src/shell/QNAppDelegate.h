#pragma once

#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

class QNMainTabViewController;

// The application delegate as every screen reaches it:
// QNAppDelegate::getMainAppDelegate()->getMainViewController().
//
// The screens that call it sit in libraries below the one that builds the
// application (src/application), so the class is split in two along that
// line. This header, in shell, holds what callers read: the window, the root
// navigation controller, the tab controller and the hand-over to them. The
// launch, the splash screen and the tab controller's contents live in
// src/application, whose delegate derives from this class and installs
// itself as the shared instance at launch. A test installs a small subclass
// of its own in the same way.
class QNAppDelegate : public platform::ui::ApplicationDelegate, public std::enable_shared_from_this<QNAppDelegate> {
public:
    // The shared instance; null before one was installed.
    static std::shared_ptr<QNAppDelegate> getMainAppDelegate();
    // Makes d the shared instance (the first step of launch). The reference
    // is kept until the next install or reset.
    static void install(std::shared_ptr<QNAppDelegate> d);
    static void resetForTests();

    // The window's root screen as a navigation controller: the root
    // navigation controller once goMainViewController ran, null while the
    // splash screen is the root.
    std::shared_ptr<platform::ui::NavigationController> getMainViewController() const;
    // The window's root screen, whatever it is.
    platform::ui::ViewControllerPtr rootViewController() const;
    // The tab controller made by the last goMainViewController; null before.
    std::shared_ptr<QNMainTabViewController> getMainTabViewController() const { return mainTabViewController_; }

    // Replaces the window's root by a new root navigation controller holding
    // a new tab controller; selectMine also selects the Mine tab.
    virtual void goMainViewController(bool selectMine) = 0;

    std::shared_ptr<platform::ui::Window> window() const { return window_; }

protected:
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<QNMainTabViewController> mainTabViewController_;
};

// What the tab controller asks of its Mine tab (tab 1) when that tab is
// selected; the Mine tab's screen implements it.
class QNMyInfoTab {
public:
    virtual ~QNMyInfoTab() = default;
    // Reloads the tab's table (contentTbv).
    virtual void reloadContent() = 0;
    // Refreshes the bean balance from the server.
    virtual void updateBeans() = 0;
};

// The main tab controller as lower libraries see it: tab 0 the connection
// screen, tab 1 the Mine tab. src/application builds the real one.
class QNMainTabViewController : public platform::ui::TabBarController {
public:
    std::string className() const override { return "QNMainTabViewController"; }

    // The selected tab: 0 the connection screen, 1 the Mine tab.
    int getCurSelectIndex() const { return selectedIndex(); }
    // Selects tab 1 and nothing else.
    virtual void selectAtMyInfo() { setSelectedIndex(1); }
    // 0 or 1 selects that tab with its title (1 also refreshes the Mine tab);
    // any other value does nothing.
    virtual void selectAtIndex(int index) = 0;
    // Refreshes the purchase-features flag from the server.
    virtual void updateConfig() {}
};
