/*
 * Builds the coupon lookup in its constructor, taking the id out of info through objectText.
 */
#include "core/QNQueryCouponProtocol.h"

#include "core/RequestParams.h"

using namespace core::request;

QNQueryCouponProtocol::QNQueryCouponProtocol(const platform::Json& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/query");
    addParamValue("couponId", objectText(info, "couponId"));
}
