#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class QNMainContentView;
class QNMainTableView;
class QNNewMainViewController;

// Carries the status of a flow that runs without the connection screen (the
// background logout handlers) to a status view when one is attached;
// without one the status is only recorded.
class QNNewMainViewHandler {
public:
    // Records n; an attached status view shows it on the main loop.
    void updateStatus(int32_t n);
    // 2 when the access point is logged in, else 4; the overlay goes.
    void setStatusConnectedOrStatusOK();

    int32_t curStatus() const { return curStatus_.load(); }

    std::weak_ptr<QNMainContentView> mainContentView;
    std::weak_ptr<QNMainTableView> mainTableView;
    std::weak_ptr<QNNewMainViewController> newMainVC;

private:
    std::atomic<int32_t> curStatus_{0};
};
