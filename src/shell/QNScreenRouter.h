#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/text/Json.h"
#include "platform/ui/ViewController.h"

// Every screen that a library opens although the screen is built in a
// library above it. The comment names the class that opens and the
// arguments it reads.
enum class QNScreen {
    SignIn,             // QNNewLoginViewController; rootNav is the navigation controller it is pushed on
    SignUp,             // QNSignUpOneViewController
    PasswordRecovery,   // QNSendMessageViewController; {"userTelNo": text} presets the number
    Agreement,          // QNRegAgreementViewController
    Coupon,             // QNCouponViewController; {"shouldAlertCouponNumChange": bool}
    Package,            // QNThinkBeansViewController; {"page": 0, 1 or 2}
    ExchangedPackages,  // QNExchangedViewController
    BeanPurchase,       // QNBuyViewController
    BeanRecords,        // QNBeanRecordTableViewController
    ActivityList,       // QNActivityViewController
    ActivityDetail,     // QNActivityDetailViewController; {"activity": object as the activity list sends it}
    Messages,           // QNMsgViewController
    ConnectionHelp,     // QNSettingHelpViewController (also the first-grant help, flag "FirstLaunchForHelppingVC")
    NetworkError,       // QNNetworkErrorViewController
    Settings,           // QNSettingViewController
    Feedback,           // QNHelpViewController / QNFeedbakViewController
    About,              // QNAboutViewController
    SupportedNetworks,  // QNSupportNetViewController
    UserGuide,          // QNUserGuideViewController, presented modally
    WebPage,            // QNWebViewController; {"type": int, "url": text}
    Forum,              // QNTieBaViewController
    GameList,           // QNGameAdvViewController
    ShareSheet,         // QNSocialShareView on the key window
    QRScan,             // the tab bar's code reader for coupon codes, presented modally over the tab controller
    LentAccountResult,  // QNGetR2ResultViewController; rootNav as for SignIn
    MineTab,            // QNMyInfoViewController (tab 1 of the tab controller)
    ConnectionScreen,   // QNNewMainViewController (tab 0 of the tab controller)
};

// Opens screens by name for the libraries below the one that builds them.
// src/application installs every screen that exists when it composes the
// application; a screen not installed is refused with a line in the
// diagnostic log, so that nothing stands in for a screen that is not built.
// Installing and opening belong to the main thread; the table itself is
// guarded so that a test may install from its own thread.
class QNScreenRouter {
public:
    // Makes the screen; nav is the navigation controller it will be pushed
    // on (the root navigation controller unless the caller gave another).
    using Factory = std::function<platform::ui::ViewControllerPtr(
        const platform::Json& args, const std::shared_ptr<platform::ui::NavigationController>& nav)>;
    // Shows the screen in its own way (modally, on the key window);
    // true when it was shown.
    using Opener = std::function<bool(const platform::Json& args,
                                      const std::shared_ptr<platform::ui::NavigationController>& nav)>;

    static QNScreenRouter& shared();

    // Screens that are pushed, unanimated, on the navigation controller.
    void install(QNScreen screen, Factory factory);
    // Screens that are shown another way.
    void installOpener(QNScreen screen, Opener opener);
    void uninstall(QNScreen screen);
    bool isInstalled(QNScreen screen) const;
    void resetForTests();

    // Opens the screen; fromNav null means the root navigation controller
    // (QNAppDelegate getMainViewController). False, with a log line, when
    // the screen is not installed, when there is no navigation controller
    // to push on, or when the factory made nothing.
    bool open(QNScreen screen, const platform::Json& args = platform::Json::object(),
              std::shared_ptr<platform::ui::NavigationController> fromNav = nullptr);
    // Makes the screen without showing it (for callers that only use the
    // object, or that place it themselves); null when not installed.
    platform::ui::ViewControllerPtr make(QNScreen screen, const platform::Json& args = platform::Json::object(),
                                         std::shared_ptr<platform::ui::NavigationController> fromNav = nullptr);

    static const char* name(QNScreen screen);

private:
    struct Entry {
        Factory factory;
        Opener opener;
    };
    static std::shared_ptr<platform::ui::NavigationController> navOrRoot(
        std::shared_ptr<platform::ui::NavigationController> nav);

    mutable std::mutex mu_;
    std::map<QNScreen, Entry> entries_;
};
