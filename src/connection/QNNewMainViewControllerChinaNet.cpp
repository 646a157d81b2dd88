// The China Telecom login and logout of the connection screen. The probe
// runs on networkConnectionQueue and the portal's exchanges on the shared
// pool; the rest runs on the main loop with their results.

#include "connection/PortalLogouts.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/loop/MainLoop.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"

using namespace platform::ui;
using platform::formatText;

void QNNewMainViewController::loginChinaNetWifi() {
    probeForLogin(connection::carrierFor(QN_NET_KIND_CHINANET)->probe,
                  [](QNNewMainViewController& s, const std::string& result) { s.loginChinaNetWifiWithResult(result); });
}

void QNNewMainViewController::probeForLogin(int networkType,
                                            std::function<void(QNNewMainViewController&, const std::string&)> next) {
    auto op = std::make_shared<QNCheckNetworkAuthenticationOperation>();
    op->setNetworkType(networkType);
    std::weak_ptr<ViewController> weak = weak_from_this();
    op->finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
        [weak, next = std::move(next)](const std::optional<std::string>& result) {
            platform::MainLoop::main().post([weak, next, r = result.value_or("1")] {
                if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) next(*s, r);
            });
        },
        [](const std::optional<std::string>&) {}, [](const std::optional<std::string>&) {});
    ++*pending_;
    op->setCompletionBlock([pending = pending_] { --*pending; });
    loginAwaitsProbe_ = true;
    networkConnectionQueue_->addOperation(op);
}

void QNNewMainViewController::loginChinaNetWifiWithResult(const std::string& result) {
    LoginStep loginStep(*this);
    connection::chinaNetLoginAfterProbe(*this, result);
}

void QNNewMainViewController::logoutChinaNetWifiStopSuccess(bool logoutSuccess, bool stopSuccess) {
    pfsyncBean_.reset();
    // A lent session whose stop the server did not take: the next grant
    // request tells it when the session ended.
    if (logoutSuccess && !stopSuccess && QNSettingData::isChinaNetLoginWithR2()) {
        QNSettingData::saveR2LastLogoutFailTime(formatText("%lld", QNSettingData::getCurTime()));
    }
    connection::logoutChinaNetPortal(
        {"[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，logoutUrl[%@]",
         "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线返回内容-------start------",
         "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线返回内容-------end------"},
        logoutTarget());
}

connection::LogoutTarget QNNewMainViewController::logoutTarget() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<QNNewMainViewController>(weak.lock()); };
    return {[self] {
                if (auto s = self()) s->reportOutcome({connection::SessionOutcome::Kind::LoggedOut});
            },
            [self](bool enable) {
                auto s = self();
                if (s && s->mainContentView_) s->mainContentView_->updateBtnEnable(enable);
            },
            // The time-based logout of a lent session may start again once
            // this one has ended.
            [self] {
                if (auto s = self()) s->sessionEnding_ = false;
            }};
}
