// The China Mobile login with a purchased package, the choice of the
// package card (and the sheet that lets the user choose), and the re-checks
// of a package session. Main loop; the probe and the portal's exchanges
// run off it and hand their results back.

#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "portal/PortalCore.h"
#include "portal/QNCMCCProtocol.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;
using platform::formatText;

namespace {

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

// The carrier word of the network the device is on; nothing off the
// carriers' hotspots.
const char* carrierWord() {
    const connection::Carrier* carrier = connection::currentCarrier();
    return carrier ? carrier->word : nullptr;
}

}  // namespace

// ---- The card ----

void QNNewMainViewController::dropUnusableSelectedCard(const char* word) {
    if (!pfsyncBean_) return;
    // A card that could not be deciphered has no account to log in with; one
    // that expired or serves the other carrier would only be refused.
    const QNPfsyncBean& card = *pfsyncBean_;
    const bool otherCarrier = card.ssid && !platform::containsIgnoringCase(*card.ssid, word);
    if (card.holdsAccount() && card.expireTime > connection::nowMs() && !otherCarrier) return;
    QNCommon::addLog("[QNNewMainViewController]所选Quorel享包不可用，重新选择");
    pfsyncBean_.reset();
}

void QNNewMainViewController::showSelectCartAndPass() {
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
    // Only the cards that can log in here and now are offered.
    sheetPackages_.clear();
    if (const char* word = carrierWord()) {
        sheetPackages_ = connection::qualifyingCards(pfsyncList_ ? pfsyncList_ : QNPfsyncList::instance(), word, false);
    }
    cardSheet_ = ActionSheet::create(std::nullopt, weakAs<ActionSheetDelegate>());
    int k = 1;
    for (const auto& package : sheetPackages_) {
        cardSheet_->addButtonWithTitle(formatText("#%d %@", k++, package->productName.value_or("")));
    }
    cardSheet_->setDestructiveButtonIndex(cardSheet_->addButtonWithTitle(localized("QNCancleTitle")));
    cardSheet_->show();
}

void QNNewMainViewController::actionSheetClickedButtonAtIndex(ActionSheet&, int index) {
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
    if (index < 0 || index >= static_cast<int>(sheetPackages_.size())) {
        if (mainContentView_) mainContentView_->updateBtnEnable(true);
        Hud::dismiss();
        return;
    }
    pfsyncBean_ = sheetPackages_[static_cast<size_t>(index)];
    connection::setPackageKey(connection::kPackageLoginWithSelectBean, connection::kPackageLoginWithSelectBean);
    // The expiry logout watches the card in use: the one picked.
    if (const char* word = carrierWord()) {
        connection::setPackageKey(connection::expireKeyFor(word), formatText("%lld", pfsyncBean_->expireTime));
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(0.5, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->loginWifi();
    });
}

// ---- China Mobile package login ----

void QNNewMainViewController::loginCMCCWithPackage() {
    offMainForLogin<std::string>([] { return QNCMCCProtocol::isNetworkAuthentication(); },
                                 [](QNNewMainViewController& s, std::string result) { s.loginCMCCWithPackageProbe(result); });
}

void QNNewMainViewController::loginCMCCWithPackageProbe(const std::string& result) {
    QNCommon::addLog(formatText("loginUrl:%@", result));
    static const char* const lines[] = {
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络直通",
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络异常",
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络检测头信息异常",
        "[QNNewMainViewController][loginCMCCWithPackage]CMCC认证，网络检测获取loginurl异常",
    };
    if (loginEndsAtProbe(result, lines, statusAfterCMCCProbeError(result, true))) return;
    Hud::show(localized("QNGetOnline"), HudMask::Clear);
    startLoginCMCCWithPackage(result);
}

