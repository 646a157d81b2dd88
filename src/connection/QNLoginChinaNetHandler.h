#pragma once

#include <memory>

#include "core/QNHTTPUtil.h"

class QNMainContentView;
class QNNewMainViewHandler;

// Ends a China Telecom session in the background, without the connection
// screen: the stop report of a lent-account session (repeated once on the
// backup host when it fails), then the portal logout. One handler per
// logout; the stop request keeps it alive until its last callback.
// Main thread.
class QNLoginChinaNetHandler : public QNHTTPRequestDelegate, public std::enable_shared_from_this<QNLoginChinaNetHandler> {
public:
    // Its own tags, one below the connection screen's.
    static constexpr int REQUEST_TYPE_CHINANET_R2_STOP = 16;
    static constexpr int REQUEST_TYPE_CHINANET_R2_RESTOP = 17;

    static std::shared_ptr<QNLoginChinaNetHandler> create() { return std::make_shared<QNLoginChinaNetHandler>(); }

    // The stop report of the saved lent session, tag 16; on the backup host, tag 17.
    void stopChinaNetR2Protocol(bool isUserStop);
    void reStopChinaNetR2Protocol(bool isUserStop);
    // The portal logout; neither flag changes what it does here.
    void logoutChinaNetWifiIsStopSuccess(bool logoutSuccess, bool stopSuccess);

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // Never attached: the background logout shows nothing.
    std::shared_ptr<QNNewMainViewHandler> newMainViewHandler;
    std::shared_ptr<QNMainContentView> mainContentView;

private:
    void sendStop(bool isUserStop, int tag, bool onBackup);
};
