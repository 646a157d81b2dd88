/*
 * Builds the whole request in its constructor: target, caller's values, device parameters, then
 * the package information of the stored R2 login result.
 */
#include "portal/QNCMCCR2StartProtocol.h"

#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "portal/R2Params.h"

QNCMCCR2StartProtocol::QNCMCCR2StartProtocol(const Text& sessionID, const Text& r1LogoutUrl, const Text& ssid,
                                             const Text& r1rid) {
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/r2start");
    addParamValue("sessionId", sessionID);
    addParamValue("extra", ssid);
    addParamValue("logoutUrl", r1LogoutUrl);
    addParamValue("r1rid", r1rid);
    portal::r2::addDeviceParams(*this);
    std::optional<platform::Json> result = QNSettingData::getR2LoginResult();
    // Without a stored result, or without that field in it, an empty string is passed.
    addParamValue("packageInfo", result ? core::reply::textOf(*result, "packageInfo").value_or("") : std::string());
}
