#include "connection/CarrierLogins.h"

#include <set>

#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNLoginCMCCHandler.h"
#include "connection/QNLoginChinaNetHandler.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/loop/ThreadPool.h"
#include "platform/text/Strings.h"
#include "portal/CmccEngines.h"
#include "portal/QNChinaNetProtocol.h"
#include "wallet/QNPfsyncList.h"

namespace connection {

namespace {

int64_t leadingNumber(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

void loginChinaNet(CarrierTarget& target) {
    if (!QNSettingData::getUserID().empty()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]ChinaNet认证开始");
        target.loginChinaNetWifi();
    } else {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]ChinaNet需要登录后体验");
        target.endWithoutAction();
        showLocalizedAlert("QNMustLogged");
    }
}

void loginCmcc(CarrierTarget& target) {
    QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,开始");
    if (QNPfsyncList::getValidBeanCount() >= 1 && platform::containsIgnoringCase(QNPfsyncList::validSSID(), kCmccWord)) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,Quorel享包可用，直接用Quorel享包登录");
        target.loginCMCCWithPackage();
        QNSettingData::saveCMCCLoginWithR2(false);
    } else if (auto account = QNSettingData::getCMCCR2CountBean()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,R2可用，直接用R2登录");
        target.loginCMCCWifiWithCountBeanStep(account, 2);
        QNSettingData::saveCMCCLoginWithR2(true);
    } else {
        target.endWithoutAction();
        QNCommon::addLog("[QNNewMainViewController][loginWifi]CMCC认证,R2不可用，请先在蜂窝网络获取可用账户");
        showLocalizedAlert("QNWattingFor");
    }
}

void loginOwn(CarrierTarget& target) {
    if (!QNSettingData::getUserID().empty()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]QuorelWiFi认证,已登录，认证开始");
        target.loginQuorelWiFi();
    } else {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]QuorelWiFi认证,请先登录后再体验QuorelWiFi");
        target.endWithoutAction();
        target.goLoginViewController();
    }
}

// China Mobile reports the stop of a package session too, unless the user
// ends it: the portal is then left at once.
LogoutStart cmccLogoutStart(bool userAsked) {
    return !userAsked || QNSettingData::isCMCCLoginWithR2() ? LogoutStart::StopReport : LogoutStart::Portal;
}

LogoutStart chinaNetLogoutStart(bool) {
    return QNSettingData::isChinaNetLoginWithR2() ? LogoutStart::StopReport : LogoutStart::Portal;
}

LogoutStart ownLogoutStart(bool) { return LogoutStart::Portal; }

// The background handlers are not kept here: the reports of a stop are
// detached work that keeps its handler until the last reply, and a direct
// logout is over when the call returns.
const Carrier kCarriers[] = {
    {
        QN_NET_KIND_CMCC, "CMCC", kCmccWord, kCmccPackageExpireTimeKey, "connected_cmcc_img", 0,
        &QNSettingData::getCMCCR2CountBean, &QNSettingData::isCMCCLoginWithR2, &cmccProbeErrorStatus, &loginCmcc,
        &cmccLogoutStart, [](CarrierTarget& t, bool userStop) { t.reports().CMCCStopR2Protocol(userStop); },
        [](CarrierTarget& t) { t.logoutCMCCWifiStopSuccess(true, false); },
        [](CarrierTarget& t) { t.logoutCMCCWifiStopSuccess(true, true); },
        [] { QNLoginCMCCHandler::create()->stopCMCCR2Protocol(false); },
        // A session whose stop needs no sending (it went out, or its start
        // never did): the portal's logout at once.
        [] { QNLoginCMCCHandler::create()->logoutCMCCWifi(true); },
    },
    {
        QN_NET_KIND_CHINANET, "ChinaNet", kChinaNetWord, kChinaNetPackageExpireTimeKey, "connected_chinanet_img", 1,
        &QNSettingData::getChinaNetR2CountBean, &QNSettingData::isChinaNetLoginWithR2,
        [](const std::string&, bool) { return STATUS_CHINANET_ERROR; }, &loginChinaNet, &chinaNetLogoutStart,
        [](CarrierTarget& t, bool userStop) { t.reports().ChinaNetStopR2Protocol(userStop); },
        [](CarrierTarget& t) { t.logoutChinaNetWifiStopSuccess(true, false); },
        [](CarrierTarget& t) { t.logoutChinaNetWifiStopSuccess(true, true); },
        [] { QNLoginChinaNetHandler::create()->stopChinaNetR2Protocol(false); },
        [] { QNLoginChinaNetHandler::create()->logoutChinaNetWifiIsStopSuccess(true, false); },
    },
    {
        QN_NET_KIND_QUORELWIFI, "QuorelWiFi", nullptr, nullptr, "connected_quorelwifi_img", -1, nullptr, nullptr,
        [](const std::string&, bool) { return STATUS_QUORELWIFI_ERROR; }, &loginOwn, &ownLogoutStart,
        nullptr, [](CarrierTarget& t) { t.logoutQuorelWiFi(); }, nullptr, nullptr, nullptr,
    },
};

}  // namespace

