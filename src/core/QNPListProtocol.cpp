/*
 * Builds the catalogue request, taking the province code from the settings at construction.
 */
#include "core/QNPListProtocol.h"

#include "core/QNSettingData.h"

QNPListProtocol::QNPListProtocol() {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "cs/plist");
    addParamValue("location", QNSettingData::getUserProvinceCode());
}
