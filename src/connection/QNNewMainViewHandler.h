#pragma once

#include <cstdint>
#include <memory>

class QNMainContentView;
class QNMainTableView;
class QNNewMainViewController;

// Carries the status of a flow that runs without the connection screen (the
// background logout handlers) to a status view when one is attached. It
// keeps no status of its own: what is shown is the status view's, as the
// detection publishes it; without a view the status goes nowhere.
class QNNewMainViewHandler {
public:
    // An attached status view shows n on the main loop.
    void updateStatus(int32_t n);
    // 2 when the access point is logged in, else 4; the overlay goes.
    void setStatusConnectedOrStatusOK();

    std::weak_ptr<QNMainContentView> mainContentView;
    std::weak_ptr<QNMainTableView> mainTableView;
    std::weak_ptr<QNNewMainViewController> newMainVC;
};
