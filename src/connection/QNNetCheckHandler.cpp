#include "connection/QNNetCheckHandler.h"

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"

void QNNetCheckHandler::doAsyLogoutWifi() {
    const connection::Carrier* carrier = connection::currentCarrier();
    if (!carrier || owner_->endingOf(*carrier) == connection::CarrierSessionOwner::Ending::Running) return;
    const connection::CarrierSteps& steps = connection::stepsOf(*carrier);
    if (steps.logoutStart(*owner_, false) != connection::LogoutStart::StopReport) {
        if (steps.backgroundPortalLogout) steps.backgroundPortalLogout(owner_);
        return;
    }
    // The session's owner says whether its stop is owed: a lent session
    // beside the expired package reports its stop once, here or at its end.
    if (owner_->beginStop(*carrier, false)) {
        if (steps.backgroundStopReport) steps.backgroundStopReport(owner_);
    } else if (steps.backgroundPortalLogout) {
        steps.backgroundPortalLogout(owner_);
    } else {
        owner_->logoutEnded();
    }
}
