/*
 * Builds the start report from the session id, the network name sent as "extra", and shared device
 * parameters.
 */
#include "portal/QNChinaNetR2StartProtocol.h"

#include "portal/R2Params.h"

QNChinaNetR2StartProtocol::QNChinaNetR2StartProtocol(const Text& sessionID, const Text& ssid) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/r2start");
    addParamValue("sessionId", sessionID);
    addParamValue("extra", ssid);
    portal::r2::addDeviceParams(*this);
}
