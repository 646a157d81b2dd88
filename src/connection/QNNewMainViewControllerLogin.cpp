// The login and logout dispatchers of the connection screen and the login
// and logout on the maker's own hotspots. The flows run on the main loop;
// their probes and the portal's exchanges run off it, and each result comes
// back to the main loop as the flow's next step.

#include "connection/ConnectionHelpers.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"
#include "portal/ProbeReply.h"
#include "portal/QNQuorelWiFiProtocol.h"

using namespace platform::ui;
using platform::formatText;

namespace {

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

std::string jsonText(const platform::Json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : platform::dumpJson(*it);
}

}  // namespace

// ---- Login dispatcher ----

void QNNewMainViewController::asyLogin() { doAsyLogin(); }

void QNNewMainViewController::doAsyLogin() {
    QNCommon::addLog("[QNNewMainViewController][doAsyLogin]自动认证开始");
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
    loginWifi();
}

void QNNewMainViewController::scheduleAsyLogin(double seconds) {
    autoLoginTimer_.cancel();
    std::weak_ptr<ViewController> weak = weak_from_this();
    autoLoginTimer_ = platform::MainLoop::main().postAfter(seconds, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->asyLogin();
    });
}

void QNNewMainViewController::loginWifi() {
    // One login at a time: two would open two portal sessions and report
    // two starts. A login that is due (the automatic one) gives way to the
    // one asked for now; a start while a login runs joins it.
    autoLoginTimer_.cancel();
    if (loginBusy_) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]认证进行中，不再重复认证");
        return;
    }
    loginBusy_ = true;
    // The dispatcher decides on the network of the moment it runs.
    onMain([](QNNewMainViewController& s) { s.loginDispatch(); });
}

bool QNNewMainViewController::onLoginNetwork() const {
    return loginSsid_.empty() || QNCommon::getSSID() == loginSsid_;
}

void QNNewMainViewController::endWithoutAction() {
    Hud::dismiss();
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
}

void QNNewMainViewController::showButtonEnabled(bool enable) {
    if (mainContentView_) mainContentView_->updateBtnEnable(enable);
}

void QNNewMainViewController::giveUpLogin() {
    endWithoutAction();
    loginBusy_ = false;
    loginAwaitsProbe_ = false;
    checkStatusAndUpdate();
}

void QNNewMainViewController::loginAtPortalOffMain(std::function<connection::PortalLogin()> login,
                                                   std::function<void(connection::LoginTarget&, int)> done) {
    // The engines keep their last answer in module state: it is read and
    // emptied right after the login, on the thread that ran it; the main
    // loop stores it.
    offMainForLogin<connection::PortalLogin>(std::move(login),
                                             [done = std::move(done)](QNNewMainViewController& s, connection::PortalLogin o) {
                                                 if (o.record) QNSettingData::saveR2LoginResult(*o.record);
                                                 done(s, o.r);
                                             });
}

void QNNewMainViewController::loginDispatch() {
    // The login ends here unless it waits for work off the loop, whose
    // result ends it then.
    LoginStep step(*this);
    loginSsid_ = QNCommon::getSSID();
    Hud::show(localized("QNGetOnline"), HudMask::Clear);
    if (const connection::Carrier* carrier = connection::currentCarrier()) {
        carrier->login(*this);
    } else {
        // Off the known hotspots (the device may have left one since the
        // login was asked for) there is nothing to log in to; the overlay
        // shown above must not stay blocking the screen.
        endWithoutAction();
    }
}

// ---- Own hotspot ----

void QNNewMainViewController::loginQuorelWiFi() {
    offMainForLogin<std::string>([] { return QNQuorelWiFiProtocol::isNetworkAuthentication(); },
                                 [](QNNewMainViewController& s, std::string probe) { s.loginQuorelWiFiWithProbe(probe); });
}

