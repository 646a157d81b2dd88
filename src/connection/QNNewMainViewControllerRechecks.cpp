// The re-checks of a logged-in package session on a carrier hotspot: its
// expiry logout. A lent session's re-checks are LentSessionEnd's.

#include "connection/CarrierLogins.h"
#include "connection/PackageCards.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/loop/MainLoop.h"

using platform::ui::ViewController;

// ---- Re-checks of a logged-in package session ----

void QNNewMainViewController::reconnectWhenLoginWithPackage(const core::Carrier& carrier) {
    const int64_t now = connection::nowMs();
    checkNetworkConnected();
    const std::optional<std::string> expiry = connection::packageKey(carrier.expiryKey);
    if (!expiry || expiry->empty() || core::reply::leadingInteger(*expiry).value_or(0) >= now) return;
    if (connection::stepsOf(carrier).expiryLogoutDeferred) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        platform::MainLoop::main().postAfter(0.1, [weak] {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->logins().doAsyLogout();
        });
    } else {
        netCheckHandler_.doAsyLogoutWifi();
    }
    logins_->selectedCard().reset();
    connection::setPackageKey(carrier.expiryKey, "");
}
