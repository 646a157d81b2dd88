/*
 * Builds the stop report from the session id and a flag sent as "Y" or "N".
 */
#include "portal/QNChinaNetR2StopProtocol.h"

QNChinaNetR2StopProtocol::QNChinaNetR2StopProtocol(const std::optional<std::string>& sessionID, bool isUserStop) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/r2stop");
    addParamValue("sessionId", sessionID);
    addParamValue("isUserStop", isUserStop ? "Y" : "N");
}
