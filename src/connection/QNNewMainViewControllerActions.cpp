// The connection screen's answers to the user: the action button, the
// activity links and the screens it opens.

#include "connection/ConnectionHelpers.h"
#include "connection/ConnectionNavigation.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "shell/QNScreenRouter.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;
using platform::Json;
using platform::localized;

namespace {

// A link holding this text anywhere, in any letter case, is handled inside the app. The exact link
// names compared further down all begin with it.
constexpr const char* kInternalMarker = "QNActivityListInternalUrl";


}  // namespace

// ---- The action button ----

void QNNewMainViewController::onTouchuFunction(const std::shared_ptr<Button>&) {
    mainContentView_->updateBtnEnable(false);
    // Any type but 2 queues a re-read of the network type, which runs off the main loop so that
    // the press never waits for it.
    if (networkStatus() != 2) {
        // Refreshed in the background for the next press; a newer press
        // drops the refresh still waiting.
        checkNetworkTypeQueue_->cancelAll();
        // The queued operation holds the screen weakly, so a refresh still waiting does not keep
        // it alive.
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto op = std::make_shared<platform::BlockOperation>([weak] {
            auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock());
            if (!s) return;
            s->detection_->updateNetWorkStatus();
            // The operation's strong reference may be the last one. Handing it to the main loop
            // keeps the screen, with its views, from being destroyed on the queue's thread.
            connection::releaseOnMain(std::move(s));
        });
        // Counted before it is queued, so pendingChecks() cannot miss it. The completion block
        // captures the shared counter rather than the screen, which may be gone by then.
        ++*pending_;
        op->setCompletionBlock([pending = pending_] { --*pending; });
        checkNetworkTypeQueue_->addOperation(op);
    }
    mainContentView_->updateBtnEnable(true);
    // This reads the type again without waiting for the refresh, so a press usually ends here on
    // the old value and the next one benefits.
    if (networkStatus() != 2) {
        const std::string ssid = QNCommon::getSSID();
        if (ssid.empty()) connection::showLocalizedAlert("QNNetMustConnectWiFi");
        else connection::showAlertMessage(platform::Localizer::shared().format("QNGetOnlineConnectionWiFiButNewError", ssid));
        return;
    }
    // A press is a chance to deliver the stops the maker is still owed.
    sessionOwner_->deliverOwedStops();
    mainContentView_->updateBtnEnable(false);
    // Only STATUS_NETWORK_OK makes the press a logout; every other status, the error ones
    // included, starts a login.
    if (curStatus() != STATUS_NETWORK_OK) {
        logins_->loginWifi();
    } else {
        Hud::show(localized("QNShutdownning"), HudMask::Clear);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The logout starts from a later turn of the main loop, so this handler returns first with
        // the overlay already requested. If the screen goes within the 0.1 seconds, no logout
        // starts.
        platform::MainLoop::main().postAfter(0.1, [weak] {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->logins().logoutWifi();
        });
    }
}

// ---- Activities and the off-hotspot view ----

void QNNewMainViewController::touchActivityView(const std::optional<std::string>& url) {
    if (url && !url->empty()) touchActivityViewInConnectedView(url);
    else connection::jumpToNotificationView(navigationController());
}

void QNNewMainViewController::touchActivityViewInConnectedView(const std::optional<std::string>& url) {
    if (!url || url->empty()) {
        connection::jumpToNotificationView(navigationController());
        return;
    }
    using namespace connection;
    // A link without the marker opens as a web page. The marked ones are then compared exactly,
    // case included: "QNActivityListInternalUrlBuy" leads to the purchase screen, while
    // "qnactivitylistinternalurlbuy" passes the marker test, matches no branch and does nothing.
    if (!platform::containsIgnoringCase(*url, kInternalMarker)) {
        goActivityWebPage(navigationController(), *url);
    } else if (*url == "QNActivityListInternalUrlLogin") {
        if (isUserSignIn()) Hud::showSuccess("已登录");
    } else if (*url == "QNActivityListInternalUrlPackage") {
        if (isUserSignIn()) goThinkPackageViewController(navigationController(), 0);
    } else if (*url == "QNActivityListInternalUrlBuy") {
        if (isUserSignIn()) goBuyViewController(navigationController());
    } else if (*url == "QNActivityListInternalUrlCoupon") {
        if (isUserSignIn()) goCouponViewController(navigationController());
    }
}

void QNNewMainViewController::onTouchRow(int row) {
    if (!QNSettingData::getUserID().empty()) {
        // Row 1 passes 1 and row 2 passes 2; other rows do nothing for a signed-in user. Without a
        // user ID, any row leads to the login screen.
        if (row == 1 || row == 2) connection::goThinkPackageViewController(navigationController(), row == 2 ? 2 : 1);
    } else {
        connection::goLoginViewController();
    }
}

void QNNewMainViewController::touchNetworkErrorView() { QNScreenRouter::shared().open(QNScreen::NetworkError, Json::object(), navigationController()); }

void QNNewMainViewController::refreshActivityView() {
    // Either view may be null here, so each is refreshed on its own.
    if (mainTableView_) mainTableView_->updateActivityImageView();
    if (mainContentView_) mainContentView_->updateActivityViewDetail();
}

std::shared_ptr<QNPfsyncBean> QNNewMainViewController::packageOfCurrentSession() {
    // A chosen card wins outright, without the validity and account tests that the search below
    // applies.
    if (const auto& chosen = logins_->selectedCard()) return chosen;
    // After a restart the chosen card is gone: the session's package is the
    // first usable one of the carrier, as the card choice takes it.
    const connection::Carrier* carrier = connection::currentCarrier();
    const char* word = carrier ? carrier->word : nullptr;
    if (!word) return nullptr;
    const auto& records = QNPfsyncList::instance()->pfsyncList();
    if (!records) return nullptr;
    for (const auto& bean : *records) {
        // The first match in list order is returned. A package without an ssid is compared as
        // empty text, so it cannot match a non-empty carrier word.
        if (bean && bean->isValid() && bean->holdsAccount() && platform::containsIgnoringCase(bean->ssid.value_or(""), word)) {
            return bean;
        }
    }
    return nullptr;
}
