// The China Mobile login with a purchased package, the choice of the
// package card (and the sheet that lets the user choose), and the re-checks
// of a package session. Main loop; the probe and the portal's exchanges
// run off it and hand their results back.

#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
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
                                 [](QNNewMainViewController& s, std::string result) {
                                     connection::cmccPackageLoginAfterProbe(s, result);
                                 });
}

void QNNewMainViewController::startLoginCMCCWithPackage(const std::string& loginUrl) {
    connection::cmccPackageLogin(*this, loginUrl);
}

std::shared_ptr<QNPfsyncList> QNNewMainViewController::keepCardList() {
    pfsyncList_ = QNPfsyncList::instance();
    return pfsyncList_;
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
