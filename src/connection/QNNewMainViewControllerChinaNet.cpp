// The China Telecom login and logout of the connection screen.

#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"

void QNNewMainViewController::loginChinaNetWifi() {
    QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证暂不可用");
    endWithoutAction();
}

void QNNewMainViewController::logoutChinaNetWifiStopSuccess(bool, bool) {
    QNCommon::addLog("[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线暂不可用");
    endWithoutAction();
}