void QNNewMainViewController::loginQuorelWiFiWithProbe(const std::string& probe) {
    if (probe == "0") {
        QNCommon::addLog("[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，并网络直通");
        settleOnlineStatus(true);
        return;
    }
    if (portal::ProbeAnswer::read(probe).isFailure()) {
        static const char* const lines[] = {
            "[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，但网络异常",
            "[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，但网络检测解析头信息异常",
            "[QNNewMainViewController][loginQuorelWiFi]已连接到QuorelWiFi，但网络检测解析loginurl异常",
        };
        QNCommon::addLog(lines[portal::ProbeAnswer::read(probe).failureIndex()]);
        Hud::dismiss();
        connection::showLocalizedAlert("QNNetErrorForWait");
        updateStatus(STATUS_QUORELWIFI_ERROR);
        return;
    }
    if (QNCommon::getSSID() != "QuorelWiFi") {
        // The device left the hotspot between the dispatcher and the probe.
        updateStatus(STATUS_UNSUPPORTED);
        endWithoutAction();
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
    offMainForLogin<platform::Json>(
        [probe, userName, password = password.value_or("")] {
            return QNQuorelWiFiProtocol::loginByFormUsernamePassword(probe, userName, password);
        },
        [](QNNewMainViewController& s, platform::Json result) { s.quorelWiFiLoginFinished(result); });
}

void QNNewMainViewController::quorelWiFiLoginFinished(const platform::Json& result) {
    const std::string code = jsonText(result, "result_code");
    const std::string message = jsonText(result, "result_msg");
    if (code == "0") {
        QNCommon::addLog("[QNNewMainViewController][loginQuorelWiFi]QuorelWiFi 认证成功");
        updateStatus(STATUS_NETWORK_OK);
        Hud::dismiss();
        connection::onLoggedIn(*connection::carrierFor(QN_NET_KIND_QUORELWIFI), connection::SessionKind::Own, *this,
                               [this] {
                                   if (mainContentView_) mainContentView_->updateBtnEnable(true);
                               });
        QNSettingData::saveHasLoginQuorelWiFi();
        platform::NotificationCenter::defaultCenter().post(kQuorelWiFiHasLoginSuccessNotification);
        QNCommon::mobClickEventAttributes("ios_monitor_online_success", connection::locationAttributes("QuorelWiFi"));
    } else {
        QNCommon::addLog(formatText("[QNNewMainViewController][loginQuorelWiFi]QuorelWiFi 认证失败,code[%@],msg[%@]", code, message));
        if (mainContentView_) mainContentView_->updateBtnEnable(true);
        Hud::dismiss();
        connection::showAlertMessage(message);
        QNCommon::mobClickEventAttributes("ios_monitor_online_fail", connection::locationAttributes("QuorelWiFi"));
    }
}

void QNNewMainViewController::logoutQuorelWiFi() {
    offMain<int>([] { return QNQuorelWiFiProtocol::loginOut(); },
                 [](QNNewMainViewController& s, int r) { s.quorelWiFiLogoutFinished(r); });
}

void QNNewMainViewController::quorelWiFiLogoutFinished(int r) {
    Hud::dismiss();
    if (r == 0) {
        connection::showLocalizedAlert("QNShutdownSuccess");
        updateStatus(STATUS_CAN_LOGIN);
        QNSettingData::clearLogined();
        QNSettingData::saveLogoutUrl(std::nullopt);  // spent with the session
        QNCommon::deleteLogFile();
    } else {
        connection::showLocalizedAlert("QNShutdownFailed");
    }
    if (mainContentView_) mainContentView_->updateBtnEnable(true);
}

// ---- Logout dispatchers ----

void QNNewMainViewController::doAsyLogout() {
    QNCommon::addLog("[QNNewMainViewController][doAsyLogin]自动下线开始");
    Hud::show(localized("QNShutdownning"), HudMask::Clear);
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(0.1, [weak] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) s->doAsyLogoutWifi();
    });
    if (mainContentView_) mainContentView_->updateBtnEnable(false);
}

void QNNewMainViewController::doAsyLogoutWifi() {
    if (const connection::Carrier* carrier = connection::currentCarrier()) {
        connection::startLogout(*carrier, *this, false);
    } else {
        // Nothing to log out of; the overlay the caller showed goes.
        sessionEnding_ = false;
        endWithoutAction();
    }
}

void QNNewMainViewController::logoutWifi() {
    if (const connection::Carrier* carrier = connection::currentCarrier()) {
        connection::startLogout(*carrier, *this, true);
    } else {
        endWithoutAction();
    }
}
