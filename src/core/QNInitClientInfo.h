#pragma once

#include <memory>

#include "core/QNManager.h"

// The start-up driver the splash screen creates: it runs the coordinator's
// tasks and remembers whether the run succeeded.
class QNInitClientInfo : public QNManagerDelegate, public std::enable_shared_from_this<QNInitClientInfo> {
public:
    // A new driver that has already started its run.
    static std::shared_ptr<QNInitClientInfo> init();

    // Starts a new run: the registration, the location lookup and the
    // client configuration. The report may arrive before this returns.
    void startInit();
    bool isInitSuccess() const { return isInitSuccess_; }

    void onMangerFinished() override;
    void onMangerFailed() override;

private:
    bool isInitSuccess_ = false;
};
