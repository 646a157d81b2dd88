// The China Mobile login with a lent account, the China Mobile portal
// logout and the re-checks of a lent session. The probe runs on a queue and
// the portal's exchanges on the shared pool; their results come back to
// the main loop.

#include "connection/CarrierSessionOwner.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "portal/CmccEngines.h"
#include "portal/ProbeReply.h"

using namespace platform::ui;
using platform::formatText;
using portal::CmccEngine;

void QNNewMainViewController::doR2Logic() { QNSettingData::saveR2CountDataTypeCode(std::nullopt, std::nullopt, -1); }

// ---- Lent-account login ----

void QNNewMainViewController::loginCMCCWifiWithCountBeanStep(const std::shared_ptr<QNCountBean>& account, int step) {
    probeForLogin(connection::carrierFor(QN_NET_KIND_CMCC)->probe,
                  [account, step](QNNewMainViewController& s, const std::string& result) {
                      s.loginCMCCWifiWithResultWithCountBeanStep(result, account, step);
                  });
}

void QNNewMainViewController::loginCMCCWifiWithResultWithCountBeanStep(const std::string& result,
                                                                       const std::shared_ptr<QNCountBean>& account,
                                                                       int step) {
    (void)step;  // always 2: the lent account's one road
    LoginStep loginStep(*this);
    connection::cmccLentLoginAfterProbe(*this, result, account);
}

// ---- China Mobile portal logout ----

void QNNewMainViewController::logoutCMCCWifiStopSuccess(bool, bool) {
    pfsyncBean_ = nullptr;
    logoutCMCCWifi(true);
}

void QNNewMainViewController::logoutCMCCWifi(bool stopSuccess) {
    // The background handler runs the same logout.
    connection::logoutCMCCPortal(stopSuccess, false, logoutTarget());
}

// ---- Re-checks of a lent session ----

void QNNewMainViewController::recheckLentSession(int networkType, const char* marker) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    detection_->recheckWithProbe(networkType, [weak, marker](const std::string& result) {
        auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock());
        if (!s) return;
        if (result == "0") {
            s->reportOutcome({connection::SessionOutcome::Kind::LoggedIn});
            s->checkNetworkConnected();
            s->endLentSessionIfDue();
        } else if (!portal::ProbeAnswer::read(result).isFailure()) {
            std::optional<QNCarrierSession::Record> session = QNCarrierSession::current();
            if (session && session->state == QNCarrierSession::State::Stopping) {
                // The portal let the device go while its logout was under
                // way: the session is over, and nothing logs in again.
                if (const connection::Carrier* carrier = connection::currentCarrier()) connection::sessionLetGo(*carrier);
                QNSettingData::clearLogined();
                s->reportOutcome({connection::SessionOutcome::Kind::LoggedOut});
                return;
            }
            // The portal intercepts again: the session is gone.
            QNCommon::addLog(marker);
            s->reportOutcome({connection::SessionOutcome::Kind::LoggedOut});
            s->scheduleAsyLogin(0.1);
        }
    });
}

void QNNewMainViewController::reconnectWhenCMCCLoginWithR2() {
    recheckLentSession(connection::carrierFor(QN_NET_KIND_CMCC)->probe, "###reconnectWhenCMCCLoginWithR2###");
}

void QNNewMainViewController::reconnectWhenChinaNetLoginWithR2() {
    recheckLentSession(connection::carrierFor(QN_NET_KIND_CHINANET)->probe, "###reconnectWhenChinaNetLoginWithR2###");
}
