#include "connection/QNNetCheckHandler.h"

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"

void QNNetCheckHandler::doAsyLogoutWifi() {
    const connection::Carrier* carrier = connection::currentCarrier();
    if (!carrier || connection::logoutUnderWay()) return;
    if (carrier->logoutStart(false) != connection::LogoutStart::StopReport) {
        if (carrier->backgroundPortalLogout) carrier->backgroundPortalLogout();
        return;
    }
    // The session's owner says whether its stop is owed: a lent session
    // beside the expired package reports its stop once, here or at its end.
    if (connection::beginStop(*carrier, false)) {
        if (carrier->backgroundStopReport) carrier->backgroundStopReport();
    } else if (carrier->backgroundPortalLogout) {
        carrier->backgroundPortalLogout();
    } else {
        connection::logoutEnded();
    }
}
