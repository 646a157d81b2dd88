// The login and logout dispatchers of the connection screen, the login and
// logout on the maker's own hotspots, and what a login shows. The flows run
// on the main loop; their probes and the portal's exchanges run off it, and
// each result comes back to the main loop as the flow's next step.

#include "connection/SessionLogins.h"

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/ConnectionNavigation.h"
#include "connection/LentSessionEnd.h"
#include "connection/QNMainContentView.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Hud.h"
#include "portal/QNQuorelWiFiProtocol.h"

using platform::ui::Hud;
using platform::ui::HudMask;

namespace connection {

std::shared_ptr<SessionLogins> SessionLogins::create(Screen& screen, std::shared_ptr<CarrierSessionOwner> owner,
                                                     std::shared_ptr<std::atomic<int>> pending,
                                                     std::shared_ptr<platform::OperationQueue> probeQueue) {
    auto logins = std::make_shared<SessionLogins>(screen, owner, std::move(pending), std::move(probeQueue));
    logins->reports_ =
        std::make_shared<CarrierSessionReports>(std::weak_ptr<CarrierSessionReports::Screen>(logins), std::move(owner));
    logins->sessionEnd_ = std::make_shared<LentSessionEnd>(*logins, screen);
    return logins;
}

SessionLogins::SessionLogins(Screen& screen, std::shared_ptr<CarrierSessionOwner> owner,
                             std::shared_ptr<std::atomic<int>> pending,
                             std::shared_ptr<platform::OperationQueue> probeQueue)
    : screen_(screen), owner_(std::move(owner)), pending_(std::move(pending)), probeQueue_(std::move(probeQueue)) {}

void SessionLogins::onMain(std::function<void(SessionLogins&)> fn, double seconds) {
    std::weak_ptr<SessionLogins> weak = weak_from_this();
    auto run = [weak, fn = std::move(fn)] {
        if (auto s = weak.lock()) fn(*s);
    };
    if (seconds > 0) platform::MainLoop::main().postAfter(seconds, std::move(run));
    else platform::MainLoop::main().post(std::move(run));
}

// ---- Login dispatcher ----

void SessionLogins::asyLogin() { doAsyLogin(); }

void SessionLogins::doAsyLogin() { startAsyLogin(false); }

void SessionLogins::startAsyLogin(bool inThisTurn) {
    QNCommon::addLog("[QNNewMainViewController][doAsyLogin]自动认证开始");
    showButtonEnabled(false);
    if (!inThisTurn) {
        loginWifi();
    } else if (beginLogin()) {
        loginDispatch();
    }
}

void SessionLogins::scheduleAsyLogin(double seconds) {
    autoLoginTimer_.cancel();
    std::weak_ptr<SessionLogins> weak = weak_from_this();
    autoLoginTimer_ = platform::MainLoop::main().postAfter(seconds, [weak] {
        // The timer has a turn of the loop to itself, with nothing of a
        // caller to run after it: the dispatcher runs in it rather than in
        // one more.
        if (auto s = weak.lock()) s->startAsyLogin(true);
    });
}

bool SessionLogins::beginLogin() {
    // One login at a time: two would open two portal sessions and report
    // two starts. A login that is due (the automatic one) gives way to the
    // one asked for now; a start while a login runs joins it.
    autoLoginTimer_.cancel();
    if (loginBusy_) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]认证进行中，不再重复认证");
        return false;
    }
    loginBusy_ = true;
    return true;
}

void SessionLogins::loginWifi() {
    // The dispatcher decides on the network of the moment it runs.
    if (beginLogin()) onMain([](SessionLogins& s) { s.loginDispatch(); });
}

void SessionLogins::armSessionEnd() { sessionEnd_->arm(); }

bool SessionLogins::onLoginNetwork() const { return loginSsid_.empty() || QNCommon::getSSID() == loginSsid_; }

void SessionLogins::endWithoutAction() {
    Hud::dismiss();
    showButtonEnabled(true);
}

void SessionLogins::showButtonEnabled(bool enable) {
    if (const auto& view = screen_.mainContentView()) view->updateBtnEnable(enable);
}

void SessionLogins::showAddDurationEnabled(bool enable) {
    if (const auto& view = screen_.mainContentView()) view->updateAddDurationBtnEnable(enable);
}

void SessionLogins::reportOutcome(const SessionOutcome& outcome) { screen_.statusDetection().report(outcome); }

void SessionLogins::giveUpLogin() {
    endWithoutAction();
    loginBusy_ = false;
    loginAwaitsProbe_ = false;
    screen_.checkStatusAndUpdate();
}

void SessionLogins::stepOffMain(std::function<Step()> work) {
    offMainForLogin<Step>(std::move(work), [](SessionLogins& s, Step step) { step(s); });
}

