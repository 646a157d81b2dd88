/*
 * Fills the request in its constructor from the scanned text and two fixed fields, then passes
 * itself to addCouponClientParams for the shared client parameters.
 */
#include "core/QNQRScanProtocol.h"

#include "core/QNSettingData.h"
#include "core/RequestParams.h"

using namespace core::request;

QNQRScanProtocol::QNQRScanProtocol(const std::optional<std::string>& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/createAndBind");
    addParamValue("channelCode", "nvex");
    addParamValue("source", "client");
    addParamValue("QRCode", info);
    addCouponClientParams(*this);
}
