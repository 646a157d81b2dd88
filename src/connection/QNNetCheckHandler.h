#pragma once

#include <memory>

namespace connection {
class CarrierSessionOwner;
}

// Logs the current carrier session out without the connection screen, when
// a purchased package has expired (background fetch, the screen's own
// expiry check). Holds only the session's owner, which the application
// hands it: each call starts its own handler.
class QNNetCheckHandler {
public:
    explicit QNNetCheckHandler(std::shared_ptr<connection::CarrierSessionOwner> owner) : owner_(std::move(owner)) {}

    // China Telecom: the stop report of a lent-account session, else the
    // portal logout at once. China Mobile: the stop report, then the portal
    // logout. Any other network: nothing. Returns once the stop report is
    // sent (or the direct logout is done). Main thread.
    void doAsyLogoutWifi();

private:
    std::shared_ptr<connection::CarrierSessionOwner> owner_;
};
