/*
 * Builds the r2stop request, with the user's part in the stop sent as "Y" or "N".
 */
#include "portal/QNCMCCR2StopProtocol.h"

QNCMCCR2StopProtocol::QNCMCCR2StopProtocol(const std::optional<std::string>& sessionID, bool isUserStop) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/r2stop");
    addParamValue("sessionId", sessionID);
    addParamValue("isUserStop", isUserStop ? "Y" : "N");
}
