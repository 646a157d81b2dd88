/*
 * Fills the shared router with recipes for the settings group, so that a caller names a screen and
 * needs no knowledge of its class. Most entries are factories that return a new controller for the
 * router's caller to show; the guide is an opener, which presents the screen itself and reports
 * whether it could.
 */
#include "application/SettingsScreens.h"

#include "application/QNUserGuideViewController.h"
#include "screens/QNAboutViewController.h"
#include "screens/QNFeedbakViewController.h"
#include "screens/QNGameAdvViewController.h"
#include "screens/QNNetworkErrorViewController.h"
#include "screens/QNSettingHelpViewController.h"
#include "screens/QNSettingViewController.h"
#include "screens/QNSupportNetViewController.h"
#include "shell/QNScreenRouter.h"

using platform::ui::NavigationController;
using platform::ui::ViewControllerPtr;

namespace {

// Makes a factory for a screen that needs no arguments: both parameters are ignored, and each call
// builds a new default-constructed Screen.
template <class Screen>
QNScreenRouter::Factory plain() {
    return [](const platform::Json&, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
        return std::make_shared<Screen>();
    };
}

}  // namespace

void composeSettingsScreens() {
    auto& router = QNScreenRouter::shared();
    router.install(QNScreen::Settings, plain<QNSettingViewController>());
    router.install(QNScreen::Feedback, plain<QNFeedbakViewController>());
    router.install(QNScreen::ConnectionHelp, plain<QNSettingHelpViewController>());
    router.install(QNScreen::NetworkError, plain<QNNetworkErrorViewController>());
    router.install(QNScreen::About, plain<QNAboutViewController>());
    router.install(QNScreen::SupportedNetworks, plain<QNSupportNetViewController>());
    router.install(QNScreen::GameList, plain<QNGameAdvViewController>());
    // The guide is presented modally, animated, over the screen that asks.
    router.installOpener(QNScreen::UserGuide, [](const platform::Json& args, const std::shared_ptr<NavigationController>& nav) {
        // Without a navigation controller there is nothing to present from, so the opener reports
        // false before building the guide.
        if (!nav) return false;
        auto guide = QNUserGuideViewController::init();
        // Set before presenting, because the guide reads it when its pages finish. Arguments that
        // are no object, or lack the key, give false, and the guide then does not dismiss itself.
        guide->setIsEnterBySelect(args.is_object() && args.value("isEnterBySelect", false));
        nav->presentViewController(guide, true);
        return true;
    });
}
