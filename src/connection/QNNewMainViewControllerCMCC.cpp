// The China Mobile login with a lent account, its portal logout and the
// re-checks of a lent session.

#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"

void QNNewMainViewController::loginCMCCWifiWithCountBeanStep(const std::shared_ptr<QNCountBean>&, int) { endWithoutAction(); }
void QNNewMainViewController::loginCMCCWifiWithResultWithCountBeanStep(const std::string&, const std::shared_ptr<QNCountBean>&, int) {}
bool QNNewMainViewController::needRetry() { return true; }
bool QNNewMainViewController::needRetryJX() { return true; }
void QNNewMainViewController::saveR2LoginResult() {}
void QNNewMainViewController::saveR2JXLoginResult() {}
void QNNewMainViewController::doR2Logic() {}
void QNNewMainViewController::logoutCMCCWifi(bool) { endWithoutAction(); }
void QNNewMainViewController::logoutCMCCWifiStopSuccess(bool, bool) { endWithoutAction(); }
void QNNewMainViewController::reconnectWhenCMCCLoginWithR2() {}
void QNNewMainViewController::reconnectWhenChinaNetLoginWithR2() {}
