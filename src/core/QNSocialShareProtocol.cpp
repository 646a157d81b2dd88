/*
 * Builds the config/client request on the coupon host from stored user data and the application's
 * version alone.
 */
#include "core/QNSocialShareProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/RequestParams.h"

using namespace core::request;

QNSocialShareProtocol::QNSocialShareProtocol(const platform::Json& info) {
    (void)info;
    setBaseUrlWithHostPath(QNHostKind::Coupon, "config/client");
    // Without a stored user id the parameter is left out and the request is still built.
    addParamValue("uid", nonEmpty(QNSettingData::getUserID()));
    addParamValue("appVersion", QNCommon::getAppVersion());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("channel", "appstore");
    addParamValue("publishType", "appstore");
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
}
