/*
 * Fills lent-account requests with the parameters shared by both carriers, taking the last grant's
 * details from the caller's report and the user's own values from the stored settings.
 */
#include "portal/R2Params.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"

namespace portal::r2 {

void addGrantParams(QNBaseProcotol& request, const GrantReport& r) {
    request.setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/r2");
    // Handed on as an optional, while the report's other texts are sent as empty values when
    // absent.
    request.addParamValue("ssid", r.ssid);
    request.addParamValue("location", r.location.value_or(""));
    request.addParamValue("city", QNSettingData::getUserCity());
    request.addParamValue("uid", QNSettingData::getUserID());
    request.addParamValue("r2sessionId", r.r2sessionId.value_or(""));
    request.addParamValue("r2rid", r.r2rid.value_or(""));
    request.addParamValue("opCode", r.opCode.value_or(""));
    request.addParamValue("opReason", r.opReason.value_or(""));
    request.addParamValue("wlanHost", r.wlanHost.value_or(""));
    // Without the flag the parameter is left out altogether; with the flag but no text it is sent
    // empty.
    if (r.hasPackageInfo) request.addParamValue("packageInfo", r.packageInfo.value_or(""));
    request.addParamValue("r2LastLogoutFailTime", QNSettingData::getR2LastLogoutFailTime());
    request.addParamValue("r2StartResult", QNSettingData::getR2StartResult());
    if (r.withCoupon) {
        // The flag alone decides: a coupon grant without a code sends an empty couponCode and
        // still no loginTime.
        request.addParamValue("couponCode", r.couponCode.value_or(""));
    } else {
        request.addParamValue("loginTime", QNSettingData::getUserLoginTimestamp());
    }
    // A new request starts without the refusal text of an older one.
    QNSettingData::saveR2FailedReason(std::string());
}

void addDeviceParams(QNBaseProcotol& request) {
    request.addParamValue("innerIp", QNWifiUtil::localWiFiIPAddress());
    request.addParamValue("bssid", QNCommon::getMAC());
}

}  // namespace portal::r2
