// The carriers' logins and logouts as the connection screen runs them: the
// probe before a login (on the probe queue), the package card the login
// uses and the sheet to choose one, and the portal logouts. The portal's
// exchanges run on the shared pool; the rest runs on the main loop with
// their results.

#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/SessionLogins.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

using platform::formatText;
using platform::ui::ActionSheet;
using platform::ui::Hud;

namespace connection {

namespace {

// The carrier word of the network the device is on; nothing off the
// carriers' hotspots.
const char* wordOfCurrentCarrier() {
    const Carrier* carrier = currentCarrier();
    return carrier ? carrier->word : nullptr;
}

}  // namespace

void SessionLogins::probeForLogin(int networkType, std::function<void(SessionLogins&, const std::string&)> next) {
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(networkType);
    std::weak_ptr<SessionLogins> weak = weak_from_this();
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [weak, next = std::move(next)](const std::optional<std::string>& result) {
            platform::MainLoop::main().post([weak, next, r = result.value_or("1")] {
                if (auto s = weak.lock()) next(*s, r);
            });
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    ++*pending_;
    op->setCompletionBlock([pending = pending_] { --*pending; });
    loginAwaitsProbe_ = true;
    probeQueue_->addOperation(op);
}

// ---- China Mobile ----

void SessionLogins::doR2Logic() { QNSettingData::saveR2CountDataTypeCode(std::nullopt, std::nullopt, -1); }

void SessionLogins::loginCMCCWifiWithCountBeanStep(const std::shared_ptr<QNCountBean>& account, int step) {
    probeForLogin(carrierFor(QN_NET_KIND_CMCC)->probe, [account, step](SessionLogins& s, const std::string& result) {
        s.loginCMCCWifiWithResultWithCountBeanStep(result, account, step);
    });
}

void SessionLogins::loginCMCCWifiWithResultWithCountBeanStep(const std::string& result,
                                                             const std::shared_ptr<QNCountBean>& account, int step) {
    (void)step;  // always 2: the lent account's one road
    LoginStep loginStep(*this);
    cmccLentLoginAfterProbe(*this, result, account);
}

void SessionLogins::loginCMCCWithPackage() {
    offMainForLogin<std::string>([] { return QNCMCCProtocol::isNetworkAuthentication(); },
                                 [](SessionLogins& s, std::string result) { cmccPackageLoginAfterProbe(s, result); });
}

void SessionLogins::startLoginCMCCWithPackage(const std::string& loginUrl) { cmccPackageLogin(*this, loginUrl); }

void SessionLogins::logoutCMCCWifiStopSuccess(bool, bool) {
    pfsyncBean_ = nullptr;
    logoutCMCCWifi(true);
}

void SessionLogins::logoutCMCCWifi(bool stopSuccess) {
    // The background handler runs the same logout.
    logoutCMCCPortal(stopSuccess, false, logoutTarget());
}

// ---- China Telecom ----

void SessionLogins::loginChinaNetWifi() {
    probeForLogin(carrierFor(QN_NET_KIND_CHINANET)->probe,
                  [](SessionLogins& s, const std::string& result) { s.loginChinaNetWifiWithResult(result); });
}

void SessionLogins::loginChinaNetWifiWithResult(const std::string& result) {
    LoginStep loginStep(*this);
    chinaNetLoginAfterProbe(*this, result);
}

void SessionLogins::logoutChinaNetWifiStopSuccess(bool logoutSuccess, bool stopSuccess) {
    pfsyncBean_.reset();
    // A lent session whose stop the server did not take: the next grant
    // request tells it when the session ended.
    if (logoutSuccess && !stopSuccess && QNSettingData::isChinaNetLoginWithR2()) {
        QNSettingData::saveR2LastLogoutFailTime(formatText("%lld", QNSettingData::getCurTime()));
    }
    logoutChinaNetPortal({"[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，logoutUrl[%@]",
                          "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线返回内容-------start------",
                          "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线返回内容-------end------"},
                         logoutTarget());
}

// ---- The package card ----

void SessionLogins::dropUnusableSelectedCard(const char* word) {
    if (!pfsyncBean_) return;
    // A card that could not be deciphered has no account to log in with; one
    // that expired or serves the other carrier would only be refused.
    const QNPfsyncBean& card = *pfsyncBean_;
    const bool otherCarrier = card.ssid && !platform::containsIgnoringCase(*card.ssid, word);
    if (card.holdsAccount() && card.expireTime > nowMs() && !otherCarrier) return;
    QNCommon::addLog("[QNNewMainViewController]所选Quorel享包不可用，重新选择");
    pfsyncBean_.reset();
}

std::shared_ptr<QNPfsyncList> SessionLogins::keepCardList() {
    pfsyncList_ = QNPfsyncList::instance();
    return pfsyncList_;
}

void SessionLogins::showSelectCartAndPass() {
    showButtonEnabled(false);
    // Only the cards that can log in here and now are offered.
    sheetPackages_.clear();
    if (const char* word = wordOfCurrentCarrier()) {
        sheetPackages_ = qualifyingCards(pfsyncList_ ? pfsyncList_ : QNPfsyncList::instance(), word, false);
    }
    cardSheet_ = ActionSheet::create(std::nullopt, std::weak_ptr<platform::ui::ActionSheetDelegate>(weak_from_this()));
    int k = 1;
    for (const auto& package : sheetPackages_) {
        cardSheet_->addButtonWithTitle(formatText("#%d %@", k++, package->productName.value_or("")));
    }
    cardSheet_->setDestructiveButtonIndex(
        cardSheet_->addButtonWithTitle(platform::Localizer::shared().text("QNCancleTitle")));
    cardSheet_->show();
}

void SessionLogins::actionSheetClickedButtonAtIndex(ActionSheet&, int index) {
    showButtonEnabled(false);
    if (index < 0 || index >= static_cast<int>(sheetPackages_.size())) {
        showButtonEnabled(true);
        Hud::dismiss();
        return;
    }
    pfsyncBean_ = sheetPackages_[static_cast<size_t>(index)];
    setPackageKey(kPackageLoginWithSelectBean, kPackageLoginWithSelectBean);
    // The expiry logout watches the card in use: the one picked.
    if (const char* word = wordOfCurrentCarrier()) {
        setPackageKey(expireKeyFor(word), formatText("%lld", pfsyncBean_->expireTime));
    }
    onMain([](SessionLogins& s) { s.loginWifi(); }, 0.5);
}

}  // namespace connection
