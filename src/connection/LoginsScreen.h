#pragma once

#include <memory>

class QNMainContentView;

namespace connection {

class StatusDetection;

// What the screen's logins (SessionLogins) and the end of a lent session
// (LentSessionEnd), which the logins own, use of the connection screen.
// Main loop.
class LoginsScreen {
public:
    virtual ~LoginsScreen() = default;
    virtual const std::shared_ptr<QNMainContentView>& mainContentView() const = 0;
    virtual StatusDetection& statusDetection() = 0;
    // The status checked afresh.
    virtual void checkStatusAndUpdate() = 0;
    // The screen's connectivity hooks, once a re-check found the
    // session still online.
    virtual void checkNetworkConnected() = 0;
};

}  // namespace connection
