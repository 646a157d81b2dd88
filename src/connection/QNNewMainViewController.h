#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "connection/CarrierSessionOwner.h"
#include "connection/PortalLogouts.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNMainContentView.h"
#include "connection/QNMainTableView.h"
#include "connection/QNNetCheckHandler.h"
#include "connection/SessionLogins.h"
#include "connection/StatusDetection.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/OperationQueue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/ViewController.h"

class QNActivityDataHandler;
class QNCheckShareInfoHandler;
class QNEvaluateView;
class QNPfsyncBean;

// The connection screen, tab 0 of the tab bar. It turns the current Wi-Fi
// network and the answer of a captive-portal probe into one status number,
// shows it (the status view on a known hotspot, the off-hotspot view
// elsewhere), and logs the user in and out with one button; the logins and
// logouts themselves are run by its SessionLogins.
//
// Threads: the screen lives on the main thread, which never waits on the
// network. A detection runs its probe on a thread of its own; the carriers'
// probes run on networkConnectionQueue; the probes, portal logins and
// logouts of the login and logout flows run on the shared pool and hand
// their results back to the main loop, in order, one step at a time. The
// status number, the network type and the busy flag are shared with those
// threads; everything that touches a view or writes a setting is carried
// out on the main loop.
class QNNewMainViewController : public platform::ui::ViewController,
                                public QNMainContentViewDelegate,
                                public QNMainTableViewDelegate,
                                public QNHTTPRequestDelegate,
                                public connection::SessionLogins::Screen,
                                private connection::StatusDetection::Screen {
public:
    // Created through create(): init needs the screen's shared pointer for
    // the package sync it sends. It shows the session of owner, the
    // application's.
    static std::shared_ptr<QNNewMainViewController> create(std::shared_ptr<connection::CarrierSessionOwner> owner);
    explicit QNNewMainViewController(std::shared_ptr<connection::CarrierSessionOwner> owner);
    ~QNNewMainViewController() override;
    std::string className() const override { return "QNNewMainViewController"; }

    // ---- Life cycle and observers ----

    void viewDidLoad() override;
    // Runs when the application has become active.
    void applicationWillResignActive();
    void receiveLoginSuccess();
    void registerNetStatusChangeEvent();

    // ---- Status machine ----

    void checkStatusAndUpdate() override;
    // A detection off the main loop, on the shared pool.
    void checkStatus() { detection_->checkStatus(); }
    void reachabilityChanged();
    // Decides between 2, 3 and 4 once a probe found the internet reachable.
    // On the main loop its own probe runs off it and the status follows.
    void setStatusConnectedOrStatusOK();
    void setupDisplayView();
    // The screen's status and the detections that set it.
    connection::StatusDetection& statusDetection() override { return *detection_; }

    void checkNetworkConnected() override;
    void checkNetworkConnectedWithReachabilityChanged();
    void checkEvaluateWeight();
    void checkNeedFlushPackage();

    // ---- Actions ----

    void onTouchuFunction(const std::shared_ptr<platform::ui::Button>& button) override;
    // The user confirmed adding lent time: a request when little is left,
    // else the alert that enough is left.
    void onTouchuAddDurationFunction(const std::shared_ptr<platform::ui::Button>& button) override;
    void touchActivityViewInConnectedView(const std::optional<std::string>& url) override;
    void touchActivityView(const std::optional<std::string>& url) override;
    void onTouchRow(int row) override;
    void touchNetworkErrorView() override;
    std::shared_ptr<QNPfsyncBean> packageOfCurrentSession() override;
    std::shared_ptr<connection::CarrierSessionOwner> carrierSessionOwner() override { return sessionOwner_; }
    void refreshActivityView();

    // ---- Logins and logouts ----

    // The logins, the logouts, the package card and the session's reports.
    connection::SessionLogins& logins() { return *logins_; }
    // The carrier session's owner, which the application handed the screen.
    connection::CarrierSessionOwner& sessionOwner() { return *sessionOwner_; }

    // Logged in with a package: the expiry logout once the package expired.
    void reconnectWhenLoginWithPackage(const core::Carrier& carrier);

    // ---- Requests ----

    // The purchased-package sync, tagged 4 or 19; only for a signed-in user.
    // Its reply comes to requestFinished / requestFailed.
    void updateData(int tag);
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // ---- State ----

    int32_t curStatus() const { return detection_->status(); }
    uint32_t networkStatus() const { return detection_->networkStatus(); }
    bool isGettingStattus() const { return detection_->isGettingStattus(); }
    bool isNetworkConnected() const { return isNetworkConnected_; }
    const std::shared_ptr<QNMainContentView>& mainContentView() const override { return mainContentView_; }
    const std::shared_ptr<QNMainTableView>& mainTableView() const { return mainTableView_; }

    // Detection threads, probe operations, portal exchanges and portal
    // logouts (the background handlers' too, whose outcome the screen
    // hears of) not yet ended, their last hand-over to the main loop
    // included (tests wait for none).
    int pendingChecks() const { return pending_->load() + connection::portalLogoutsInFlight(); }

private:
    // The detection's hold on its screen.
    void drawStatus(int32_t n) override;
    // The session's being logged out began or ended: the status view and
    // the overlay follow.
    void drawSessionEnding();
    void setButtonEnabled(bool enable) override;
    Poster poster() override;
    std::shared_ptr<void> hold() override;
    // A background handler logged the device out of the portal.
    void carrierLoggedOut();
    // Whether the connectivity hooks run: the internet is reachable and the
    // screen is checking, off a login, or off the known hotspots.
    bool isConnectedForHooks() const;
    // The rating prompt, the share check and the activity list, each when
    // due; the views are refreshed with the list when it arrives (with an
    // empty one too, when asked).
    void runConnectedHooks(bool refreshOnEmptyList);

    // Shared with the threads, which may outlive the screen.
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    // First: the detection, the logins and the network check use it.
    std::shared_ptr<connection::CarrierSessionOwner> sessionOwner_;
    bool isNetworkConnected_ = false;

    std::shared_ptr<QNMainTableView> mainTableView_;
    std::shared_ptr<QNMainContentView> mainContentView_;
    QNNetCheckHandler netCheckHandler_;
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler_;
    std::shared_ptr<QNActivityDataHandler> activityDataHandler_;
    std::shared_ptr<QNEvaluateView> evaluateView_;

    std::shared_ptr<platform::OperationQueue> networkConnectionQueue_;
    std::shared_ptr<platform::OperationQueue> checkNetworkTypeQueue_;
    std::unique_ptr<connection::StatusDetection> detection_;
    // Last: it goes before the detection and the views it uses.
    std::shared_ptr<connection::SessionLogins> logins_;

    platform::ObserverToken becameActiveObserver_;
    platform::ObserverToken loginSuccessObserver_;
    platform::ObserverToken refreshActivityObserver_;
    platform::ObserverToken reachabilityObserver_;
    platform::ObserverToken carrierLoggedOutObserver_;
    platform::ObserverToken sessionEndingObserver_;
};
