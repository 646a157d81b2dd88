// The re-checks of a logged-in session on a carrier hotspot: a lent
// session's probe (the portal back means the session is gone) and a
// package session's expiry. The probe runs on a queue; its result comes
// back to the main loop.

#include "connection/CarrierSessionOwner.h"
#include "connection/PackageCards.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/loop/MainLoop.h"
#include "portal/ProbeReply.h"

using platform::ui::ViewController;
using Outcome = connection::SessionOutcome::Kind;

// ---- Re-checks of a lent session ----

void QNNewMainViewController::recheckLentSession(int networkType, const char* marker) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    detection_->recheckWithProbe(networkType, [weak, marker](const std::string& result) {
        auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock());
        if (!s) return;
        if (result == "0") {
            s->detection_->report(Outcome::LoggedIn);
            s->checkNetworkConnected();
            s->endLentSessionIfDue();
        } else if (!portal::ProbeAnswer::read(result).isFailure()) {
            std::optional<QNCarrierSession::Record> session = QNCarrierSession::current();
            if (session && session->state == QNCarrierSession::State::Stopping) {
                // The portal let the device go while its logout was under
                // way: the session is over, and nothing logs in again.
                if (const connection::Carrier* carrier = connection::currentCarrier()) connection::sessionLetGo(*carrier);
                QNSettingData::clearLogined();
                s->detection_->report(Outcome::LoggedOut);
                return;
            }
            // The portal intercepts again: the session is gone.
            QNCommon::addLog(marker);
            s->detection_->report(Outcome::LoggedOut);
            s->logins_->scheduleAsyLogin(0.1);
        }
    });
}

void QNNewMainViewController::reconnectWhenCMCCLoginWithR2() {
    recheckLentSession(connection::carrierFor(QN_NET_KIND_CMCC)->probe, "###reconnectWhenCMCCLoginWithR2###");
}

void QNNewMainViewController::reconnectWhenChinaNetLoginWithR2() {
    recheckLentSession(connection::carrierFor(QN_NET_KIND_CHINANET)->probe, "###reconnectWhenChinaNetLoginWithR2###");
}

// ---- Re-checks of a logged-in package session ----

void QNNewMainViewController::reconnectWhenCMCCLoginWithPackage() {
    const int64_t now = connection::nowMs();
    checkNetworkConnected();
    const std::optional<std::string> expiry = connection::packageKey(kCmccPackageExpireTimeKey);
    if (!expiry || expiry->empty() || core::reply::leadingInteger(*expiry).value_or(0) >= now) return;
    netCheckHandler_.doAsyLogoutWifi();
    logins_->selectedCard().reset();
    connection::setPackageKey(kCmccPackageExpireTimeKey, "");
}

void QNNewMainViewController::reconnectWhenChinaNetLoginWithPackage() {
    const int64_t now = connection::nowMs();
    checkNetworkConnected();
    const std::optional<std::string> expiry = connection::packageKey(kChinaNetPackageExpireTimeKey);
    if (!expiry || expiry->empty() || core::reply::leadingInteger(*expiry).value_or(0) >= now) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(0.1, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->logins().doAsyLogout();
    });
    logins_->selectedCard().reset();
    connection::setPackageKey(kChinaNetPackageExpireTimeKey, "");
}
