// The China Mobile logins: with a lent account (the grant's) or with a
// package card, through the engine the portal's host chooses; and its row
// of the carriers' steps.

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNLoginCMCCHandler.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "portal/PortalCore.h"
#include "portal/QNCMCCProtocol.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

using platform::formatText;
using platform::ui::Hud;

namespace connection {

namespace {

const Carrier& cmccRecord() { return *carrierFor(QN_NET_KIND_CMCC); }

// Whether a background expiry logout emptied a package's expiry.
bool anyPackageExpiryEmptied() {
    for (const Carrier* c : core::carriers()) {
        if (!c->expiryKey) continue;
        const std::optional<std::string> expiry = packageKey(c->expiryKey);
        if (expiry && expiry->empty()) return true;
    }
    return false;
}

void cmccLentLoginAfterProbe(LoginTarget& target, const std::string& result,
                             const std::shared_ptr<QNCountBean>& account);
void cmccPackageLoginAfterProbe(LoginTarget& target, const std::string& probe);
void cmccPackageLogin(LoginTarget& target, const std::string& loginUrl);

// A China Mobile portal login that failed: the lent account is dropped, the
// button is back and the user hears why (failLine and alertKey when the
// portal refused the account, not the province or host). packageAttributes:
// those of a package login, which counts its own failure.
void cmccLoginFailed(LoginTarget& target, int r, const char* failLine, const char* alertKey,
                     const std::map<std::string, std::string>& attributes,
                     const std::map<std::string, std::string>* packageAttributes) {
    target.doR2Logic();
    target.showButtonEnabled(true);
    Hud::dismiss();
    if (r == -3 || r == -4) {
        showLocalizedAlert("QNGetOnlineErrorHost");
    } else {
        QNCommon::addLog(failLine);
        showLocalizedAlert(alertKey);
        if (packageAttributes) QNCommon::mobClickEventAttributes("ios_package_login_fail", *packageAttributes);
    }
    QNSettingData::saveEvaluateWeight(-1);
    QNCommon::mobClickEventAttributes("ios_monitor_online_fail", attributes);
}

// heldBefore: the post repeats one whose outcome was unknown, made because
// the probe found the device let through already.
void cmccLentLoginFinished(LoginTarget& target, const std::string& host, int r, bool heldBefore) {
    const Carrier& cmcc = cmccRecord();
    if (attemptOutcomeUnknown(target, "[QNNewMainViewController][loginCMCCWifiWithCountBean]")) return;
    const auto attributes = locationAttributes(cmcc.name, host);
    // A portal that refuses a second login of a device it holds still lets
    // the device through on the first one: that session goes on, with its
    // account and record, and its stop and logout are owed as any other's.
    const bool keptByPortal = r != 0 && heldBefore;
    if (r == 0 || keptByPortal) {
        QNCommon::addLog(keptByPortal
                             ? "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，重复认证被拒绝，设备仍已放行，沿用会话"
                             : "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功");
        onLoggedIn(cmcc, SessionKind::Lent, target, [&target, &cmcc] {
            saveLentTimeOut("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功，重新设置R2周期[%lld]");
            QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功,发送R2 start信息开始");
            if (target.sessionOwner().claimStartReport(cmcc)) {
                target.reports().startReport(cmcc);
            } else {
                // A login again within the session: online, as when its
                // start was confirmed, without reporting it again.
                target.reports().startConfirmed();
                QNCarrierSession::startResultKnown("Y");
            }
        });
        if (!keptByPortal) QNCommon::mobClickEventAttributes("ios_monitor_online_success", attributes);
        // The status, the overlay and the button wait for the start report's reply.
        return;
    }
    target.sessionOwner().lentLoginRefused();
    cmccLoginFailed(target, r, "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证失败",
                    "QNGetOnlineR2LoginFailed", attributes, nullptr);
}

void cmccPackageLoginFinished(LoginTarget& target, const std::string& loginUrl, const std::string& packageId, int r) {
    const Carrier& cmcc = cmccRecord();
    if (attemptOutcomeUnknown(target, "[QNNewMainViewController][startLoginCMCCWithPackage]")) return;
    auto attributes = locationAttributes(cmcc.name, portal::hostOf(loginUrl).value_or(""));
    const auto packageAttributes = withPackageId(attributes, packageId);

    if (r == 0) {
        QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，认证成功");
        onLoggedIn(cmcc, SessionKind::Package, target, [&target] {
            // The package's clock starts now, whatever a lent grant used before.
            QNSettingData::clearStartTime();
            saveLentTimeOut("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证成功，重新设置周期[%lld]");
            QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证成功,发送start信息开始");
            target.reports().useCMCCPStartProtocolTradeId("cmcc", tradeIdOf(target.selectedCard()));
        });
        QNCommon::mobClickEventAttributes("ios_package_login_success", packageAttributes);
        // The session-start reply settles the status, the overlay and the button.
        return;
    }
    // The portal's answer is known: the post's record goes.
    target.sessionOwner().lentLoginRefused();
    cmccLoginFailed(target, r, "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证失败",
                    "QNGetOnlineWithPackageFailed", attributes, &packageAttributes);
}

void cmccLentLoginAfterProbe(LoginTarget& target, const std::string& result,
                             const std::shared_ptr<QNCountBean>& account) {
    QNCommon::addLog(formatText("[loginCMCCWifiWithCountBean]loginUrl:%@", result));
    if (!target.onLoginNetwork()) {
        // The device changed networks while the probe ran: its answer (a
        // portal address included) is the new network's, not the China
        // Mobile portal's. The account stays for the next login.
        QNCommon::addLog(formatText("[QNNewMainViewController][loginCMCCWifiWithCountBean]网络已切换[%@]，放弃本次认证",
                                    QNCommon::getSSID()));
        target.giveUpLogin();
        return;
    }
    const Carrier& cmcc = cmccRecord();
    std::string loginUrl = result;
    bool heldBefore = false;
    if (result == "0") {
        if (std::optional<std::string> again = target.sessionOwner().unansweredPostOn(cmcc, target.loginNetwork())) {
            QNCommon::addLog(formatText("[QNNewMainViewController][loginCMCCWifiWithCountBean]上次认证结果未知，重新提交认证[%@]", *again));
            loginUrl = *again;
            heldBefore = true;
        }
    }
    static const char* const lines[] = {
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络直通",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络异常",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络检测头信息异常",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络检测获取loginurl异常",
    };
    if (loginEndsAtProbe(target, loginUrl, lines, cmcc, false)) return;

    showLoggingIn();
    QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证开始");
    const std::string host = portal::hostOf(loginUrl).value_or("");
    // The post is on record before it leaves: killed before the portal's
    // answer, the application posts the account again after its restart.
    target.sessionOwner().postingLentAccount(cmcc, target.loginNetwork(), loginUrl);
    loginAtPortal(
        target, [result = loginUrl, username = account ? account->username.value_or("") : "",
         password = account ? account->password.value_or("") : ""] {
            return cmccPortalLogin(result, username, password,
                                   "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，认证失败",
                                   "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，重试认证开始");
        },
        [host, heldBefore](LoginTarget& t, int r) { cmccLentLoginFinished(t, host, r, heldBefore); });
}

void cmccPackageLoginAfterProbe(LoginTarget& target, const std::string& probe) {
    QNCommon::addLog(formatText("loginUrl:%@", probe));
    std::string result = probe;
    if (probe == "0" && target.onLoginNetwork()) {
        if (std::optional<std::string> again = target.sessionOwner().unansweredPostOn(cmccRecord(), target.loginNetwork())) {
            QNCommon::addLog(formatText("[QNNewMainViewController][loginCMCCWithPackage]上次认证结果未知，重新提交认证[%@]", *again));
            result = *again;
        }
    }
    static const char* const lines[] = {
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络直通",
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络异常",
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络检测头信息异常",
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络检测获取loginurl异常",
    };
    if (loginEndsAtProbe(target, result, lines, cmccRecord(), true)) return;
    showLoggingIn();
    cmccPackageLogin(target, result);
}

void cmccPackageLogin(LoginTarget& target, const std::string& loginUrl) {
    QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]----START----");
    std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
    info->setLoginUrl(loginUrl);
    std::string packageId;
    static const char* const cardLines[] = {
        "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，缓存中有多张卡，提示选择一张",
        "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，缓存中有1张卡，继续认证",
    };
    const CardChoice choice = chooseCard(target, cmccRecord(), false, cardLines, packageId);
    if (choice == CardChoice::Sheet) return;
    if (choice == CardChoice::None) {
        target.endWithoutAction();
        return;
    }
    std::shared_ptr<QNPfsyncBean>& card = target.selectedCard();
    if (choice == CardChoice::Kept) {
        QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，_pfsyncBean不为空");
        // A card still selected from before a background expiry logout, with
        // no new pick since: it is not used again.
        if (anyPackageExpiryEmptied() &&
            packageKey(kPackageAutoLogout) == std::optional<std::string>(kPackageAutoLogout) &&
            packageKey(kPackageLoginWithSelectBean) != std::optional<std::string>(kPackageLoginWithSelectBean)) {
            card.reset();
            setPackageKey(kPackageAutoLogout, "");
            setPackageKey(kPackageLoginWithSelectBean, "");
            target.endWithoutAction();
            return;
        }
    }
    takeCardAccount(*info, *card);
    QNLoginInstance::setUserInfo(info);
    // The post is on record before it leaves, as a lent account's is.
    target.sessionOwner().postingPackage(cmccRecord(), target.loginNetwork(), loginUrl);

