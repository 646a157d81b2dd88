/*
 * Builds the request from the caller's feature text and the user id stored at construction time.
 */
#include "core/QNPfsyncProtocol.h"

#include "core/QNSettingData.h"

QNPfsyncProtocol::QNPfsyncProtocol(const std::optional<std::string>& feature) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "cs/pfsync");
    addParamValue("feature", feature);
    addParamValue("uid", QNSettingData::getUserID());
}
