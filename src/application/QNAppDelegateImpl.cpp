/*
 * Carries the application through launch, the move from the splash screen to the tabs, push
 * registration and quit. makeApplicationDelegate builds the delegate and then hands its session
 * owner to composeScreens, so the screen factories are in the router before didFinishLaunching
 * shows the splash screen. goMainViewController later replaces the window's root with a new
 * navigation controller that holds the tab controller. quitApplication takes it all down,
 * alternating between ending work and draining the main loop, so its steps depend on their order.
 */
#include "application/QNAppDelegateImpl.h"
#include "connection/QNGetR2ResultViewController.h"

#include <cstdio>

#include "application/AccountComposition.h"
#include "application/QNMainTabViewControllerImpl.h"
#include "application/QNSplashViewController.h"
#include "application/SettingsScreens.h"
#include "application/WalletScreens.h"
#include "application/WebScreens.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNCoreDataService.h"
#include "core/QNDetachedWork.h"
#include "core/QNSettingData.h"
#include "core/QNUploadToken.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/BurstWriter.h"
#include "platform/loop/Clock.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/ThreadPool.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "platform/ui/Window.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "shell/QNNetImageView.h"
#include "shell/QNScreenRouter.h"
#include "shell/UITextFieldLine.h"

using namespace platform::ui;

namespace {

// The shortest interval the system allows between background fetches.
constexpr double kBackgroundFetchIntervalMinimum = 0.0;

}  // namespace

bool QNAppDelegateImpl::didFinishLaunching(Application& app, const platform::Json&) {
    QNAppDelegate::install(shared_from_this());

    const auto& config = platform::AppConfig::get();
    platform::Analytics::shared().start(config.string("app.analyticsKey"), 0, "appstore");
    registerSharingClient();
    QNCommon::addLog("app start");

    // The lookup blocks until the location service answers.
    platform::Dispatch::global([] { QNCommon::initUserLocation(); });

    window_ = std::make_shared<Window>(Screen::main().bounds());
    auto background = std::make_shared<ImageView>(Screen::main().bounds());
    background->setImageNamed("headers");
    window_->addSubview(background);

    auto defaults = platform::UserDefaults::standard();
    // The key contains the build, so this block runs once for each new build and not just once per
    // installation. If getAppBuild gives "12", the flag is "firstLaunch12"; build "13" finds no
    // such flag and resets again.
    if (!defaults.boolForKey(firstLaunchKey())) {
        platform::Clock::current().sleepFor(1.0);
        QNSettingData::clearEvaluateWeight();
        QNSettingData::clearNotificationMsg();
        QNSettingData::saveConfig("0");
        defaults.set(firstLaunchKey(), platform::Json(true));
        defaults.synchronizeSoon();
        // While this flag is false, the next share result the tab controller hears records no
        // event id and just sets the flag to true; results after that can record theirs.
        QNSettingData::saveShouldShowShareView(false);
        // The store is removed before the first screen is created below, so that screen starts
        // without the objects an earlier build left.
        deleteLocalCoreDataFile();
    }

    window_->setRootViewController(getFirstViewController());

    // Requests start on the main loop; the check returns at once.
    launchShareCheck_ = QNCheckShareInfoHandler::create();
    // The queued task holds the handler weakly. launchShareCheck_ is what keeps it alive, and if
    // the handler is gone when the task runs, the check is skipped.
    platform::MainLoop::main().post([check = std::weak_ptr<QNCheckShareInfoHandler>(launchShareCheck_)] {
        if (auto c = check.lock()) c->checkShareInfoInBackground();
    });

    window_->makeKeyAndVisible();
    app.registerForRemoteNotifications(kRemoteNotificationBadge | kRemoteNotificationSound | kRemoteNotificationAlert);
    if (QNCommon::hasBackgroudFetch()) app.setMinimumBackgroundFetchInterval(kBackgroundFetchIntervalMinimum);
    return true;
}

bool QNAppDelegateImpl::openURL(Application&, const std::string& url, const std::string&) {
    return platform::ShareClient::shared().handleOpenURL(url);
}

ViewControllerPtr QNAppDelegateImpl::getFirstViewController() { return QNSplashViewController::create(); }

