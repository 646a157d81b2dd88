/*
 * Builds an Info-host request: user, version and place parameters join the base's common ones.
 */
#include "core/QNActivityProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/RequestParams.h"

using namespace core::request;

QNActivityProtocol::QNActivityProtocol(const platform::Json& info) {
    (void)info;
    setBaseUrlWithHostPath(QNHostKind::Info, "activ/activityList");
    addParamValue("uid", nonEmpty(QNSettingData::getUserID()));
    addParamValue("appVersion", QNCommon::getAppVersion());
    addParamValue("channel", "appstore");
    // The base constructor already set this name, so the value is replaced in place, not sent
    // twice.
    addParamValue("publishType", "appstore");
    addParamValue("location", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
}
