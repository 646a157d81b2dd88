/*
 * Builds the whole coupon request in its constructor, from the user's stored place, the app build,
 * the device model and one value of the caller's info.
 */
#include "core/QNGetCouponProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/RequestParams.h"
#include "platform/device/DeviceInfo.h"

using namespace core::request;

QNGetCouponProtocol::QNGetCouponProtocol(const platform::Json& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/get");
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("model", platform::DeviceInfo::model());
    // Capitals here, where the feedback request sends "ios".
    addParamValue("platform", "IOS");
    addParamValue("couponDefId", objectText(info, "couponDefId"));
}
