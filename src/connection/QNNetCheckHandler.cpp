#include "connection/QNNetCheckHandler.h"

#include "connection/CarrierLogins.h"

void QNNetCheckHandler::doAsyLogoutWifi() {
    const connection::Carrier* carrier = connection::currentCarrier();
    if (!carrier) return;
    const bool stopReport = carrier->logoutStart(false) == connection::LogoutStart::StopReport;
    if (auto logout = stopReport ? carrier->backgroundStopReport : carrier->backgroundPortalLogout) logout();
}
