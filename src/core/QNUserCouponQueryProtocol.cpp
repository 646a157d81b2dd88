/*
 * Builds the coupon/queryUserCoupon request, which adds just the stored user id.
 */
#include "core/QNUserCouponQueryProtocol.h"

#include "core/QNSettingData.h"

QNUserCouponQueryProtocol::QNUserCouponQueryProtocol() {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/queryUserCoupon");
    addParamValue("uid", QNSettingData::getUserID());
}
