/*
 * Builds the ics/iosIndex request on the API host, with its parameters set once, at construction.
 */
#include "core/QNSettingProcol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"

QNSettingProcol::QNSettingProcol() {
    setBaseUrlWithHostPath(QNHostKind::Api, "ics/iosIndex");
    addParamValue("uid", QNSettingData::getUserID());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("channel", "appstore");
}
