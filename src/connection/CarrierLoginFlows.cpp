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

void showLoggingIn() { Hud::show(platform::Localizer::shared().text("QNGetOnline"), HudMask::Clear); }

std::string tradeIdOf(const std::shared_ptr<QNPfsyncBean>& card) {
    return card ? formatText("%lld", card->tradeId) : std::string();
}

void takeCardAccount(UserInfoModel& info, const QNPfsyncBean& card) {
    const auto& account = card.cardBean->resource;
    info.setUserName(account->username);
    info.setUserPwd(account->password);
}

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

std::map<std::string, std::string> withPackageId(std::map<std::string, std::string> attributes,
                                                 const std::string& packageId) {
    attributes["packageID"] = packageId;
    return attributes;
}

namespace {

std::string jsonText(const platform::Json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : platform::dumpJson(*it);
}

void ownLoginFinished(LoginTarget& target, const platform::Json& result,
                      const std::optional<QNCarrierSession::PortalLogout>& logout) {
    const std::string code = jsonText(result, "result_code");
    const std::string message = jsonText(result, "result_msg");
    const Carrier& own = *carrierFor(QN_NET_KIND_QUORELWIFI);
    if (code == "0") {
        QNCommon::addLog("[QNNewMainViewController][loginQuorelWiFi]QuorelWiFi 认证成功");
        target.reportOutcome({SessionOutcome::Kind::LoggedIn});
        Hud::dismiss();
        onLoggedIn(own, SessionKind::Own, target, logout, std::nullopt, [&target] { target.showButtonEnabled(true); });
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

void loginAtPortal(LoginTarget& target, std::function<PortalLogin()> login,
                   std::function<void(LoginTarget&, const PortalLogin&)> done) {
    // The attempt's reading travels back to the main loop, which stores it
    // with the outcome.
    target.stepOffMain([login = std::move(login), done = std::move(done)]() -> LoginTarget::Step {
        PortalLogin o = login();
        // An exchange a quit cut short is no outcome: the session stays as
        // it was, as after a kill, and the relaunch finishes it.
        if (platform::ThreadPool::stopRequested()) return [](LoginTarget&) {};
        return [o = std::move(o), done](LoginTarget& t) {
            if (o.record) QNSettingData::saveR2LoginResult(*o.record);
            done(t, o);
        };
    });
}

namespace {

PortalAnswer portalAnswerOf(const PortalLogin& login, bool accepted, bool refused, bool repeated) {
    if (accepted) return PortalAnswer::Accepted;
    if (!refused || !repeated) return PortalAnswer::Refused;
    return login.heldLogout && login.heldLogout->value() ? PortalAnswer::Held : PortalAnswer::Unclosable;
}

}  // namespace

const std::optional<QNCarrierSession::PortalLogout>& sessionLogoutOf(const PortalLogin& login, PortalAnswer answer) {
    // The session kept is the one the portal opened on the first post:
    // never the refused post's own fields.
    return answer == PortalAnswer::Held ? login.heldLogout : login.logout;
}

std::optional<PortalAnswer> sessionAnswer(LoginTarget& target, const PortalLogin& login, bool accepted, bool refused,
                                          bool repeated, const char* tag) {
    const PortalAnswer answer = portalAnswerOf(login, accepted, refused, repeated);
    if (answer == PortalAnswer::Held) {
        QNCommon::addLog(formatText("%@重复认证被拒绝，设备仍已放行，沿用会话", tag));
    } else if (answer == PortalAnswer::Unclosable) {
        QNCommon::addLog(formatText("%@重复认证被拒绝，设备仍已放行，但门户未给出下线方式，不作为本机会话", tag));
        target.sessionOwner().lentLoginRefused(std::nullopt);
        target.reportOutcome({SessionOutcome::Kind::LetThrough});
        target.endWithoutAction();
        return std::nullopt;
    }
    return answer;
}

bool loginEndsAtProbe(LoginTarget& target, const std::string& result, const char* const (&lines)[4],
                      const Carrier& carrier, bool packageLogin) {
    if (result == "0") {
        QNCommon::addLog(lines[0]);
        if (target.sessionOwner().loggedIn()) {
            target.settleOnlineStatus(true);
        } else {
            // Let through with no session of this application here (none
            // posted, or one whose portal's answer left nothing to close it
            // with): online, but not by a login of this application, so
            // nothing is shown as its session.
            target.reportOutcome({SessionOutcome::Kind::LetThrough});
            target.endWithoutAction();
        }
        return true;
    }
    const portal::ProbeAnswer answer = portal::ProbeAnswer::read(result);
    if (!answer.isFailure()) return false;
    QNCommon::addLog(lines[1 + answer.failureIndex()]);
    target.reportOutcome(SessionOutcome::probeFailed(stepsOf(carrier).probeErrorStatus(result, packageLogin)));
    Hud::dismiss();
    showLocalizedAlert("QNGetOnlineNetError");
    return true;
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
        target.reportOutcome(SessionOutcome::probeFailed(kOwnSteps.probeErrorStatus(probe, false)));
        return;
    }
    if (QNCommon::getSSID() != carrierFor(QN_NET_KIND_QUORELWIFI)->ssid) {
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
        QNQuorelWiFiProtocol attempt;
        platform::Json result = attempt.loginByFormUsernamePassword(probe, userName, password);
        return [result = std::move(result), logout = attempt.getLogout()](LoginTarget& t) {
            ownLoginFinished(t, result, logout);
        };
    });
}

namespace {

void loginOwn(CarrierTarget& target) {
    if (!QNSettingData::getUserID().empty()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]QuorelWiFi认证,已登录，认证开始");
        target.loginAfterCheck([] { return QNQuorelWiFiProtocol::isNetworkAuthentication(); }, &ownLoginAfterProbe);
    } else {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]QuorelWiFi认证,请先登录后再体验QuorelWiFi");
        target.endWithoutAction();
        target.goLoginViewController();
    }
}

}  // namespace

// The own hotspot reports no sessions: its logout is its portal's, and the
// background has none for it.
const CarrierSteps kOwnSteps{
    QN_NET_KIND_QUORELWIFI,
    [](const std::string&, bool) { return STATUS_QUORELWIFI_ERROR; },
    &loginOwn,
    nullptr,
    nullptr,
    nullptr,
    [](const CarrierSessionOwner&, bool) { return LogoutStart::Portal; },
    nullptr,
    [](LoginTarget& t, bool) { t.logoutQuorelWiFi(); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    false,
    false,
    false,
    nullptr,
    nullptr,
    false,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace connection
