// The China Telecom login and logout of the connection screen. The probe
// runs on networkConnectionQueue and the portal's exchanges on the shared
// pool; the rest runs on the main loop with their results.

#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/PortalLogouts.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"
#include "portal/PortalCore.h"
#include "portal/QNCheckNetworkAuthenticationOperation.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;
using platform::formatText;

namespace {

constexpr const char* kChinaNet = "ChinaNet";

// The provinces whose portals log in through their frame page.
bool isFramePortalProvince() {
    const std::string province = QNSettingData::getUserProvince();
    return province == "安徽" || province == "云南" || province == "陕西";
}

}  // namespace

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
    static const char* const lines[] = {
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，并网络直通",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络异常",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络检测解析头信息异常",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络检测解析loginurl异常",
    };
    if (loginEndsAtProbe(result, lines, STATUS_CHINANET_ERROR)) return;
    if (QNCommon::getSSID() != kChinaNet) {
        // The device left the hotspot while the probe ran.
        updateStatus(STATUS_UNSUPPORTED);
        endWithoutAction();
        return;
    }

    // ---- The account ----
    std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
    info->setLoginUrl(result);
    bool withR2 = false;
    std::string packageId;
    dropUnusableSelectedCard(connection::kChinaNetWord);
    if (!pfsyncBean_) {
        pfsyncList_ = QNPfsyncList::instance();
        const auto cards = connection::qualifyingCards(pfsyncList_, connection::kChinaNetWord, true);
        if (cards.size() >= 2) {
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，缓存中有多张卡，提示选择一张");
            Hud::dismiss();
            showSelectCartAndPass();
            return;
        }
        if (cards.size() == 1) {
            pfsyncBean_ = cards.front();
            connection::setPackageKey(kChinaNetPackageExpireTimeKey, formatText("%lld", pfsyncBean_->expireTime));
            packageId = formatText("%ld", pfsyncBean_->pid);
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，缓存中有1张卡，继续认证");
        } else if (std::shared_ptr<QNCountBean> account = QNSettingData::getChinaNetR2CountBean(); account && account->username) {
            info->setUserName(account->username);
            info->setUserPwd(account->password);
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，有R2，使用R2登录");
            withR2 = true;
        } else {
            Hud::dismiss();
            connection::showLocalizedAlert("QNPleaseExchangeOrGetChinaNetR2");
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，无R2，提示获取R2");
            if (mainContentView_) mainContentView_->updateBtnEnable(true);
            return;
        }
    }
    if (!withR2) {
        const auto& account = pfsyncBean_->cardBean->resource;
        info->setUserName(account->username);
        info->setUserPwd(account->password);
    }
    // Kept in the holder, as the probe of the frame portals reads it there
    // (also after a restart, when the holder starts empty).
    QNLoginInstance::setUserInfo(info);

    // ---- The portal login, one attempt ----
    const std::string loginUrl = info->loginUrl().value_or("");
    const std::string user = info->userName().value_or("");
    const std::string password = info->userPwd().value_or("");
    const bool framePortal = isFramePortalProvince();
    if (framePortal) QNCommon::addLog("=====云南|安徽|陕西 ChinaNet认证======");
    loginAtPortalOffMain(
        [loginUrl, user, password, withR2, framePortal] {
            return connection::chinaNetPortalLogin(loginUrl, user, password, withR2, framePortal);
        },
        [loginUrl, withR2, packageId](QNNewMainViewController& s, int r) {
            s.chinaNetLoginFinished(loginUrl, withR2, packageId, r);
        });
}

void QNNewMainViewController::chinaNetLoginFinished(const std::string& loginUrl, bool withR2, const std::string& packageId,
                                                    int r) {
    const std::string host = portal::hostOf(loginUrl).value_or("");

    auto attributes = connection::locationAttributes(kChinaNet, host);
    auto packageAttributes = attributes;
    packageAttributes["packageID"] = packageId;
    if (r == 50) {
        QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，认证成功");
        if (withR2) {
            QNSettingData::saveChinaNetLoginWithR2(true);
            useChinaNetStartProtocol();
            connection::saveLentTimeOut("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，R2认证成功，重新设置R2周期[%lld]");
        } else {
            useChinaNetPStartProtocolTradeId(QNCommon::getSSID(), pfsyncBean_ ? formatText("%lld", pfsyncBean_->tradeId) : std::string());
            QNSettingData::saveChinaNetLoginWithR2(false);
            QNCommon::mobClickEventAttributes("ios_package_login_success", packageAttributes);
        }
        updateStatus(STATUS_NETWORK_OK);
        Hud::dismiss();
        connection::onLoggedIn(*connection::carrierFor(QN_NET_KIND_CHINANET),
                               withR2 ? connection::SessionKind::Lent : connection::SessionKind::Package, *this);
        QNCommon::mobClickEventAttributes("ios_monitor_online_success", attributes);
        return;
    }

    QNCommon::addLog(formatText("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，认证失败[%ld]", r));
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
    Hud::dismiss();
    if (r == -1) {
        // The portal was not reached: the account is not to blame.
        connection::showLocalizedAlert("QNGetOnlineNetError");
    } else if (withR2) {
        QNSettingData::saveR2CountDataTypeCode(std::nullopt, std::nullopt, -1);
        connection::showLocalizedAlert("QNLogFailWithR2");
    } else {
        connection::showLocalizedAlert("QNGetOnlineWithPackageFailed");
        QNCommon::mobClickEventAttributes("ios_package_login_fail", packageAttributes);
    }
    QNSettingData::saveEvaluateWeight(-1);
    QNCommon::mobClickEventAttributes("ios_monitor_online_fail", attributes);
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
    return {[self](int32_t n) {
                if (auto s = self()) s->updateStatus(n);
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
