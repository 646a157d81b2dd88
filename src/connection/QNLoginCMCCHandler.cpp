#include "connection/QNLoginCMCCHandler.h"

#include "connection/CarrierSteps.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PortalLogouts.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNMainContentView.h"
#include "connection/QNNewMainViewHandler.h"
#include "platform/notify/NotificationCenter.h"

std::shared_ptr<QNLoginCMCCHandler> QNLoginCMCCHandler::create(std::shared_ptr<connection::CarrierSessionOwner> owner) {
    auto handler = std::make_shared<QNLoginCMCCHandler>();
    handler->sessionOwner = std::move(owner);
    handler->newMainViewHandler = std::make_shared<QNNewMainViewHandler>();
    handler->mainContentView = std::make_shared<QNMainContentView>();
    return handler;
}

void QNLoginCMCCHandler::stopCMCCR2Protocol(bool isUserStop) {
    connection::CarrierSessionReports::holding(shared_from_this(), sessionOwner)
        ->stopReport(connection::carrierOf(connection::kCmccSteps), isUserStop);
}

void QNLoginCMCCHandler::logoutAfterStop(const core::Carrier&, bool, bool stopSuccess) {
    logoutCMCCWifi(stopSuccess);
}

void QNLoginCMCCHandler::logoutCMCCWifi(bool stopSuccess) {
    // The button goes to the handler's own view, which no screen shows; the
    // screen hears that the portal let the device go, so that it does not
    // go on showing a session that is over.
    std::shared_ptr<QNMainContentView> view = mainContentView;
    connection::logoutByForm(connection::carrierOf(connection::kCmccSteps), stopSuccess, true,
                             {sessionOwner,
                              [] { platform::NotificationCenter::defaultCenter().post(kQNNotificationCarrierLoggedOut); },
                              [view](bool enable) {
                                  if (view) view->updateBtnEnable(enable);
                              }});
}
