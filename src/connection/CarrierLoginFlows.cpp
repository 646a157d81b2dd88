// The carriers' logins after their probe: the account, the portal login off
// the main loop, and what its result leaves on the screen. Main loop; the
// screen is reached through its LoginTarget only.

#include <map>

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/ThreadPool.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"
#include "portal/PortalCore.h"
#include "portal/ProbeReply.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

using platform::formatText;
using platform::ui::Hud;
using platform::ui::HudMask;

namespace connection {

namespace {

void showLoggingIn() { Hud::show(platform::Localizer::shared().text("QNGetOnline"), HudMask::Clear); }

// The provinces whose portals log in through their frame page.
bool isFramePortalProvince() {
    const std::string province = QNSettingData::getUserProvince();
    return province == "安徽" || province == "云南" || province == "陕西";
}

std::string tradeIdOf(const std::shared_ptr<QNPfsyncBean>& card) {
    return card ? formatText("%lld", card->tradeId) : std::string();
}

// The account of a package card goes to the login holder.
void takeCardAccount(UserInfoModel& info, const QNPfsyncBean& card) {
    const auto& account = card.cardBean->resource;
    info.setUserName(account->username);
    info.setUserPwd(account->password);
}

enum class CardChoice {
    Kept,   // the card selected before, still usable
    Taken,  // the only usable one
    Sheet,  // several: the user chooses on the sheet, which logs in again
    None,
};

// The package card a login on carrier uses. A card taken has its expiry
// watched and its id in packageId; lines: several cards, one card.
CardChoice chooseCard(LoginTarget& target, const Carrier& carrier, bool verbose, const char* const (&lines)[2],
                      std::string& packageId) {
    target.dropUnusableSelectedCard(carrier.word);
    std::shared_ptr<QNPfsyncBean>& card = target.selectedCard();
    if (card) return CardChoice::Kept;
    const auto cards = qualifyingCards(target.keepCardList(), carrier.word, verbose);
    if (cards.size() >= 2) {
        QNCommon::addLog(lines[0]);
        Hud::dismiss();
        target.showSelectCartAndPass();
        return CardChoice::Sheet;
    }
    if (cards.empty()) return CardChoice::None;
    card = cards.front();
    setPackageKey(carrier.expiryKey, formatText("%lld", card->expireTime));
    packageId = formatText("%ld", card->pid);
    QNCommon::addLog(lines[1]);
    return CardChoice::Taken;
}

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

// An attempt, lent or package, is judged on the network it started on: once
// the device has left it, neither the portal's reply nor a probe made since
// tells whether that portal accepted. The account and the record of the post
// stay; back on the hotspot, the next login posts it again.
bool attemptOutcomeUnknown(LoginTarget& target, const char* tag) {
    if (target.onLoginNetwork()) return false;
    QNCommon::addLog(formatText("%@网络已切换[%@]，认证结果以认证时的网络[%@]为准，本次认证结果未知", tag,
                                QNCommon::getSSID(), target.loginNetwork()));
    target.giveUpLogin();
    return true;
}

// heldBefore: the post repeats one whose outcome was unknown, made because
// the probe found the device let through already.
void cmccLentLoginFinished(LoginTarget& target, const std::string& host, int r, bool heldBefore) {
    const Carrier& cmcc = *carrierFor(QN_NET_KIND_CMCC);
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
            if (claimStartReport(cmcc)) {
                target.reports().useCMCCStartProtocol();
            } else {
                // A login again within the session: online, as when its
                // start was confirmed, without reporting it again.
                target.reports().startConfirmed();
            }
        });
        if (!keptByPortal) QNCommon::mobClickEventAttributes("ios_monitor_online_success", attributes);
        // The status, the overlay and the button wait for the start report's reply.
        return;
    }
    lentLoginRefused();
    cmccLoginFailed(target, r, "[QNNewMainViewController][loginCMCCWifiWithCountBean]CMCC认证，R2认证失败",
                    "QNGetOnlineR2LoginFailed", attributes, nullptr);
}

// The attributes of a package login's events: the location's and the package.
std::map<std::string, std::string> withPackageId(std::map<std::string, std::string> attributes,
                                                 const std::string& packageId) {
    attributes["packageID"] = packageId;
    return attributes;
}

