#pragma once

#include <memory>
#include <string>

#include "shell/QNAppDelegate.h"

// The application delegate: the launch, the hand-over from the splash screen
// to the root navigation controller with the main tab controller, the push
// token and the once-per-build resets. It installs itself as QNAppDelegate's
// shared instance as the first step of launch; lower libraries reach it
// through that class.
class QNAppDelegateImpl : public QNAppDelegate {
public:
    bool didFinishLaunching(platform::ui::Application& app, const platform::Json& options) override;
    void goMainViewController(bool selectMine) override;
    void didRegisterForRemoteNotifications(platform::ui::Application& app, const std::string& token) override;
    // URLs handed back by the WeChat and QQ applications go to the sharing client.
    bool openURL(platform::ui::Application& app, const std::string& url, const std::string& sourceApplication) override;

    // A new splash screen.
    platform::ui::ViewControllerPtr getFirstViewController();
    // Removes the local object store ("Documents/Tolvane.sqlite" with its
    // journal files); a missing file is no error.
    static void deleteLocalCoreDataFile();
    // The raw user-defaults key of this build's first-launch flag.
    static std::string firstLaunchKey();
    // The token bytes as the hexadecimal text the server takes.
    static std::string tokenText(const std::string& tokenBytes);
};

// Installs every screen the application has into QNScreenRouter::shared(),
// and the picture cache as the loader of web pictures.
void composeScreens();

// The delegate the program and the end-to-end tests start (after composeScreens).
std::shared_ptr<QNAppDelegateImpl> makeApplicationDelegate();