void SessionLogins::loginDispatch() {
    // The login ends here unless it waits for work off the loop, whose
    // result ends it then.
    LoginStep step(*this);
    loginSsid_ = QNCommon::getSSID();
    Hud::show(platform::Localizer::shared().text("QNGetOnline"), HudMask::Clear);
    if (const Carrier* carrier = currentCarrier()) {
        stepsOf(*carrier).login(*this);
    } else {
        // Off the known hotspots (the device may have left one since the
        // login was asked for) there is nothing to log in to; the overlay
        // shown above must not stay blocking the screen.
        endWithoutAction();
    }
}

void SessionLogins::goLoginViewController() { connection::goLoginViewController(); }

// ---- What a login shows ----

void SessionLogins::settleOnlineStatus(bool ofLogin) {
    if (screen_.statusDetection().settleLoggedIn()) return;
    auto settle = [](SessionLogins& s, StatusDetection::OnlineProbe p) {
        s.screen_.statusDetection().statusAfterOnlineProbe(p);
    };
    if (ofLogin) {
        offMainForLogin<StatusDetection::OnlineProbe>(StatusDetection::probeOnline, settle);
    } else {
        offMain<StatusDetection::OnlineProbe>(StatusDetection::probeOnline, settle);
    }
}

void SessionLogins::showOnline() {
    // The status first: a logged-in session's status dismisses the
    // overlay, and the success text must outlast that.
    settleOnlineStatus(false);
    Hud::showSuccess(platform::Localizer::shared().text("QNGetOnlineSuccess"));
    showButtonEnabled(true);
}

// ---- Own hotspot ----

void SessionLogins::logoutQuorelWiFi() {
    offMain<int>([] { return QNQuorelWiFiProtocol::loginOut(); },
                 [](SessionLogins& s, int r) { s.quorelWiFiLogoutFinished(r); });
}

void SessionLogins::quorelWiFiLogoutFinished(int r) {
    Hud::dismiss();
    if (r == 0) {
        showLocalizedAlert("QNShutdownSuccess");
        reportOutcome(SessionOutcome::Kind::LoggedOut);
        owner_->ownLoggedOut();  // its logout address is spent with the session
        QNCommon::deleteLogFile();
    } else {
        showLocalizedAlert("QNShutdownFailed");
    }
    showButtonEnabled(true);
}

// ---- Logout dispatchers ----

void SessionLogins::showAutomaticLogout() {
    QNCommon::addLog("[QNNewMainViewController][doAsyLogin]自动下线开始");
    Hud::show(platform::localized("QNShutdownning"), HudMask::Clear);
    showButtonEnabled(false);
}

void SessionLogins::doAsyLogout() {
    showAutomaticLogout();
    onMain([](SessionLogins& s) { s.doAsyLogoutWifi(); }, 0.1);
}

bool SessionLogins::logoutRunsAlready(const Carrier& carrier) {
    // Its stop is in flight, or the portal's logout after it: a second
    // logout would report nothing new and, once the first has closed the
    // session, find nothing left to log out of. The first shows how the
    // session ended.
    if (owner_->endingOf(carrier) != CarrierSessionOwner::Ending::Running) return false;
    QNCommon::addLog("[QNNewMainViewController][logoutWifi]下线进行中，不再重复下线");
    endWithoutAction();
    return true;
}

void SessionLogins::doAsyLogoutWifi() {
    // The logout scheduled, if any, begins here (or finds nothing to begin on).
    owner_->scheduledEndStarted();
    if (const Carrier* carrier = currentCarrier()) {
        if (logoutRunsAlready(*carrier)) return;
        startLogout(*carrier, *this, false);
    } else {
        // Nothing to log out of; the overlay the caller showed goes.
        endWithoutAction();
    }
}

void SessionLogins::logoutWifi() {
    if (const Carrier* carrier = currentCarrier()) {
        if (logoutRunsAlready(*carrier)) return;
        if (!owner_->loggedIn()) {
            // The session ended between the press and now (a logout under
            // way then let the device go): that logout showed how it
            // ended, and there is nothing left to log out of.
            QNCommon::addLog("[QNNewMainViewController][logoutWifi]会话已下线，不再重复下线");
            endWithoutAction();
            return;
        }
        startLogout(*carrier, *this, true);
    } else {
        endWithoutAction();
    }
}

void SessionLogins::resumeLogout() {
    // Shown as a logout the user asked for is, from the moment it is known
    // to be under way: the screen offers no 下线 in between. The logout
    // begins in this turn, so the owner answers Running from here on.
    showAutomaticLogout();
    doAsyLogoutWifi();
}

bool SessionLogins::startTimedLogout() {
    if (!owner_->scheduleEnd()) return false;
    onMain([](SessionLogins& s) { s.doAsyLogout(); }, 0.1);
    return true;
}

LogoutTarget SessionLogins::logoutTarget() {
    std::weak_ptr<SessionLogins> weak = weak_from_this();
    return {owner_,
            [weak] {
                if (auto s = weak.lock()) s->reportOutcome(SessionOutcome::Kind::LoggedOut);
            },
            [weak](bool enable) {
                if (auto s = weak.lock()) s->showButtonEnabled(enable);
            }};
}

}  // namespace connection
