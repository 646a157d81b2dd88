// The China Mobile package login and the re-checks of package sessions.

#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"

void QNNewMainViewController::loginCMCCWithPackage() {
    QNCommon::addLog("[QNNewMainViewController][loginCMCCWithPackage]Quorel享包认证暂不可用");
    endWithoutAction();
}

void QNNewMainViewController::reconnectWhenCMCCLoginWithPackage() {
    QNCommon::addLog("[QNNewMainViewController][reconnectWhenCMCCLoginWithPackage]Quorel享包检查暂不可用");
}

void QNNewMainViewController::reconnectWhenChinaNetLoginWithPackage() {
    QNCommon::addLog("[QNNewMainViewController][reconnectWhenChinaNetLoginWithPackage]Quorel享包检查暂不可用");
}
