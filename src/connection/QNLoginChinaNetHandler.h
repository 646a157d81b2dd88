#pragma once

#include <memory>

#include "connection/CarrierSessionReports.h"

class QNMainContentView;
class QNNewMainViewHandler;

namespace connection {
class CarrierSessionOwner;
}

// Ends a China Telecom session in the background, without the connection
// screen: the stop report of a lent-account session, sent by the session's
// reports (repeated once on the backup host when it fails), then the portal
// logout. One handler per logout; the reports of its stop keep it alive
// until their last callback. Main thread.
class QNLoginChinaNetHandler : public connection::HeadlessReportsScreen,
                               public std::enable_shared_from_this<QNLoginChinaNetHandler> {
public:
    // It ends the session of owner.
    static std::shared_ptr<QNLoginChinaNetHandler> create(std::shared_ptr<connection::CarrierSessionOwner> owner) {
        auto handler = std::make_shared<QNLoginChinaNetHandler>();
        handler->sessionOwner = std::move(owner);
        return handler;
    }

    // The stop report of the saved lent session.
    void stopChinaNetR2Protocol(bool isUserStop);
    // The portal logout; neither flag changes what it does here.
    void logoutChinaNetWifiIsStopSuccess(bool logoutSuccess, bool stopSuccess);
    // The stop report's reply leads to the portal logout.
    void logoutAfterStop(const core::Carrier& carrier, bool logoutSuccess, bool stopSuccess) override;

    // Never attached: the background logout shows nothing.
    std::shared_ptr<QNNewMainViewHandler> newMainViewHandler;
    std::shared_ptr<QNMainContentView> mainContentView;
    std::shared_ptr<connection::CarrierSessionOwner> sessionOwner;
};
