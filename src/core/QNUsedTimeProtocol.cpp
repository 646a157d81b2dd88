/*
 * Builds the coupon/queryUserTimingRecord request for the stored user id and a fixed platform.
 */
#include "core/QNUsedTimeProtocol.h"

#include "core/QNSettingData.h"

QNUsedTimeProtocol::QNUsedTimeProtocol() {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/queryUserTimingRecord");
    addParamValue("uid", QNSettingData::getUserID());
    addParamValue("platform", "ios");
}
