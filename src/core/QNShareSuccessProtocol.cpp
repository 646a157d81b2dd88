/*
 * Builds the coupon/executeEvent request in its constructor, from one field of the caller's
 * dictionary and the stored user and application data.
 */
#include "core/QNShareSuccessProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/RequestParams.h"

using namespace core::request;

QNShareSuccessProtocol::QNShareSuccessProtocol(const platform::Json& info) {
    setBaseUrlWithHostPath(QNHostKind::Coupon, "coupon/executeEvent");
    addParamValue("event", objectText(info, "shareEventId"));
    // An empty user id becomes nothing, so uid is left out instead of being sent blank.
    addParamValue("uid", nonEmpty(QNSettingData::getUserID()));
    addParamValue("appVersion", QNCommon::getAppVersion());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("channel", "appstore");
    addParamValue("publishType", "appstore");
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
}
