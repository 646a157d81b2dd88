/*
 * Builds the coupon activation request entirely in its constructor: the coupon's id comes from
 * info, the rest from the settings, the app build and the device as they stand at that moment.
 */
#include "core/QNActiveCouponProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/RequestParams.h"
#include "platform/device/DeviceInfo.h"

using namespace core::request;

QNActiveCouponProtocol::QNActiveCouponProtocol(const platform::Json& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/active");
    addParamValue("couponId", objectText(info, "couponId"));
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("model", platform::DeviceInfo::model());
}
