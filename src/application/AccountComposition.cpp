/*
 * Connects the account screens and the share sheet to the screen router, so that callers open them
 * by QNScreen value without knowing their classes. Screens are installed as factories that build a
 * new controller on each call, while the share sheet is an opener that adds a view to the key
 * window. A target chosen on the sheet goes through ShareSheetOpener to the share handler, and the
 * result code returns to the tab controller if it still exists. Registration of the sharing client
 * is a separate call.
 */
#include "application/AccountComposition.h"

#include <memory>

#include "account/QNMyInfoViewController.h"
#include "account/QNNewLoginViewController.h"
#include "account/QNRegAgreementViewController.h"
#include "account/QNSendMessageViewController.h"
#include "account/QNSignUpOneViewController.h"
#include "application/QNMainTabViewControllerImpl.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "screens/QNSocialShareHandler.h"
#include "screens/QNSocialShareView.h"
#include "shell/QNScreenRouter.h"

using namespace platform::ui;
using platform::Json;

namespace {

// A missing key and a value of another type both give an empty string, so callers need no checks
// of their own.
std::string textOf(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The share sheet's delegate on behalf of the tab controller: it shares the
// chosen target and hands the client's answer to the tab controller, which
// reports a completed share.
class ShareSheetOpener : public QNShareToPlatformDelegate {
public:
    QNShareContent content;
    // Weak because the opener sits in a static variable and would otherwise keep the tab
    // controller alive after its owners let it go.
    std::weak_ptr<QNMainTabViewControllerImpl> tabs;

    void shareToPlatform(int target) override {
        // The callback captures this copy and not the opener itself, which a later opening may
        // have replaced and destroyed by the time the answer arrives.
        std::weak_ptr<QNMainTabViewControllerImpl> owner = tabs;
        QNSocialShareHandler::shareToPlatform(target, content, [owner](int code, const std::string&) {
            if (auto t = owner.lock()) t->shareFinished(code);
        });
    }
};

// The delegate of the sheet on screen (the sheet holds it weakly); each
// opening replaces it.
std::shared_ptr<ShareSheetOpener>& currentOpener() {
    // Holds the last opener until the next opening, even after its sheet has gone.
    static std::shared_ptr<ShareSheetOpener> opener;
    return opener;
}

bool openShareSheet(const Json& args) {
    // Share details passed by the caller win; when they are absent or not an object, the saved
    // ones are used.
    Json info = args.contains("shareInfo") && args["shareInfo"].is_object() ? args["shareInfo"] : QNSettingData::getShareInfo();
    auto window = Application::shared().keyWindow();
    auto opener = std::make_shared<ShareSheetOpener>();
    opener->content = QNSocialShareHandler::prepareShareContent(info);
    // Has to follow prepareShareContent(), whose result replaces the whole content and would wipe
    // out this text.
    if (args.contains("sinaShareContent") && args["sinaShareContent"].is_string())
        opener->content.sinaShareContent = args["sinaShareContent"].get<std::string>();
    // If there is no application delegate or its tab controller is of another class, tabs stays
    // empty: sharing still works, but the result code is dropped.
    if (auto d = QNAppDelegate::getMainAppDelegate())
        opener->tabs = std::dynamic_pointer_cast<QNMainTabViewControllerImpl>(d->getMainTabViewController());
    // This is the strong reference that outlasts the function; with the local one alone, the
    // sheet's weak delegate would be empty as soon as this returns.
    currentOpener() = opener;

    auto sheet = QNSocialShareView::initWithFrame({0, 0, Screen::main().applicationFrame().width, window->frame().height});
    sheet->addActivityInfoTitle(textOf(info, "activityImg"), textOf(info, "activityTitle"));
    sheet->setShareDelegate(opener);
    window->addSubview(sheet);
    return true;
}

}  // namespace

void composeAccountScreens() {
    auto& router = QNScreenRouter::shared();
    // The only factory here that uses the navigation controller it is given: the sign-in screen
    // receives it as its root.
    router.install(QNScreen::SignIn, [](const Json&, const std::shared_ptr<NavigationController>& nav) {
        auto vc = std::make_shared<QNNewLoginViewController>();
        vc->setRootNav(nav);
        return vc;
    });
    router.install(QNScreen::MineTab, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNMyInfoViewController>();
    });
    router.install(QNScreen::SignUp, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNSignUpOneViewController>();
    });
    // The sign-in screens preset the number typed there when it is a valid one.
    router.install(QNScreen::PasswordRecovery, [](const Json& args, const std::shared_ptr<NavigationController>&) {
        auto vc = std::make_shared<QNSendMessageViewController>();
        // The number is optional. Arguments that are not an object, or a userTelNo stored as a
        // JSON number instead of a string, leave the screen's number unset.
        if (args.is_object() && args.contains("userTelNo") && args["userTelNo"].is_string())
            vc->setUserTelNo(args["userTelNo"].get<std::string>());
        return vc;
    });
    router.install(QNScreen::Agreement, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNRegAgreementViewController>();
    });
    // Installed as an opener because the sheet is a subview of the window, so there is no
    // controller to return.
    router.installOpener(QNScreen::ShareSheet,
                         [](const Json& args, const std::shared_ptr<NavigationController>&) { return openShareSheet(args); });
}

void registerSharingClient() {
    platform::ShareClient::shared().setAppKey(platform::AppConfig::get().string("app.analyticsKey"));
    QNSocialShareHandler::initSocialShare();
}
