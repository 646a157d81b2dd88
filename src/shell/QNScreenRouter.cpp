/*
 * Keeps a table from screen to the function that makes or shows it, and opens screens through it.
 * Both open and make copy what they need under the mutex and call it after the lock is released. A
 * factory's screen is pushed by the router, while an opener does the showing itself. Refusals are
 * logged and returned as false or null.
 */
#include "shell/QNScreenRouter.h"

#include "core/QNCommon.h"
#include "shell/QNAppDelegate.h"

using platform::ui::NavigationController;
using platform::ui::ViewControllerPtr;

QNScreenRouter& QNScreenRouter::shared() {
    static QNScreenRouter router;
    return router;
}

void QNScreenRouter::install(QNScreen screen, Factory factory) {
    std::lock_guard<std::mutex> lock(mu_);
    // Replaces whatever was installed for the screen, an opener included, so an entry holds a
    // factory or an opener but not both.
    entries_[screen] = Entry{std::move(factory), {}};
}

void QNScreenRouter::installOpener(QNScreen screen, Opener opener) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_[screen] = Entry{{}, std::move(opener)};
}

void QNScreenRouter::uninstall(QNScreen screen) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.erase(screen);
}

bool QNScreenRouter::isInstalled(QNScreen screen) const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_.count(screen) != 0;
}

void QNScreenRouter::resetForTests() {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.clear();
}

// The fallback can be null too, when there is no application delegate or it has no main
// controller.
std::shared_ptr<NavigationController> QNScreenRouter::navOrRoot(std::shared_ptr<NavigationController> nav) {
    if (nav) return nav;
    auto d = QNAppDelegate::getMainAppDelegate();
    return d ? d->getMainViewController() : nullptr;
}

ViewControllerPtr QNScreenRouter::make(QNScreen screen, const platform::Json& args,
                                       std::shared_ptr<NavigationController> fromNav) {
    // Copied out so that the factory runs without the lock: it may then use the router itself,
    // whereas locking the non-recursive mutex twice on one thread is not allowed. The copy also
    // survives an uninstall made meanwhile.
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(screen);
        if (it != entries_.end()) factory = it->second.factory;
    }
    // A screen installed with an opener also ends here, since it has no object to hand out.
    if (!factory) {
        QNCommon::addLog(std::string("[QNScreenRouter] screen not available: ") + name(screen));
        return nullptr;
    }
    // Unlike open, this does not insist on a navigation controller, so the factory may be handed
    // null.
    return factory(args, navOrRoot(std::move(fromNav)));
}

bool QNScreenRouter::open(QNScreen screen, const platform::Json& args, std::shared_ptr<NavigationController> fromNav) {
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(screen);
        if (it != entries_.end()) entry = it->second;
    }
    // Covers both a screen that is not in the table and one installed with an empty function.
    if (!entry.factory && !entry.opener) {
        QNCommon::addLog(std::string("[QNScreenRouter] screen not available: ") + name(screen));
        return false;
    }
    auto nav = navOrRoot(std::move(fromNav));
    // Comes before the null check because an opener may not need a navigation controller, for
    // instance when it shows on the key window; it can therefore receive null.
    if (entry.opener) return entry.opener(args, nav);
    if (!nav) {
        QNCommon::addLog(std::string("[QNScreenRouter] no navigation controller for ") + name(screen));
        return false;
    }
    auto vc = entry.factory(args, nav);
    // A factory may decline by returning null, and nothing is pushed then.
    if (!vc) {
        QNCommon::addLog(std::string("[QNScreenRouter] screen not made: ") + name(screen));
        return false;
    }
    nav->pushViewController(vc, false);
    return true;
}

const char* QNScreenRouter::name(QNScreen screen) {
    // Without a default label, compilers that check enum switches can point out a screen added
    // without its name.
    switch (screen) {
        case QNScreen::SignIn: return "SignIn";
        case QNScreen::SignUp: return "SignUp";
        case QNScreen::PasswordRecovery: return "PasswordRecovery";
        case QNScreen::Agreement: return "Agreement";
        case QNScreen::Coupon: return "Coupon";
        case QNScreen::Package: return "Package";
        case QNScreen::ExchangedPackages: return "ExchangedPackages";
        case QNScreen::BeanPurchase: return "BeanPurchase";
        case QNScreen::BeanRecords: return "BeanRecords";
        case QNScreen::ActivityList: return "ActivityList";
        case QNScreen::ActivityDetail: return "ActivityDetail";
        case QNScreen::Messages: return "Messages";
        case QNScreen::ConnectionHelp: return "ConnectionHelp";
        case QNScreen::NetworkError: return "NetworkError";
        case QNScreen::Settings: return "Settings";
        case QNScreen::Feedback: return "Feedback";
        case QNScreen::About: return "About";
        case QNScreen::SupportedNetworks: return "SupportedNetworks";
        case QNScreen::UserGuide: return "UserGuide";
        case QNScreen::WebPage: return "WebPage";
        case QNScreen::Forum: return "Forum";
        case QNScreen::GameList: return "GameList";
        case QNScreen::ShareSheet: return "ShareSheet";
        case QNScreen::QRScan: return "QRScan";
        case QNScreen::LentAccountResult: return "LentAccountResult";
        case QNScreen::MineTab: return "MineTab";
        case QNScreen::ConnectionScreen: return "ConnectionScreen";
    }
    // Reached only by a value that is not one of the enumerators.
    return "?";
}