const Carrier* carrierFor(int kind) {
    for (const Carrier& c : kCarriers) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

const Carrier* currentCarrier() { return carrierFor(QNWifiUtil::getNetSSIDType()); }

void startLogout(const Carrier& carrier, CarrierTarget& target, bool userAsked) {
    if (carrier.logoutStart(userAsked) == LogoutStart::StopReport) {
        if (std::optional<bool> userStop = beginStop(carrier, userAsked)) {
            carrier.stopReport(target, *userStop);
        } else {
            carrier.portalLogoutStopped(target);
        }
        return;
    }
    carrier.portalLogout(target);
    // The package is over.
    if (userAsked && carrier.expiryKey) setPackageKey(carrier.expiryKey, "");
}

int32_t cmccProbeErrorStatus(const std::string& result, bool packageLogin) {
    if (result == "3" && !packageLogin) return STATUS_CMCC_ERROR;
    const std::string ssid = QNCommon::getSSID();
    return ssid == "CMCC" || platform::equalsIgnoringCase(ssid, "CMCC-WEB") ? STATUS_CMCC_ERROR : STATUS_NO_WIFI;
}

platform::Json engineResultRecord(const std::optional<std::string>& code, const std::optional<std::string>& msg,
                                  const std::optional<std::string>& wlanHost,
                                  const std::optional<std::string>& packageInfo) {
    return platform::Json{{"opCode", code.value_or("")},
                          {"opReason", msg.value_or("")},
                          {"wlanHost", wlanHost.value_or("")},
                          {"packageInfo", packageInfo.value_or("")}};
}

bool portalAllowsRetry(const std::optional<std::string>& code) {
    // The portal's codes after which trying again cannot help.
    static const std::set<std::string> final{"1", "2", "3", "107", "108", "109", "110", "111"};
    return !code || final.count(*code) == 0;
}

PortalLogin cmccPortalLogin(const std::string& loginUrl, const std::string& username, const std::string& password,
                            const char* failLine, const char* retryLine) {
    const portal::CmccEngine engine = portal::cmccEngineForUrl(loginUrl);
    portal::CmccLoginResult result = portal::cmccLogin(engine, loginUrl, username, password);
    if (result.code() != 0) {
        QNCommon::addLog(failLine);
        if (portalAllowsRetry(result.resultCode) && platform::ThreadPool::pauseUnlessStopped(1.0)) {
            QNCommon::addLog(retryLine);
            result = portal::cmccLogin(engine, loginUrl, username, password);
        }
    }
    portal::cmccForgetResult(engine);
    return {result.code(), engineResultRecord(result.resultCode, result.resultMsg, result.wlanHost, result.packageInfo)};
}

PortalLogin chinaNetPortalLogin(const std::string& loginUrl, const std::string& username, const std::string& password,
                                bool withR2, bool framePortal) {
    const portal::PortalTransport& transport = portal::PortalTransport::system();
    const portal::ChinaNetLoginResult result =
        framePortal ? QNChinaNetProtocol::loginThroughFrame(loginUrl, username, password, transport)
                    : QNChinaNetProtocol::login(loginUrl, username, password, transport);
    PortalLogin o;
    o.r = result.code;
    if (withR2) {
        // This login's own reading: a login that never reached the portal's
        // reply records nothing, not what an earlier one read.
        o.record = o.r == 50 ? platform::Json{{"opCode", ""}}
                             : engineResultRecord(result.resultCode, result.resultMsg, result.wlanHost, std::nullopt);
        QNChinaNetProtocol::clearAllStatus();
    }
    return o;
}

void onLoggedIn(const Carrier& carrier, SessionKind session, LoginTarget& target, const std::function<void()>& next) {
    QNSettingData::saveIsLogined();
    switch (session) {
        case SessionKind::Lent:
            // A new grant starts the online clock; a login within the same
            // lent session keeps it.
            lentLoginAccepted(carrier);
            target.armSessionEnd();
            break;
        case SessionKind::Package:
            // A package session replaces whatever lent session was recorded:
            // the portal asked for a login, so it had let that one go.
            if (std::optional<QNCarrierSession::Record> lent = QNCarrierSession::current()) {
                if (const Carrier* of = carrierFor(lent->type == "ChinaNet" ? QN_NET_KIND_CHINANET : QN_NET_KIND_CMCC)) {
                    sessionLetGo(*of);
                }
            }
            // The package's clock starts now: the lent durations still
            // stored are another session's.
            QNSettingData::clearStartTime();
            break;
        case SessionKind::Own:
            QNSettingData::clearStartTime();
            break;
    }
    if (next) next();
    QNCommon::deleteLogFile();
    if (session != SessionKind::Own) QNSettingData::saveEvaluateWeight(1);
}

void saveLentTimeOut(const char* logLine) {
    const std::string duration = QNSettingData::getR2Duration();
    const int64_t timeOut = leadingNumber(duration) - 5;
    if (duration.empty() || timeOut <= 0) return;
    QNCommon::addLog(platform::formatText(logLine, timeOut));
    QNSettingData::setR2LocalSaveTimeOut(platform::formatText("%lld", timeOut));
}

}  // namespace connection