void QNAppDelegateImpl::goMainViewController(bool selectMine) {
    auto nav = std::make_shared<NavigationController>();
    nav->navigationBar()->setTitleTextAttributes(Color::white(), Font::named("HelveticaNeue-CondensedBold", 16));
    // create() loads the tab controller's view at once, and that load looks up the main navigation
    // controller through the delegate to style its bar. The new controller is therefore already
    // the window's root at that point.
    window_->setRootViewController(nav);
    auto tabs = QNMainTabViewControllerImpl::create();
    mainTabViewController_ = tabs;
    nav->pushViewController(tabs, false);
    // This has to follow create(), which builds the tabs and the bar button maker that
    // selectAtMyInfo uses.
    if (selectMine) tabs->selectAtMyInfo();
    window_->setRootViewController(nav);
}

// Strips the punctuation that tokenText adds, leaving bare hex digits: the bytes 01 02 03 04 ff
// become "<01020304 ff>" and are uploaded as "01020304ff".
void QNAppDelegateImpl::didRegisterForRemoteNotifications(Application&, const std::string& token) {
    std::string text;
    for (char c : tokenText(token)) {
        if (c != '<' && c != '>' && c != ' ') text += c;
    }
    QNUploadToken::UploadTokenWithToken(text);
}

std::string QNAppDelegateImpl::tokenText(const std::string& tokenBytes) {
    // The description the phone gives a token: hex digit groups of four
    // bytes, separated by spaces, in angle brackets.
    std::string out = "<";
    for (size_t i = 0; i < tokenBytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        char hex[3];
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed:
        // 0x80 would print as "ffffff80" and be cut to "ff" by the buffer, which has room for two
        // digits and the terminator.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(tokenBytes[i]));
        out += hex;
    }
    return out + ">";
}

void QNAppDelegateImpl::deleteLocalCoreDataFile() { QNCoreDataService::removeStoreFiles(); }

std::string QNAppDelegateImpl::firstLaunchKey() { return "firstLaunch" + QNCommon::getAppBuild(); }

void composeScreens(const std::shared_ptr<connection::CarrierSessionOwner>& owner) {
    UITextFieldLine::install();
    QNImageCache::installAsImageViewLoader();
    installWebScreens();
    composeAccountScreens();
    composeSettingsScreens();
    composeWalletScreens();
    auto& router = QNScreenRouter::shared();
    // The factory captures owner by value, so the router shares ownership of the session owner for
    // as long as it keeps this entry.
    router.install(QNScreen::ConnectionScreen,
                   [owner](const platform::Json&, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
                       return QNNewMainViewController::create(owner);
                   });
    router.install(QNScreen::LentAccountResult,
                   [](const platform::Json&, const std::shared_ptr<NavigationController>& nav) -> ViewControllerPtr {
                       auto result = std::make_shared<QNGetR2ResultViewController>();
                       result->setRootNav(nav);
                       return result;
                   });
}

std::shared_ptr<QNAppDelegateImpl> makeApplicationDelegate() {
    auto delegate = std::make_shared<QNAppDelegateImpl>();
    // The delegate has to exist first, because the connection screen's factory needs its session
    // owner. It becomes the shared instance only later, in didFinishLaunching.
    composeScreens(delegate->sessionOwner());
    return delegate;
}

void quitApplication() {
    // A worker left running at exit would find the objects it uses (the
    // shared cookie jar, the configuration, the log) destroyed under it.
    platform::ThreadPool::shared().shutdown();
    auto& loop = platform::MainLoop::main();
    // Tasks left by the joined workers run now, while the screens and the delegate they may refer
    // to still exist.
    loop.runUntilIdle();
    Application::resetShared();
    QNDetachedWork::dropAll();
    // Taking down the screens and dropping detached work can queue further tasks, so the loop is
    // drained a second time before the settings go.
    loop.runUntilIdle();
    platform::UserDefaults::resetStandard();
    // The writers' threads (settings, log, analytics, lists) end last, once
    // what they were asked to write is written: none may still be running
    // while the clean-up at exit frees what it uses.
    platform::BurstWriter::endThreads();
}
