/*
 * Builds the coupon/bind request around an optional code; addCouponClientParams then appends the
 * user and client fields to this same object.
 */
#include "core/QNSingleCouponProtocol.h"

#include "core/QNSettingData.h"
#include "core/RequestParams.h"

using namespace core::request;

QNSingleCouponProtocol::QNSingleCouponProtocol(const std::optional<std::string>& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/bind");
    addParamValue("bindType", "");
    addParamValue("channelCode", "nvex");
    addParamValue("source", "client");
    addParamValue("code", info);
    addCouponClientParams(*this);
}
