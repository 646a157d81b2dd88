// The carriers' logins and logouts as the connection screen runs them: the
// probe before a login (on the probe queue), the package card the login
// uses and the sheet to choose one, and the portal logouts. The portal's
// exchanges run on the shared pool; the rest runs on the main loop with
// their results.

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/SessionLogins.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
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

void SessionLogins::loginAfterProbe(const Carrier& carrier, ProbeStep next) {
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(carrier.probe);
    std::weak_ptr<SessionLogins> weak = weak_from_this();
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [weak, next = std::move(next), pending = pending_](const std::optional<std::string>& result) {
            // The login's next step is work of the login until it has run:
            // counted before the probe's own count goes.
            platform::MainLoop::main().post([weak, next, r = result.value_or("1"), counted = countedIn(pending)] {
                if (auto s = weak.lock()) s->stepAfterProbe(r, next);
            });
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    ++*pending_;
    op->setCompletionBlock([pending = pending_] { --*pending; });
    loginAwaitsProbe_ = true;
    probeQueue_->addOperation(op);
}

void SessionLogins::loginAfterCheck(std::function<std::string()> check, ProbeStep next) {
    offMainForLogin<std::string>(std::move(check),
                                 [next = std::move(next)](SessionLogins& s, std::string result) { next(s, result); });
}

void SessionLogins::stepAfterProbe(const std::string& result, const ProbeStep& next) {
    LoginStep loginStep(*this);
    next(*this, result);
}

void SessionLogins::lentLoginAfterProbe(const Carrier& carrier, const std::string& result,
                                        const std::shared_ptr<QNCountBean>& account) {
    LoginStep loginStep(*this);
    stepsOf(carrier).lentLoginAfterProbe(*this, result, account);
}

void SessionLogins::packageLoginAfterProbe(const Carrier& carrier, const std::string& result) {
    LoginStep loginStep(*this);
    stepsOf(carrier).packageLoginAfterProbe(*this, result);
}

void SessionLogins::packageLoginAt(const Carrier& carrier, const std::string& loginUrl) {
    stepsOf(carrier).packageLoginAt(*this, loginUrl);
}

void SessionLogins::logoutAtPortal(const Carrier& carrier, bool stopSent) {
    stepsOf(carrier).portalLogout(*this, stopSent);
}

void SessionLogins::doR2Logic() { owner_->clearGrant(std::nullopt, false); }

// The background handlers run the same logouts.
void SessionLogins::logoutAfterStop(const Carrier& carrier, bool logoutSuccess, bool stopSuccess) {
    stepsOf(carrier).logoutAfterStop(*this, logoutSuccess, stopSuccess);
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
    sheetNetwork_ = QNCommon::getSSID();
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
    // A pick after the device moved (before the move was seen) is no pick
    // for the network it is on now.
    const bool moved = QNCommon::getSSID() != sheetNetwork_;
    if (moved || index < 0 || index >= static_cast<int>(sheetPackages_.size())) {
        showButtonEnabled(true);
        Hud::dismiss();
        return;
    }
    pfsyncBean_ = sheetPackages_[static_cast<size_t>(index)];
    setPackageKey(kPackageLoginWithSelectBean, kPackageLoginWithSelectBean);
    // The expiry logout watches the card in use: the one picked.
    if (const Carrier* carrier = currentCarrier(); carrier && carrier->expiryKey) {
        setPackageKey(carrier->expiryKey, formatText("%lld", pfsyncBean_->expireTime));
    }
    onMain([](SessionLogins& s) { s.loginWifi(); }, 0.5);
}

void SessionLogins::closeQuestionsOfNetworkLeft() {
    if (!cardSheet_ || !cardSheet_->isVisible() || QNCommon::getSSID() == sheetNetwork_) return;
    cardSheet_->dismissWithClickedButtonIndex(cardSheet_->destructiveButtonIndex(), false);
}

}  // namespace connection
