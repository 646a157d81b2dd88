// The China Mobile logins: with a lent account (the grant's) or with a
// package card, through the engine the portal's host chooses; and its row
// of the carriers' steps.

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNCMCCTableCell.h"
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
#include "portal/QNCMCCR2StartProtocol.h"
#include "portal/QNCMCCR2StopProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

using platform::formatText;
using platform::ui::Hud;

namespace connection {

namespace {

const Carrier& cmccRecord() { return carrierOf(kCmccSteps); }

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
// repeated: the post repeats one whose outcome was unknown.
void cmccPackageLogin(LoginTarget& target, const std::string& loginUrl, bool repeated = false);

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

// repeated: the post repeats one whose outcome was unknown, made because
// the probe found the device let through already.
void cmccLentLoginFinished(LoginTarget& target, const std::string& host, const PortalLogin& login, bool repeated) {
    const int r = login.r;
    const Carrier& cmcc = cmccRecord();
    static constexpr const char* kTag = "[QNNewMainViewController][loginCMCCWifiWithCountBean]";
    if (attemptOutcomeUnknown(target, kTag)) return;
    // The analytics words are gathered after the session's own steps: the
    // start report goes out first.
    // A portal that refuses a second login of a device it holds still lets
    // the device through on the first one: that session goes on, with its
    // account and record, and its stop and logout are owed as any other's.
    const std::optional<PortalAnswer> judged = sessionAnswer(target, login, r == 0, r == 1, repeated, kTag);
    if (!judged) return;
    const PortalAnswer answer = *judged;
    if (answer != PortalAnswer::Refused) {
        if (answer == PortalAnswer::Accepted) {
            QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功");
        }
        const std::optional<int64_t> timeOut = target.sessionOwner().lentAccountTimeOut(cmcc);
        onLoggedIn(cmcc, SessionKind::Lent, target, sessionLogoutOf(login, answer), timeOut, [&target, &cmcc, timeOut] {
            if (timeOut) {
                QNCommon::addLog(formatText(
                    "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功，重新设置R2周期[%lld]", *timeOut));
            }
            QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证成功,发送R2 start信息开始");
            switch (target.sessionOwner().claimStartReport(cmcc)) {
                case CarrierSessionOwner::StartReport::Send:
                    target.reports().startReport(cmcc);
                    break;
                case CarrierSessionOwner::StartReport::Sent:
                    // A login again within the session: online, as when its
                    // start was confirmed, without reporting it again.
                    target.reports().startConfirmed();
                    target.sessionOwner().startResultKnown("Y");
                    break;
                case CarrierSessionOwner::StartReport::Stopping:
                    // The session's logout, under way, closes the portal's
                    // session and shows the end.
                    target.endWithoutAction();
                    break;
            }
        });
        if (answer == PortalAnswer::Accepted) {
            QNCommon::mobClickEventAttributes("ios_monitor_online_success", locationAttributes(cmcc.name, host));
        }
        // The status, the overlay and the button wait for the start report's reply.
        return;
    }
    target.sessionOwner().lentLoginRefused(login.logout);
    cmccLoginFailed(target, r, "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证失败",
                    "QNGetOnlineR2LoginFailed", locationAttributes(cmcc.name, host), nullptr);
}

// repeated: the card's post repeats one whose outcome was unknown.
void cmccPackageLoginFinished(LoginTarget& target, const std::string& loginUrl, const std::string& packageId,
                              const PortalLogin& login, bool repeated) {
    const int r = login.r;
    const Carrier& cmcc = cmccRecord();
    static constexpr const char* kTag = "[QNNewMainViewController][startLoginCMCCWithPackage]";
    if (attemptOutcomeUnknown(target, kTag)) return;
    auto attributes = locationAttributes(cmcc.name, portal::hostOf(loginUrl).value_or(""));
    const auto packageAttributes = withPackageId(attributes, packageId);

    // A repeat refused while the portal holds the package's first session
    // keeps that session, as a lent login's.
    const std::optional<PortalAnswer> judged = sessionAnswer(target, login, r == 0, r == 1, repeated, kTag);
    if (!judged) return;
    const PortalAnswer answer = *judged;
    if (answer != PortalAnswer::Refused) {
        if (answer == PortalAnswer::Accepted) {
            QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，认证成功");
        }
        // The package's clock starts with its acceptance, whatever a lent
        // grant used before.
        const std::optional<int64_t> timeOut = target.sessionOwner().lentAccountTimeOut(cmcc);
        onLoggedIn(cmcc, SessionKind::Package, target, sessionLogoutOf(login, answer), timeOut, [&target, timeOut] {
            if (timeOut) {
                QNCommon::addLog(formatText(
                    "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证成功，重新设置周期[%lld]", *timeOut));
            }
            QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证成功,发送start信息开始");
            target.reports().packageStartReport(cmccRecord(), "cmcc", tradeIdOf(target.selectedCard()));
        });
        if (answer == PortalAnswer::Accepted) {
            QNCommon::mobClickEventAttributes("ios_package_login_success", packageAttributes);
        }
        // The session-start reply settles the status, the overlay and the button.
        return;
    }
    // The portal's answer is known: the post's record goes.
    target.sessionOwner().lentLoginRefused(login.logout);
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
    bool repeated = false;
    if (result == "0") {
        if (std::optional<std::string> again = target.sessionOwner().unansweredPostOn(cmcc, target.loginNetwork())) {
            QNCommon::addLog(formatText("[QNNewMainViewController][loginCMCCWifiWithCountBean]上次认证结果未知，重新提交认证[%@]", *again));
            loginUrl = *again;
            repeated = true;
        }
    }
    static const char* const lines[] = {
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络直通",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络异常",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络检测头信息异常",
        "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，网络检测获取loginurl异常",
    };
    if (loginEndsAtProbe(target, loginUrl, lines, cmcc, false)) return;

    // The post is on record before it leaves: killed before the portal's
    // answer, the application posts the account again after its restart.
    // An account spent meanwhile (its session ended) opens no session.
    if (!target.sessionOwner().postingLentAccount(cmcc, target.loginNetwork(), loginUrl)) {
        target.reportOutcome({SessionOutcome::Kind::LoggedOut});
        target.endWithoutAction();
        return;
    }
    showLoggingIn();
    QNCommon::addLog("[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证开始");
    const std::string host = portal::hostOf(loginUrl).value_or("");
    loginAtPortal(
        target, [result = loginUrl, username = account ? account->username.value_or("") : "",
         password = account ? account->password.value_or("") : ""] {
            return cmccPortalLogin(result, username, password,
                                   "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，认证失败",
                                   "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，重试认证开始");
        },
        [host, repeated](LoginTarget& t, const PortalLogin& o) { cmccLentLoginFinished(t, host, o, repeated); });
}

void cmccPackageLoginAfterProbe(LoginTarget& target, const std::string& probe) {
    QNCommon::addLog(formatText("loginUrl:%@", probe));
    std::string result = probe;
    bool repeated = false;
    if (probe == "0" && target.onLoginNetwork()) {
        if (std::optional<std::string> again = target.sessionOwner().unansweredPostOn(cmccRecord(), target.loginNetwork())) {
            QNCommon::addLog(formatText("[QNNewMainViewController][loginCMCCWithPackage]上次认证结果未知，重新提交认证[%@]", *again));
            result = *again;
            repeated = true;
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
    cmccPackageLogin(target, result, repeated);
}

void cmccPackageLogin(LoginTarget& target, const std::string& loginUrl, bool repeated) {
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
        [loginUrl, packageId, repeated](LoginTarget& t, const PortalLogin& o) {
            cmccPackageLoginFinished(t, loginUrl, packageId, o, repeated);
        });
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
    } else if (auto account = QNSettingData::getCMCCR2CountBean()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,R2可用，直接用R2登录");
        target.loginAfterProbe(cmccRecord(), [account](LoginTarget& t, const std::string& result) {
            cmccLentLoginAfterProbe(t, result, account);
        });
    } else {
        target.endWithoutAction();
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,R2不可用，请先在蜂窝网络获取可用账户");
        showLocalizedAlert("QNWattingFor");
    }
}

// China Mobile reports the stop of a package session too, unless the user
// ends it: the portal is then left at once.
LogoutStart cmccLogoutStart(const CarrierSessionOwner& owner, bool userAsked) {
    return !userAsked || owner.onLentSession(cmccRecord()) ? LogoutStart::StopReport : LogoutStart::Portal;
}

// The China Mobile start report, with the values of the moment: the lent
// session (empty for a package), the portal's logout address, the network
// and the earlier account's id.
std::shared_ptr<QNBaseProcotol> cmccStartMessage(const std::string& sessionId) {
    return std::make_shared<QNCMCCR2StartProtocol>(sessionId, QNCMCCWisprParam::getCMCCLogoutUrl(), QNCommon::getSSID(),
                                                   QNSettingData::getRid());
}

// The start report is repeated on the backup host after 1 s; 4 s later the
// user is shown online, whatever the repeat's reply. replied: the first
// report had a reply (not the awaited one) rather than none.
void cmccRestartReport(CarrierSessionReports& reports, bool replied) {
    reports.afterMain(1.0, [replied](CarrierSessionReports& r) {
        if (replied) {
            QNCommon::addLog("[QNNewMainViewController][requestFinished]R2 start发送成功，但接受返回信息异常，重试发送 start信息");
        }
        r.restartReport(cmccRecord());
        r.afterMain(4.0, [](CarrierSessionReports& r) {
            auto screen = r.screen();
            if (!screen) return;
            if (screen->onLoginNetwork()) screen->showOnline();
            else screen->showButtonEnabled(true);
        });
    });
}

// Every failure of its reports leaves the overlay to what follows.
void cmccReportAnswered(CarrierSessionReports& reports, SessionReport report, const std::optional<std::string>& reply) {
    const Carrier& cmcc = cmccRecord();
    std::shared_ptr<CarrierSessionReports::Screen> screen = reports.screen();
    switch (report) {
        case SessionReport::Start:
            if (!reply) {
                QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 start信息发送失败，开始重试发送");
                cmccRestartReport(reports, false);
            } else if (CarrierSessionReports::replyCode(*reply) == 100) {
                QNCommon::addLog("[QNNewMainViewController][requestFinished] start发送成功");
                reports.owner().startReportEnded(cmcc.name, "Y");
                reports.startConfirmed();
            } else {
                cmccRestartReport(reports, true);
            }
            break;
        case SessionReport::Restart:
            if (!reply) {
                reports.owner().startReportEnded(cmcc.name, "N");
                QNCommon::mobClickEventAttributes("ios_monitor_start_fail", locationAttributes(cmcc.name));
            } else {
                reports.owner().startReportEnded(cmcc.name, CarrierSessionReports::replyCode(*reply) == 100 ? "Y" : "N");
            }
            break;
        case SessionReport::Stop:
        case SessionReport::Restop:
            if (reply) {
                // Any reply confirms the stop; its content is not read.
                QNCommon::addLog(report == SessionReport::Stop
                                     ? "[QNNewMainViewController][requestFinished]R2 stop信息发成功"
                                     : "[QNNewMainViewController][requestFinished]R2 stop重试信息发送成功");
                if (screen) screen->logoutAfterStop(cmcc, true, true);
            } else if (report == SessionReport::Stop) {
                // The repeat always reports a user stop, whatever the first said.
                QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 stop失败，重试stop");
                reports.restopReport(cmcc, true);
            } else {
                QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 重试stop失败，开始登出R2,重试stop失败不影响登出");
                if (screen) screen->logoutAfterStop(cmcc, true, false);
                QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", locationAttributes(cmcc.name));
            }
            break;
    }
}

// A session whose portal logout form is gone cannot be logged out here.
bool cmccLogoutFormKept() {
    std::optional<platform::Json> form = QNCMCCWisprParam::getCMCCLoginParam();
    return form && !portal::hostOf(portal::textField(*form, "action")).value_or("").empty();
}

const CarrierCard kCmccCard{
    &QNCMCCTableCell::kKind, "CMCCCell",
    [](const char* id) -> std::shared_ptr<QNCarrierTableCell> { return std::make_shared<QNCMCCTableCell>(id); },
    &QNCMCCTableCell::getExpandHeight};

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
    [](LoginTarget& t, const std::string& loginUrl) { cmccPackageLogin(t, loginUrl); },
    &cmccLogoutStart,
    [](const std::string& sessionId, bool userStop) -> std::shared_ptr<QNBaseProcotol> {
        return std::make_shared<QNCMCCR2StopProtocol>(sessionId, userStop);
    },
    // The card goes with the session; the logout goes as after a stop the
    // server took.
    [](LoginTarget& t, bool) {
        t.selectedCard() = nullptr;
        logoutByForm(cmccRecord(), true, false, t.logoutTarget());
    },
    [](LoginTarget& t, bool, bool stopSuccess) { logoutByForm(cmccRecord(), stopSuccess, false, t.logoutTarget()); },
    [](const std::shared_ptr<CarrierSessionOwner>& owner) { QNLoginCMCCHandler::create(owner)->stopCMCCR2Protocol(false); },
    // A session whose stop needs no sending (it went out, or its start
    // never did): the portal's logout at once.
    [](const std::shared_ptr<CarrierSessionOwner>& owner) { QNLoginCMCCHandler::create(owner)->logoutCMCCWifi(true); },
    "###reconnectWhenCMCCLoginWithR2###",
    true,
    false,
    false,
    &cmccStartMessage,
    "[QNNewMainViewController][useCMCCPStartProtocol]CMCCQuorel享包认证成功，发送pstart消息",
    true,
    &cmccReportAnswered,
    &cmccLogoutFormKept,
    &kCmccCard,
};

}  // namespace connection
