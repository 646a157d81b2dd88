#pragma once

#include <memory>

#include "shell/QNAppDelegate.h"

// The application delegate that src/application builds: the launch, the
// splash screen and the hand-over to the root navigation controller with the
// main tab controller. It installs itself as QNAppDelegate's shared instance
// as the first step of launch; lower libraries reach it through that class.
class QNAppDelegateImpl : public QNAppDelegate {
public:
    bool didFinishLaunching(platform::ui::Application& app, const platform::Json& options) override;
    void goMainViewController(bool selectMine) override;
};

// Installs every screen the application has into QNScreenRouter::shared().
void composeScreens();

// The delegate the program and the end-to-end tests start.
std::shared_ptr<QNAppDelegateImpl> makeApplicationDelegate();
