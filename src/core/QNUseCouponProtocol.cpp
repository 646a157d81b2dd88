/*
 * Builds the coupon/use request from two ids in the caller's dictionary, together with the stored
 * location and the device model.
 */
#include "core/QNUseCouponProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/RequestParams.h"
#include "platform/device/DeviceInfo.h"

using namespace core::request;

QNUseCouponProtocol::QNUseCouponProtocol(const platform::Json& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/use");
    // An id may be text or a number: 123 and "123" give the same parameter.
    addParamValue("code", objectText(info, "couponId"));
    addParamValue("sessionId", objectText(info, "sessionId"));
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("model", platform::DeviceInfo::model());
    addParamValue("uid", QNSettingData::getUserID());
}