void cmccPackageLoginFinished(LoginTarget& target, const std::string& loginUrl, const std::string& packageId, int r) {
    const Carrier& cmcc = *carrierFor(QN_NET_KIND_CMCC);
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
    lentLoginRefused();
    cmccLoginFailed(target, r, "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证失败",
                    "QNGetOnlineWithPackageFailed", attributes, &packageAttributes);
}

void chinaNetLoginFinished(LoginTarget& target, const std::string& loginUrl, bool withR2, const std::string& packageId,
                           int r) {
    const Carrier& chinaNet = *carrierFor(QN_NET_KIND_CHINANET);
    if (attemptOutcomeUnknown(target, "[QNNewMainViewController][loginChinaNetWifi]")) return;
    auto attributes = locationAttributes(chinaNet.name, portal::hostOf(loginUrl).value_or(""));
    const auto packageAttributes = withPackageId(attributes, packageId);
    if (r == 50) {
        QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，认证成功");
        if (withR2) {
            QNSettingData::saveChinaNetLoginWithR2(true);
            saveLentTimeOut("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，R2认证成功，重新设置R2周期[%lld]");
        } else {
            target.reports().useChinaNetPStartProtocolTradeId(QNCommon::getSSID(), tradeIdOf(target.selectedCard()));
            QNSettingData::saveChinaNetLoginWithR2(false);
            QNCommon::mobClickEventAttributes("ios_package_login_success", packageAttributes);
        }
        target.reportOutcome({SessionOutcome::Kind::LoggedIn});
        Hud::dismiss();
        // The start report goes once the session's acceptance is on record.
        onLoggedIn(chinaNet, withR2 ? SessionKind::Lent : SessionKind::Package, target, [&target, &chinaNet, withR2] {
            if (withR2 && claimStartReport(chinaNet)) target.reports().useChinaNetStartProtocol();
        });
        QNCommon::mobClickEventAttributes("ios_monitor_online_success", attributes);
        return;
    }

    QNCommon::addLog(formatText("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，认证失败[%ld]", r));
    target.showButtonEnabled(true);
    Hud::dismiss();
    if (r == -1) {
        // The portal was not reached: the account is not to blame.
        showLocalizedAlert("QNGetOnlineNetError");
    } else if (withR2) {
        lentLoginRefused();
        QNSettingData::saveR2CountDataTypeCode(std::nullopt, std::nullopt, -1);
        showLocalizedAlert("QNLogFailWithR2");
    } else {
        lentLoginRefused();  // the package post's record goes
        showLocalizedAlert("QNGetOnlineWithPackageFailed");
        QNCommon::mobClickEventAttributes("ios_package_login_fail", packageAttributes);
    }
    QNSettingData::saveEvaluateWeight(-1);
    QNCommon::mobClickEventAttributes("ios_monitor_online_fail", attributes);
}

std::string jsonText(const platform::Json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : platform::dumpJson(*it);
}

void ownLoginFinished(LoginTarget& target, const platform::Json& result) {
    const std::string code = jsonText(result, "result_code");
    const std::string message = jsonText(result, "result_msg");
    const Carrier& own = *carrierFor(QN_NET_KIND_QUORELWIFI);
    if (code == "0") {
        QNCommon::addLog("[QNNewMainViewController][loginQuorelWiFi]QuorelWiFi 认证成功");
        target.reportOutcome({SessionOutcome::Kind::LoggedIn});
        Hud::dismiss();
        onLoggedIn(own, SessionKind::Own, target, [&target] { target.showButtonEnabled(true); });
        QNSettingData::saveHasLoginQuorelWiFi();
        platform::NotificationCenter::defaultCenter().post(kQuorelWiFiHasLoginSuccessNotification);
        QNCommon::mobClickEventAttributes("ios_monitor_online_success", locationAttributes(own.name));
    } else {
        QNCommon::addLog(formatText("[QNNewMainViewController][loginQuorelWiFi]QuorelWiFi 认证失败,code[%@],msg[%@]", code, message));
        target.showButtonEnabled(true);
        Hud::dismiss();
        showAlertMessage(message);
        QNCommon::mobClickEventAttributes("ios_monitor_online_fail", locationAttributes(own.name));
    }
}

}  // namespace

