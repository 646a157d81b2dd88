/*
 * Builds an Api-host request whose missing session id still goes out, as an empty parameter.
 */
#include "core/QNAddDurationProtocol.h"

#include "core/QNSettingData.h"

QNAddDurationProtocol::QNAddDurationProtocol(const std::optional<std::string>& sessionId) {
    setBaseUrlWithHostPath(QNHostKind::Api, "ics/addduration");
    addParamValue("sessionId", sessionId.value_or(""));
    addParamValue("uid", QNSettingData::getUserID());
}
