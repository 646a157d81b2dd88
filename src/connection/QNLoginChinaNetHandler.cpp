#include "connection/QNLoginChinaNetHandler.h"

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PortalLogouts.h"
#include "connection/QNConnectionStatus.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"
#include "portal/QNChinaNetR2StopProtocol.h"

void QNLoginChinaNetHandler::stopChinaNetR2Protocol(bool isUserStop) {
    sendStop(isUserStop, REQUEST_TYPE_CHINANET_R2_STOP, false);
}

void QNLoginChinaNetHandler::reStopChinaNetR2Protocol(bool isUserStop) {
    sendStop(isUserStop, REQUEST_TYPE_CHINANET_R2_RESTOP, true);
}

void QNLoginChinaNetHandler::sendStop(bool isUserStop, int tag, bool onBackup) {
    connection::sendTagged(std::make_shared<QNChinaNetR2StopProtocol>(connection::reportSessionId(), isUserStop), shared_from_this(), tag,
                           onBackup);
}

void QNLoginChinaNetHandler::logoutChinaNetWifiIsStopSuccess(bool, bool) {
    // No screen: the button has nowhere to go, and the fail time of a lent
    // session is left to the screen's own logout. The screen hears that the
    // portal let the device go.
    connection::logoutChinaNetPortal(
        {"[QNLoginChinaNetHandler][logoutChinaNetWifi]ChinaNet下线, logoutUrl:[%@]",
         "[QNLoginChinaNetHandler][logoutChinaNetWifi]ChinaNet下线，下线返回内容-----start-----",
         "[QNLoginChinaNetHandler][logoutChinaNetWifi]ChinaNet下线，下线返回内容-----end-----"},
        {[] { platform::NotificationCenter::defaultCenter().post(kQNNotificationCarrierLoggedOut); },
         {},
         {}});
}

void QNLoginChinaNetHandler::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    platform::ui::Hud::dismiss();
    const int tag = connection::requestTag(request);
    // Any reply confirms the stop.
    if (tag == REQUEST_TYPE_CHINANET_R2_STOP || tag == REQUEST_TYPE_CHINANET_R2_RESTOP) {
        logoutChinaNetWifiIsStopSuccess(true, true);
    }
}

void QNLoginChinaNetHandler::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = connection::requestTag(request);
    if (tag == REQUEST_TYPE_CHINANET_R2_STOP) {
        QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 stop失败，重试stop");
        reStopChinaNetR2Protocol(true);
    } else if (tag == REQUEST_TYPE_CHINANET_R2_RESTOP) {
        QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restop失败，开始logout chinanet");
        logoutChinaNetWifiIsStopSuccess(true, false);
        QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", connection::locationAttributes("ChinaNet"));
    }
}