void loginAtPortal(LoginTarget& target, std::function<PortalLogin()> login, std::function<void(LoginTarget&, int)> done) {
    // The engines keep their last answer in module state: it is read and
    // emptied right after the login, on the thread that ran it; the main
    // loop stores it.
    target.stepOffMain([login = std::move(login), done = std::move(done)]() -> LoginTarget::Step {
        PortalLogin o = login();
        // An exchange a quit cut short is no outcome: the session stays as
        // it was, as after a kill, and the relaunch finishes it.
        if (platform::ThreadPool::stopRequested()) return [](LoginTarget&) {};
        return [o = std::move(o), done](LoginTarget& t) {
            if (o.record) QNSettingData::saveR2LoginResult(*o.record);
            done(t, o.r);
        };
    });
}

bool loginEndsAtProbe(LoginTarget& target, const std::string& result, const char* const (&lines)[4],
                      const Carrier& carrier, bool packageLogin) {
    if (result == "0") {
        QNCommon::addLog(lines[0]);
        target.settleOnlineStatus(true);
        return true;
    }
    const portal::ProbeAnswer answer = portal::ProbeAnswer::read(result);
    if (!answer.isFailure()) return false;
    QNCommon::addLog(lines[1 + answer.failureIndex()]);
    target.reportOutcome(SessionOutcome::probeFailed(carrier, result, packageLogin));
    Hud::dismiss();
    showLocalizedAlert("QNGetOnlineNetError");
    return true;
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
    const Carrier& cmcc = *carrierFor(QN_NET_KIND_CMCC);
    std::string loginUrl = result;
    bool heldBefore = false;
    if (result == "0") {
        if (std::optional<std::string> again = unansweredPostOn(cmcc, target.loginNetwork())) {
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
    postingLentAccount(cmcc, target.loginNetwork(), loginUrl);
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
        if (std::optional<std::string> again = unansweredPostOn(*carrierFor(QN_NET_KIND_CMCC), target.loginNetwork())) {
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
    if (loginEndsAtProbe(target, result, lines, *carrierFor(QN_NET_KIND_CMCC), true)) return;
    showLoggingIn();
    target.startLoginCMCCWithPackage(result);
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
    const CardChoice choice = chooseCard(target, *carrierFor(QN_NET_KIND_CMCC), false, cardLines, packageId);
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
        const std::optional<std::string> cmccExpiry = packageKey(kCmccPackageExpireTimeKey);
        const std::optional<std::string> chinaNetExpiry = packageKey(kChinaNetPackageExpireTimeKey);
        if (((cmccExpiry && cmccExpiry->empty()) || (chinaNetExpiry && chinaNetExpiry->empty())) &&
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
    postingPackage(*carrierFor(QN_NET_KIND_CMCC), target.loginNetwork(), loginUrl);

    loginAtPortal(
        target,         [loginUrl, username = info->userName().value_or(""), password = info->userPwd().value_or("")] {
            return cmccPortalLogin(loginUrl, username, password,
                                   "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，认证失败",
                                   "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，重试认证开始");
        },
        [loginUrl, packageId](LoginTarget& t, int r) { cmccPackageLoginFinished(t, loginUrl, packageId, r); });
}

void chinaNetLoginAfterProbe(LoginTarget& target, const std::string& result) {
    static const char* const lines[] = {
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，并网络直通",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络异常",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络检测解析头信息异常",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络检测解析loginurl异常",
    };
    const Carrier& chinaNet = *carrierFor(QN_NET_KIND_CHINANET);
    std::string probe = result;
    if (result == "0" && !target.selectedCard()) {
        if (std::optional<std::string> again = unansweredPostOn(chinaNet, target.loginNetwork())) {
            QNCommon::addLog(formatText("[QNNewMainViewController][loginChinaNetWifi]上次认证结果未知，重新提交认证[%@]", *again));
            probe = *again;
        }
    }
    if (loginEndsAtProbe(target, probe, lines, chinaNet, false)) return;
    if (QNCommon::getSSID() != "ChinaNet") {
        // The device left the hotspot while the probe ran.
        target.reportOutcome({SessionOutcome::Kind::LeftHotspot});
        target.endWithoutAction();
        return;
    }

    // ---- The account ----
    std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
    info->setLoginUrl(probe);
    bool withR2 = false;
    std::string packageId;
    static const char* const cardLines[] = {
        "[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，缓存中有多张卡，提示选择一张",
        "[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，缓存中有1张卡，继续认证",
    };
    const CardChoice choice = chooseCard(target, chinaNet, true, cardLines, packageId);
    if (choice == CardChoice::Sheet) return;
    if (choice == CardChoice::None) {
        if (std::shared_ptr<QNCountBean> account = chinaNet.lentAccount(); account && account->username) {
            info->setUserName(account->username);
            info->setUserPwd(account->password);
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，有R2，使用R2登录");
            withR2 = true;
        } else {
            Hud::dismiss();
            showLocalizedAlert("QNPleaseExchangeOrGetChinaNetR2");
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，无R2，提示获取R2");
            target.showButtonEnabled(true);
            return;
        }
    }
    if (!withR2) takeCardAccount(*info, *target.selectedCard());
    // Kept in the holder, as the probe of the frame portals reads it there
    // (also after a restart, when the holder starts empty).
    QNLoginInstance::setUserInfo(info);

    // ---- The portal login, one attempt ----
    const std::string loginUrl = info->loginUrl().value_or("");
    const std::string user = info->userName().value_or("");
    const std::string password = info->userPwd().value_or("");
    const bool framePortal = isFramePortalProvince();
    if (framePortal) QNCommon::addLog("=====云南|安徽|陕西 ChinaNet认证======");
    if (withR2) {
        postingLentAccount(chinaNet, target.loginNetwork(), loginUrl);
    } else {
        postingPackage(chinaNet, target.loginNetwork(), loginUrl);
    }
    loginAtPortal(
        target,         [loginUrl, user, password, withR2, framePortal] {
            return chinaNetPortalLogin(loginUrl, user, password, withR2, framePortal);
        },
        [loginUrl, withR2, packageId](LoginTarget& t, int r) { chinaNetLoginFinished(t, loginUrl, withR2, packageId, r); });
}

void ownLoginAfterProbe(LoginTarget& target, const std::string& probe) {
    if (probe == "0") {
        QNCommon::addLog("[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，并网络直通");
        target.settleOnlineStatus(true);
        return;
    }
    const portal::ProbeAnswer answer = portal::ProbeAnswer::read(probe);
    if (answer.isFailure()) {
        static const char* const lines[] = {
            "[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，但网络异常",
            "[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，但网络检测解析头信息异常",
            "[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，但网络检测解析loginurl异常",
        };
        QNCommon::addLog(lines[answer.failureIndex()]);
        Hud::dismiss();
        showLocalizedAlert("QNNetErrorForWait");
        target.reportOutcome(SessionOutcome::probeFailed(*carrierFor(QN_NET_KIND_QUORELWIFI), probe, false));
        return;
    }
    if (QNCommon::getSSID() != "QuorelWiFi") {
        // The device left the hotspot between the dispatcher and the probe.
        target.reportOutcome({SessionOutcome::Kind::LeftHotspot});
        target.endWithoutAction();
        return;
    }

    QNCommon::addLog("[QNNewMainViewController][loginQuorelWiFi]QuorelWiFi 认证开始");
    const std::string uid = QNSettingData::getUserID();
    const std::string userName = uid.empty() ? QNSettingData::getCID() : QNSettingData::getCID() + "-" + uid;
    const std::optional<std::string> password = QNSettingData::getUserToken();
    // The holder hands out a fresh model until one is stored: the model is
    // handed back, so that the values written here are the ones kept.
    std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
    info->setLoginUrl(probe);
    info->setUserName(userName);
    info->setUserPwd(password);
    QNLoginInstance::setUserInfo(info);
    target.stepOffMain([probe, userName, password = password.value_or("")]() -> LoginTarget::Step {
        platform::Json result = QNQuorelWiFiProtocol::loginByFormUsernamePassword(probe, userName, password);
        return [result = std::move(result)](LoginTarget& t) { ownLoginFinished(t, result); };
    });
}

}  // namespace connection
