/*
 * Builds the msg/iosUpdate request from the application's own version and build, read at the
 * moment of construction.
 */
#include "core/QNVersionUpdateProtocol.h"

#include "core/QNCommon.h"

QNVersionUpdateProtocol::QNVersionUpdateProtocol(const platform::Json& info) {
    (void)info;
    setBaseUrlWithHostPath(QNHostKind::ApiTls, "msg/iosUpdate");
    addParamValue("appVersion", QNCommon::getAppVersion());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("channel", "appstore");
    addParamValue("publishType", "appstore");
}
