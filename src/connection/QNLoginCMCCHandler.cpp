#include "connection/QNLoginCMCCHandler.h"

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PortalLogouts.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNMainContentView.h"
#include "connection/QNNewMainViewHandler.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"
#include "portal/QNCMCCR2StopProtocol.h"

std::shared_ptr<QNLoginCMCCHandler> QNLoginCMCCHandler::create() {
    auto handler = std::make_shared<QNLoginCMCCHandler>();
    handler->newMainViewHandler = std::make_shared<QNNewMainViewHandler>();
    handler->mainContentView = std::make_shared<QNMainContentView>();
    return handler;
}

void QNLoginCMCCHandler::stopCMCCR2Protocol(bool isUserStop) { sendStop(isUserStop, REQUEST_TYPE_CMCC_R2_STOP, false); }

void QNLoginCMCCHandler::CMCCReStopR2Protocol(bool isUserStop) { sendStop(isUserStop, REQUEST_TYPE_CMCC_R2_RESTOP, true); }

void QNLoginCMCCHandler::sendStop(bool isUserStop, int tag, bool onBackup) {
    connection::sendTagged(std::make_shared<QNCMCCR2StopProtocol>(connection::reportSessionId(), isUserStop), shared_from_this(), tag,
                           onBackup);
}

void QNLoginCMCCHandler::logoutCMCCWifi(bool stopSuccess) {
    // The button goes to the handler's own view, which no screen shows; the
    // screen hears that the portal let the device go, so that it does not
    // go on showing a session that is over.
    std::shared_ptr<QNMainContentView> view = mainContentView;
    connection::logoutCMCCPortal(stopSuccess, true,
                                 {[] { platform::NotificationCenter::defaultCenter().post(kQNNotificationCarrierLoggedOut); },
                                  [view](bool enable) {
                                      if (view) view->updateBtnEnable(enable);
                                  },
                                  {}});
}

void QNLoginCMCCHandler::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    platform::ui::Hud::dismiss();
    // Any reply confirms the stop; its content is not read.
    const int tag = connection::requestTag(request);
    if (tag == REQUEST_TYPE_CMCC_R2_STOP) {
        QNCommon::addLog("[QNNewMainViewController][requestFinished]R2 stop信息发成功");
        logoutCMCCWifi(true);
    } else if (tag == REQUEST_TYPE_CMCC_R2_RESTOP) {
        QNCommon::addLog("[QNNewMainViewController][requestFinished]R2 stop重试信息发送成功");
        logoutCMCCWifi(true);
    }
}

void QNLoginCMCCHandler::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = connection::requestTag(request);
    if (tag == REQUEST_TYPE_CMCC_R2_STOP) {
        QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 stop失败，重试stop");
        CMCCReStopR2Protocol(true);
    } else if (tag == REQUEST_TYPE_CMCC_R2_RESTOP) {
        QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 重试stop失败，开始登出R2,重试stop失败不影响登出");
        logoutCMCCWifi(false);
        QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", connection::locationAttributes("CMCC"));
    }
}
