#pragma once

#include <memory>

#include "core/QNInitClientInfo.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/ViewController.h"

// The window's first root screen: it starts the client's registration and
// at once hands the window to the root navigation controller. When it goes
// and the registration has left the client with an unusable id, it tells
// the user.
class QNSplashViewController : public platform::ui::ViewController {
public:
    static std::shared_ptr<QNSplashViewController> create();
    std::string className() const override { return "QNSplashViewController"; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    // The did-become-active handler (named so).
    void applicationWillResignActive();

    std::shared_ptr<QNInitClientInfo> initClientInfo() const { return initClientInfo_; }

private:
    std::shared_ptr<QNInitClientInfo> initClientInfo_;
    platform::ObserverToken becomeActive_;
};
