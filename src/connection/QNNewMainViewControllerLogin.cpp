// The login and logout dispatchers of the connection screen and the login
// and logout on the maker's own hotspots. The flows run on the main loop;
// their probes and the portal's exchanges run off it, and each result comes
// back to the main loop as the flow's next step.

#include "connection/ConnectionHelpers.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"
#include "portal/QNQuorelWiFiProtocol.h"

using namespace platform::ui;

namespace {

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

}  // namespace

// ---- Login dispatcher ----

void QNNewMainViewController::asyLogin() { doAsyLogin(); }

void QNNewMainViewController::doAsyLogin() {
    QNCommon::addLog("[QNNewMainViewController][doAsyLogin]自动认证开始");
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
    loginWifi();
}

void QNNewMainViewController::scheduleAsyLogin(double seconds) {
    autoLoginTimer_.cancel();
    std::weak_ptr<ViewController> weak = weak_from_this();
    autoLoginTimer_ = platform::MainLoop::main().postAfter(seconds, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->asyLogin();
    });
}

void QNNewMainViewController::loginWifi() {
    // One login at a time: two would open two portal sessions and report
    // two starts. A login that is due (the automatic one) gives way to the
    // one asked for now; a start while a login runs joins it.
    autoLoginTimer_.cancel();
    if (loginBusy_) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]认证进行中，不再重复认证");
        return;
    }
    loginBusy_ = true;
    // The dispatcher decides on the network of the moment it runs.
    onMain([](QNNewMainViewController& s) { s.loginDispatch(); });
}

bool QNNewMainViewController::onLoginNetwork() const {
    return loginSsid_.empty() || QNCommon::getSSID() == loginSsid_;
}

void QNNewMainViewController::endWithoutAction() {
    Hud::dismiss();
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
}

void QNNewMainViewController::showButtonEnabled(bool enable) {
    if (mainContentView_) mainContentView_->updateBtnEnable(enable);
}

void QNNewMainViewController::giveUpLogin() {
    endWithoutAction();
    loginBusy_ = false;
    loginAwaitsProbe_ = false;
    checkStatusAndUpdate();
}

void QNNewMainViewController::stepOffMain(std::function<Step()> work) {
    offMainForLogin<Step>(std::move(work), [](QNNewMainViewController& s, Step step) { step(s); });
}

void QNNewMainViewController::loginDispatch() {
    // The login ends here unless it waits for work off the loop, whose
    // result ends it then.
    LoginStep step(*this);
    loginSsid_ = QNCommon::getSSID();
    Hud::show(localized("QNGetOnline"), HudMask::Clear);
    if (const connection::Carrier* carrier = connection::currentCarrier()) {
        carrier->login(*this);
    } else {
        // Off the known hotspots (the device may have left one since the
        // login was asked for) there is nothing to log in to; the overlay
        // shown above must not stay blocking the screen.
        endWithoutAction();
    }
}

// ---- Own hotspot ----

void QNNewMainViewController::loginQuorelWiFi() {
    offMainForLogin<std::string>([] { return QNQuorelWiFiProtocol::isNetworkAuthentication(); },
                                 [](QNNewMainViewController& s, std::string probe) { connection::ownLoginAfterProbe(s, probe); });
}

void QNNewMainViewController::logoutQuorelWiFi() {
    offMain<int>([] { return QNQuorelWiFiProtocol::loginOut(); },
                 [](QNNewMainViewController& s, int r) { s.quorelWiFiLogoutFinished(r); });
}

void QNNewMainViewController::quorelWiFiLogoutFinished(int r) {
    Hud::dismiss();
    if (r == 0) {
        connection::showLocalizedAlert("QNShutdownSuccess");
        reportOutcome({connection::SessionOutcome::Kind::LoggedOut});
        QNSettingData::clearLogined();
        QNSettingData::saveLogoutUrl(std::nullopt);  // spent with the session
        QNCommon::deleteLogFile();
    } else {
        connection::showLocalizedAlert("QNShutdownFailed");
    }
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
}

// ---- Logout dispatchers ----

void QNNewMainViewController::doAsyLogout() {
    QNCommon::addLog("[QNNewMainViewController][doAsyLogin]自动下线开始");
    Hud::show(localized("QNShutdownning"), HudMask::Clear);
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(0.1, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->doAsyLogoutWifi();
    });
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
}

void QNNewMainViewController::doAsyLogoutWifi() {
    if (const connection::Carrier* carrier = connection::currentCarrier()) {
        connection::startLogout(*carrier, *this, false);
    } else {
        // Nothing to log out of; the overlay the caller showed goes.
        sessionEnding_ = false;
        endWithoutAction();
    }
}

void QNNewMainViewController::logoutWifi() {
    if (const connection::Carrier* carrier = connection::currentCarrier()) {
        connection::startLogout(*carrier, *this, true);
    } else {
        endWithoutAction();
    }
}
