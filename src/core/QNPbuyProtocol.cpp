/*
 * Builds the purchase request: the user id and province code come from the settings at
 * construction, the pid from the caller.
 */
#include "core/QNPbuyProtocol.h"

#include "core/QNSettingData.h"

QNPbuyProtocol::QNPbuyProtocol(const std::optional<std::string>& pid) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "cs/pbuy");
    addParamValue("uid", QNSettingData::getUserID());
    addParamValue("pid", pid);
    addParamValue("location", QNSettingData::getUserProvinceCode());
}
