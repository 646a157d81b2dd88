#pragma once

#include <functional>
#include <memory>
#include <string>

#include "connection/CarrierSessionOwner.h"
#include "shell/QNAppDelegate.h"

class QNCheckShareInfoHandler;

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
    // Background fetch: the heartbeat of a lent session (off the main loop,
    // it waits for the server), then the package-expiry check on the main
    // loop, then the completion with "no new data".
    void performFetch(platform::ui::Application& app,
                      std::function<void(platform::ui::BackgroundFetchResult)> completion) override;
    // Keeps a running lent session's account data usable and its duration
    // current; sends nothing unless a heartbeat is due. Blocks for the
    // server's answer.
    void startHearbeatProtocol();
    // Logs the carrier session out in the background once the package in
    // use has expired, once per expiry. Main thread.
    void checkThinkPackageExpireTime();
    // The owner of the carrier session, one per process: built here and
    // handed to the connection screen, the background fetch, the timers and
    // a restart.
    const std::shared_ptr<connection::CarrierSessionOwner>& sessionOwner() const { return sessionOwner_; }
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

private:
    // The launch's share check, kept until its reply (or the quit).
    std::shared_ptr<QNCheckShareInfoHandler> launchShareCheck_;
    std::shared_ptr<connection::CarrierSessionOwner> sessionOwner_ = std::make_shared<connection::CarrierSessionOwner>();
};

// Installs every screen the application has into QNScreenRouter::shared(),
// and the picture cache as the loader of web pictures. The connection
// screen shows the session of owner.
void composeScreens(const std::shared_ptr<connection::CarrierSessionOwner>& owner);

// The delegate the program and the end-to-end tests start (after composeScreens).
std::shared_ptr<QNAppDelegateImpl> makeApplicationDelegate();

// Ends the application once its main loop has stopped, in an order that
// leaves no work running on what is gone: no background work is taken any
// more, the exchanges under way are aborted and the workers joined; then
// what they handed back to the main loop runs, the screens and the delegate
// go, the settings are written, and the writers' threads end. The program
// calls it on quit, before anything static is destroyed; nothing of the
// application runs afterwards, and no thread of it is left.
void quitApplication();
