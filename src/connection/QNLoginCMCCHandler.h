#pragma once

#include <memory>

#include "core/QNHTTPUtil.h"

class QNMainContentView;
class QNNewMainViewHandler;

// Ends a China Mobile session in the background, without the connection
// screen: the stop report (repeated once on the backup host when it fails),
// then the portal logout with the stop's outcome. One handler per logout;
// the stop request keeps it alive until its last callback. Main thread.
class QNLoginCMCCHandler : public QNHTTPRequestDelegate, public std::enable_shared_from_this<QNLoginCMCCHandler> {
public:
    // Its own tags, one below the connection screen's.
    static constexpr int REQUEST_TYPE_CMCC_R2_STOP = 8;
    static constexpr int REQUEST_TYPE_CMCC_R2_RESTOP = 11;

    // With its private status relay and a status view that no screen shows.
    static std::shared_ptr<QNLoginCMCCHandler> create();

    // The stop report of the saved session, tag 8; on the backup host, tag 11.
    void stopCMCCR2Protocol(bool isUserStop);
    void CMCCReStopR2Protocol(bool isUserStop);
    // The portal logout; stopSuccess says whether the server took the stop.
    void logoutCMCCWifi(bool stopSuccess);

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    std::shared_ptr<QNNewMainViewHandler> newMainViewHandler;
    std::shared_ptr<QNMainContentView> mainContentView;

private:
    void sendStop(bool isUserStop, int tag, bool onBackup);
};