    loginAtPortal(
        target,         [loginUrl, username = info->userName().value_or(""), password = info->userPwd().value_or("")] {
            return cmccPortalLogin(loginUrl, username, password,
                                   "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，认证失败",
                                   "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，重试认证开始");
        },
        [loginUrl, packageId](LoginTarget& t, int r) { cmccPackageLoginFinished(t, loginUrl, packageId, r); });
}

int32_t cmccProbeErrorStatus(const std::string& result, bool packageLogin) {
    if (result == "3" && !packageLogin) return STATUS_CMCC_ERROR;
    return core::carrierKindOfSsid(QNCommon::getSSID()) == QN_NET_KIND_CMCC ? STATUS_CMCC_ERROR : STATUS_NO_WIFI;
}

void loginCmcc(CarrierTarget& target) {
    QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,开始");
    if (QNPfsyncList::getValidBeanCount() >= 1 && platform::containsIgnoringCase(QNPfsyncList::validSSID(), cmccRecord().word)) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,Quorel享包可用，直接用Quorel享包登录");
        target.loginAfterCheck([] { return QNCMCCProtocol::isNetworkAuthentication(); }, &cmccPackageLoginAfterProbe);
        QNSettingData::saveCMCCLoginWithR2(false);
    } else if (auto account = QNSettingData::getCMCCR2CountBean()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,R2可用，直接用R2登录");
        target.loginAfterProbe(cmccRecord(), [account](LoginTarget& t, const std::string& result) {
            cmccLentLoginAfterProbe(t, result, account);
        });
        QNSettingData::saveCMCCLoginWithR2(true);
    } else {
        target.endWithoutAction();
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,R2不可用，请先在蜂窝网络获取可用账户");
        showLocalizedAlert("QNWattingFor");
    }
}

