#include "connection/QNNetCheckHandler.h"

#include "connection/QNConnectionStatus.h"
#include "connection/QNLoginCMCCHandler.h"
#include "connection/QNLoginChinaNetHandler.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"

void QNNetCheckHandler::doAsyLogoutWifi() {
    // The handlers are not kept here: a stop request holds its handler until
    // its reply, and a direct logout is over when the call returns.
    switch (QNWifiUtil::getNetSSIDType()) {
        case QN_NET_KIND_CHINANET:
            if (QNSettingData::isChinaNetLoginWithR2()) {
                QNLoginChinaNetHandler::create()->stopChinaNetR2Protocol(false);
            } else {
                QNLoginChinaNetHandler::create()->logoutChinaNetWifiIsStopSuccess(true, false);
            }
            break;
        case QN_NET_KIND_CMCC:
            // A package session reports its stop too, with whatever session
            // id is stored.
            QNLoginCMCCHandler::create()->stopCMCCR2Protocol(false);
            break;
        default:
            break;
    }
}
