// The China Mobile login with a lent account, the China Mobile portal
// logout and the re-checks of a lent session. The probe runs on a queue and
// the portal's exchanges on the shared pool; their results come back to
// the main loop.

#include "connection/ConnectionHelpers.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Url.h"
#include "platform/ui/Hud.h"
#include "portal/CmccEngines.h"
#include "portal/ProbeReply.h"

using namespace platform::ui;
using platform::formatText;
using portal::CmccEngine;

namespace {

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

std::string hostOf(const std::string& address) {
    std::optional<platform::Url> url = platform::Url::parse(address);
    return url ? url->host : "";
}

// The engine's last result becomes the record the next grant request
// sends; the engine's own copy is emptied.
void saveLastResult(CmccEngine engine) {
    const portal::CmccLoginResult r = portal::cmccLastResult(engine);
    QNSettingData::saveR2LoginResult(
        connection::engineResultRecord(r.resultCode, r.resultMsg, r.wlanHost, r.packageInfo));
    portal::cmccForgetResult(engine);
}

}  // namespace

// ---- Shared by the carrier logins ----

int32_t QNNewMainViewController::statusAfterCMCCProbeError(const std::string& result, bool packageLogin) {
    return connection::cmccProbeErrorStatus(result, packageLogin);
}

void QNNewMainViewController::loginAtPortalOffMain(std::function<connection::PortalLogin()> login,
                                                   std::function<void(QNNewMainViewController&, int)> done) {
    // The engines keep their last answer in module state: it is read and
    // emptied right after the login, on the thread that ran it; the main
    // loop stores it.
    offMainForLogin<connection::PortalLogin>(std::move(login),
                                             [done = std::move(done)](QNNewMainViewController& s, connection::PortalLogin o) {
                                                 if (o.record) QNSettingData::saveR2LoginResult(*o.record);
                                                 done(s, o.r);
                                             });
}

bool QNNewMainViewController::needRetry() {
    return connection::portalAllowsRetry(portal::cmccLastResult(CmccEngine::Generic).resultCode);
}

bool QNNewMainViewController::needRetryJX() {
    return connection::portalAllowsRetry(portal::cmccLastResult(CmccEngine::Jiangxi).resultCode);
}

void QNNewMainViewController::saveR2LoginResult() { saveLastResult(CmccEngine::Generic); }

void QNNewMainViewController::saveR2JXLoginResult() { saveLastResult(CmccEngine::Jiangxi); }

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
    QNCommon::addLog(formatText("[loginCMCCWifiWithCountBean]loginUrl:%@", result));
    if (!onLoginNetwork()) {
        // The device changed networks while the probe ran: its answer (a
        // portal address included) is the new network's, not the China
        // Mobile portal's. The account stays for the next login.
        QNCommon::addLog(formatText("[QNNewMainViewController][loginCMCCWifiWithCountBean]网络已切换[%@]，放弃本次认证",
                                    QNCommon::getSSID()));
        endWithoutAction();
        loginBusy_ = false;
        loginAwaitsProbe_ = false;
        checkStatusAndUpdate();
        return;
    }
    static const char* const lines[] = {
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络直通",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络异常",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络检测头信息异常",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络检测获取loginurl异常",
    };
    if (loginEndsAtProbe(result, lines, statusAfterCMCCProbeError(result, false))) return;

    Hud::show(localized("QNGetOnline"), HudMask::Clear);
    QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证开始");
    const std::string host = hostOf(result);
    loginAtPortalOffMain(
        [result, username = account ? account->username.value_or("") : "",
         password = account ? account->password.value_or("") : ""] {
            return connection::cmccPortalLogin(result, username, password,
                                               "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，认证失败",
                                               "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，重试认证开始");
        },
        [host](QNNewMainViewController& s, int r) { s.lentLoginFinished(host, r); });
}

void QNNewMainViewController::lentLoginFinished(const std::string& host, int r) {
    if (r == 0) {
        QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功");
        connection::onLoggedIn(*connection::carrierFor(QN_NET_KIND_CMCC), connection::SessionKind::Lent, *this, [this] {
            connection::saveLentTimeOut("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功，重新设置R2周期[%lld]");
            QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功,发送R2 start信息开始");
            useCMCCStartProtocol();
        });
        QNCommon::mobClickEventAttributes("ios_monitor_online_success", connection::locationAttributes("CMCC", host));
        // The status, the overlay and the button wait for the start report's reply.
        return;
    }
    doR2Logic();
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
    Hud::dismiss();
    if (r == -3 || r == -4) {
        connection::showLocalizedAlert("QNGetOnlineErrorHost");
    } else {
        QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证失败");
        connection::showLocalizedAlert("QNGetOnlineR2LoginFailed");
    }
    QNSettingData::saveEvaluateWeight(-1);
    QNCommon::mobClickEventAttributes("ios_monitor_online_fail", connection::locationAttributes("CMCC", host));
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
    recheckWithProbe(networkType, [weak, marker](const std::string& result) {
        auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock());
        if (!s) return;
        if (result == "0") {
            s->updateStatus(STATUS_NETWORK_OK);
            s->checkNetworkConnected();
            if (QNCarrierSession::hasEnded()) {
                s->updateStatus(STATUS_NETWORK_OK);
                s->endLentSessionIfDue();
            }
        } else if (!portal::ProbeAnswer::read(result).isFailure()) {
            // The portal intercepts again: the session is gone.
            QNCommon::addLog(marker);
            s->updateStatus(STATUS_CAN_LOGIN);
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