// China Mobile reports the stop of a package session too, unless the user
// ends it: the portal is then left at once.
LogoutStart cmccLogoutStart(bool userAsked) {
    return !userAsked || QNSettingData::isCMCCLoginWithR2() ? LogoutStart::StopReport : LogoutStart::Portal;
}

}  // namespace

// The background handlers are not kept here: the reports of a stop are
// detached work that keeps its handler until the last reply, and a direct
// logout is over when the call returns.
const CarrierSteps kCmccSteps{
    QN_NET_KIND_CMCC,
    &cmccProbeErrorStatus,
    &loginCmcc,
    &cmccLentLoginAfterProbe,
    &cmccPackageLoginAfterProbe,
    &cmccPackageLogin,
    &cmccLogoutStart,
    [](CarrierSessionReports& reports, bool userStop) { reports.CMCCStopR2Protocol(userStop); },
    // The card goes with the session; the logout goes as after a stop the
    // server took.
    [](LoginTarget& t, bool) {
        t.selectedCard() = nullptr;
        logoutCMCCPortal(true, false, t.logoutTarget());
    },
    [](LoginTarget& t, bool, bool stopSuccess) { logoutCMCCPortal(stopSuccess, false, t.logoutTarget()); },
    [](const std::shared_ptr<CarrierSessionOwner>& owner) { QNLoginCMCCHandler::create(owner)->stopCMCCR2Protocol(false); },
    // A session whose stop needs no sending (it went out, or its start
    // never did): the portal's logout at once.
    [](const std::shared_ptr<CarrierSessionOwner>& owner) { QNLoginCMCCHandler::create(owner)->logoutCMCCWifi(true); },
    "###reconnectWhenCMCCLoginWithR2###",
    true,
    false,
    false,
};

}  // namespace connection