void QNNewMainViewController::startLoginCMCCWithPackage(const std::string& loginUrl) {
    QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]----START----");
    std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
    info->setLoginUrl(loginUrl);
    std::string packageId;
    dropUnusableSelectedCard(connection::kCmccWord);
    if (!pfsyncBean_) {
        pfsyncList_ = QNPfsyncList::instance();
        const auto cards = connection::qualifyingCards(pfsyncList_, connection::kCmccWord, false);
        if (cards.empty()) {
            endWithoutAction();
            return;
        }
        if (cards.size() >= 2) {
            QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，缓存中有多张卡，提示选择一张");
            Hud::dismiss();
            showSelectCartAndPass();
            return;
        }
        pfsyncBean_ = cards.front();
        connection::setPackageKey(kCmccPackageExpireTimeKey, formatText("%lld", pfsyncBean_->expireTime));
        packageId = formatText("%ld", pfsyncBean_->pid);
        QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，缓存中有1张卡，继续认证");
    } else {
        QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，_pfsyncBean不为空");
        // A card still selected from before a background expiry logout, with
        // no new pick since: it is not used again.
        const std::optional<std::string> cmccExpiry = connection::packageKey(kCmccPackageExpireTimeKey);
        const std::optional<std::string> chinaNetExpiry = connection::packageKey(kChinaNetPackageExpireTimeKey);
        if (((cmccExpiry && cmccExpiry->empty()) || (chinaNetExpiry && chinaNetExpiry->empty())) &&
            connection::packageKey(connection::kPackageAutoLogout) == std::optional<std::string>(connection::kPackageAutoLogout) &&
            connection::packageKey(connection::kPackageLoginWithSelectBean) !=
                std::optional<std::string>(connection::kPackageLoginWithSelectBean)) {
            pfsyncBean_.reset();
            connection::setPackageKey(connection::kPackageAutoLogout, "");
            connection::setPackageKey(connection::kPackageLoginWithSelectBean, "");
            endWithoutAction();
            return;
        }
    }
    const auto& account = pfsyncBean_->cardBean->resource;
    info->setUserName(account->username);
    info->setUserPwd(account->password);
    QNLoginInstance::setUserInfo(info);

    loginAtPortalOffMain(
        [loginUrl, username = info->userName().value_or(""), password = info->userPwd().value_or("")] {
            return connection::cmccPortalLogin(loginUrl, username, password,
                                               "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，认证失败",
                                               "[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，重试认证开始");
        },
        [loginUrl, packageId](QNNewMainViewController& s, int r) { s.packageLoginFinished(loginUrl, packageId, r); });
}

void QNNewMainViewController::packageLoginFinished(const std::string& loginUrl, const std::string& packageId, int r) {
    auto attributes = connection::locationAttributes("CMCC", portal::hostOf(loginUrl).value_or(""));
    auto packageAttributes = attributes;
    packageAttributes["packageID"] = packageId;

    if (r == 0) {
        QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，认证成功");
        connection::onLoggedIn(*connection::carrierFor(QN_NET_KIND_CMCC), connection::SessionKind::Package, *this, [this] {
            // The package's clock starts now, whatever a lent grant used before.
            QNSettingData::clearStartTime();
            connection::saveLentTimeOut("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证成功，重新设置周期[%lld]");
            QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证成功,发送start信息开始");
            useCMCCPStartProtocolTradeId("cmcc", pfsyncBean_ ? formatText("%lld", pfsyncBean_->tradeId) : std::string());
        });
        QNCommon::mobClickEventAttributes("ios_package_login_success", packageAttributes);
        // The session-start reply settles the status, the overlay and the button.
        return;
    }

    doR2Logic();
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
    Hud::dismiss();
    if (r == -3 || r == -4) {
        connection::showLocalizedAlert("QNGetOnlineErrorHost");
    } else {
        QNCommon::addLog("[QNNewMainViewController][startLoginCMCCWithPackage]CMCC认证，Quorel享包认证失败");
        connection::showLocalizedAlert("QNGetOnlineWithPackageFailed");
        QNCommon::mobClickEventAttributes("ios_package_login_fail", packageAttributes);
    }
    QNSettingData::saveEvaluateWeight(-1);
    QNCommon::mobClickEventAttributes("ios_monitor_online_fail", attributes);
}

// ---- Re-checks of a logged-in package session ----

void QNNewMainViewController::reconnectWhenCMCCLoginWithPackage() {
    const int64_t now = connection::nowMs();
    checkNetworkConnected();
    const std::optional<std::string> expiry = connection::packageKey(kCmccPackageExpireTimeKey);
    if (!expiry || expiry->empty() || core::reply::leadingInteger(*expiry).value_or(0) >= now) return;
    netCheckHandler_.doAsyLogoutWifi();
    pfsyncBean_.reset();
    connection::setPackageKey(kCmccPackageExpireTimeKey, "");
}

void QNNewMainViewController::reconnectWhenChinaNetLoginWithPackage() {
    const int64_t now = connection::nowMs();
    checkNetworkConnected();
    const std::optional<std::string> expiry = connection::packageKey(kChinaNetPackageExpireTimeKey);
    if (!expiry || expiry->empty() || core::reply::leadingInteger(*expiry).value_or(0) >= now) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(0.1, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->doAsyLogout();
    });
    pfsyncBean_.reset();
    connection::setPackageKey(kChinaNetPackageExpireTimeKey, "");
}
