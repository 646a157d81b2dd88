#pragma once

#include <memory>

#include "connection/CarrierSessionReports.h"

class QNMainContentView;
class QNNewMainViewHandler;

namespace connection {
class CarrierSessionOwner;
}

// Ends a China Mobile session in the background, without the connection
// screen: the stop report, sent by the session's reports (repeated once on
// the backup host when it fails), then the portal logout with the stop's
// outcome. One handler per logout; the reports of its stop keep it alive
// until their last callback. Main thread.
class QNLoginCMCCHandler : public connection::HeadlessReportsScreen,
                           public std::enable_shared_from_this<QNLoginCMCCHandler> {
public:
    // With its private status relay and a status view that no screen shows;
    // it ends the session of owner.
    static std::shared_ptr<QNLoginCMCCHandler> create(std::shared_ptr<connection::CarrierSessionOwner> owner);

    // The stop report of the saved session.
    void stopCMCCR2Protocol(bool isUserStop);
    // The portal logout; stopSuccess says whether the server took the stop.
    void logoutCMCCWifi(bool stopSuccess);
    // The stop report's reply leads to the portal logout.
    void logoutAfterStop(const core::Carrier& carrier, bool logoutSuccess, bool stopSuccess) override;

    std::shared_ptr<QNNewMainViewHandler> newMainViewHandler;
    std::shared_ptr<QNMainContentView> mainContentView;
    std::shared_ptr<connection::CarrierSessionOwner> sessionOwner;
};
