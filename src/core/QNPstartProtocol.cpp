/*
 * Builds the session-start report wholly in its constructor: the TLS host and path are set, then
 * seven parameters are added, with the user id, place and addresses read at construction time.
 */
#include "core/QNPstartProtocol.h"

#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"

QNPstartProtocol::QNPstartProtocol(const std::optional<std::string>& ssid, const std::optional<std::string>& tradeId) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "cs/pstart");
    addParamValue("uid", QNSettingData::getUserID());
    addParamValue("ssid", ssid);
    addParamValue("tradeId", tradeId);
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("innerIp", QNWifiUtil::localWiFiIPAddress());
    addParamValue("remoteIp", QNWifiUtil::remoteIPAddress());
    addParamValue("city", QNSettingData::getUserCity());
}
