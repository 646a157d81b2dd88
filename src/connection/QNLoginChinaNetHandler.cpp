#include "connection/QNLoginChinaNetHandler.h"

#include "connection/CarrierSteps.h"
#include "connection/PortalLogouts.h"
#include "connection/QNConnectionStatus.h"
#include "platform/notify/NotificationCenter.h"

void QNLoginChinaNetHandler::stopChinaNetR2Protocol(bool isUserStop) {
    connection::CarrierSessionReports::holding(shared_from_this(), sessionOwner)
        ->stopReport(connection::carrierOf(connection::kChinaNetSteps), isUserStop);
}

void QNLoginChinaNetHandler::logoutAfterStop(const core::Carrier&, bool logoutSuccess, bool stopSuccess) {
    logoutChinaNetWifiIsStopSuccess(logoutSuccess, stopSuccess);
}

void QNLoginChinaNetHandler::logoutChinaNetWifiIsStopSuccess(bool, bool stopSuccess) {
    // No screen: the button has nowhere to go, and the fail time of a lent
    // session is left to the screen's own logout. The screen hears that the
    // portal let the device go. A stop the maker did not answer is owed all
    // the same.
    connection::logoutByAddress(
        connection::carrierOf(connection::kChinaNetSteps), stopSuccess, std::nullopt,
        {"[QNLoginChinaNetHandler][logoutChinaNetWifi]ChinaNet下线, logoutUrl:[%@]",
         "[QNLoginChinaNetHandler][logoutChinaNetWifi]ChinaNet下线，下线返回内容-----start-----",
         "[QNLoginChinaNetHandler][logoutChinaNetWifi]ChinaNet下线，下线返回内容-----end-----"},
        {sessionOwner,
         [] { platform::NotificationCenter::defaultCenter().post(kQNNotificationCarrierLoggedOut); },
         {}});
}
