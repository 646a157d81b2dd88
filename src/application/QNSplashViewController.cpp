/*
 * Covers the view with a background image, starts the client's initialisation unless it has
 * already succeeded, and asks the app delegate for the main screen in the same pass. Use create(),
 * since the later steps dereference the initialiser it stores. Until then, each return to the
 * active state tries the start again; disappearing either warns about a negative id or releases
 * the observer.
 */
#include "application/QNSplashViewController.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/QNAppDelegate.h"
#include "shell/UIHelpers.h"

using namespace platform::ui;

std::shared_ptr<QNSplashViewController> QNSplashViewController::create() {
    auto vc = std::make_shared<QNSplashViewController>();
    vc->initClientInfo_ = QNInitClientInfo::init();
    return vc;
}

void QNSplashViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The observer's token is a member of this screen, so the handler holds it weakly and does not
    // keep its own owner alive.
    std::weak_ptr<QNSplashViewController> weak = weakAs<QNSplashViewController>();
    becomeActive_ = platform::NotificationCenter::defaultCenter().observe(
        kApplicationDidBecomeActiveNotification, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->applicationWillResignActive();
        });

    Rect app = Screen::main().applicationFrame();
    auto background = std::make_shared<ImageView>(Rect{0, 0, app.width, app.height + 20});
    background->setBackgroundColor(Color::rgb(0, 0, 255));
    background->setImageNamed("login_bg");
    view()->addSubview(background);

    if (!initClientInfo_->isInitSuccess()) initClientInfo_->startInit();
    // The switch to the main screen does not look at how the initialisation went; a failure is
    // dealt with in viewDidDisappear.
    if (auto d = QNAppDelegate::getMainAppDelegate()) d->goMainViewController(false);
}

void QNSplashViewController::applicationWillResignActive() {
    if (!initClientInfo_->isInitSuccess()) initClientInfo_->startInit();
}

void QNSplashViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // The observer is kept on this path, and its handler does nothing once initialisation has
    // succeeded.
    if (initClientInfo_->isInitSuccess()) return;
    // Only positive ids are ever stored, so in practice this warns about a
    // negative one a broken store might hold.
    int64_t cid = core::reply::leadingInteger(QNSettingData::getCID()).value_or(0);
    if (cid < 0) {
        const auto& strings = platform::Localizer::shared();
        // The stronger text starts at the third recorded failure: a count of 2 still gives
        // QNInitFailed, 3 gives QNInitFailedNeedUninstall.
        UIHelpers::showAlertWithTitleMsg(strings.text("QNAlertTitle"), strings.text(QNSettingData::getInitFailTimes() > 2
                                                                                        ? "QNInitFailedNeedUninstall"
                                                                                        : "QNInitFailed"));
        return;
    }
    becomeActive_.reset();
}

void QNSplashViewController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    QNCommon::addLog("didReceiveMemoryWarning in QNSplashViewController");
}
