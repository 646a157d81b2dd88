#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "connection/QNConnectionStatus.h"
#include "connection/QNMainContentView.h"
#include "connection/QNMainTableView.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/OperationQueue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/ViewController.h"

class QNActivityDataHandler;
class QNCheckShareInfoHandler;
class QNEvaluateView;
class QNPfsyncList;
class QNPfsyncBean;

// The connection screen, tab 0 of the tab bar. It turns the current Wi-Fi
// network and the answer of a captive-portal probe into one status number,
// shows it (the status view on a known hotspot, the off-hotspot view
// elsewhere), and logs the user in and out with one button.
//
// Threads: the screen lives on the main thread. A detection started when the
// application becomes active runs its probe on a thread of its own; the
// China Telecom probe runs on networkConnectionQueue. The status number, the
// network type and the busy flag are shared with those threads; everything
// that touches a view is carried out on the main loop.
class QNNewMainViewController : public platform::ui::ViewController,
                                public QNMainContentViewDelegate,
                                public QNMainTableViewDelegate,
                                public QNHTTPRequestDelegate {
public:
    // Created through create(): init needs the screen's shared pointer for
    // the package sync it sends.
    static std::shared_ptr<QNNewMainViewController> create();
    QNNewMainViewController();
    ~QNNewMainViewController() override;
    std::string className() const override { return "QNNewMainViewController"; }

    // ---- Life cycle and observers ----

    void viewDidLoad() override;
    // Runs when the application has become active.
    void applicationWillResignActive();
    void receiveLoginSuccess();
    void registerNetStatusChangeEvent();

    // ---- Status machine ----

    void checkStatusAndUpdate();
    void checkStatus();
    // The detection itself; checkStatus runs it on a new thread.
    void getNetType();
    void reachabilityChanged();
    // Decides between 2, 3 and 4 once a probe found the internet reachable.
    void setStatusConnectedOrStatusOK();
    // Every status change of the screen goes through here: stored at once,
    // drawn on the main loop.
    void updateStatus(int32_t n);
    void setupDisplayView();
    void updateNetWorkStatus();

    void checkNetworkConnected();
    void checkNetworkConnectedWithReachabilityChanged();
    void checkEvaluateWeight();
    void checkNeedFlushPackage();

    // Runs a probe operation (0 China Mobile, 1 China Telecom) for a
    // re-check of a logged-in session: the action button is disabled while
    // it runs and enabled again when it ends, also when the operation is
    // cancelled; onResult gets the result on the main loop. Returns the
    // operation, which may be cancelled.
    std::shared_ptr<platform::Operation> recheckWithProbe(int networkType,
                                                          std::function<void(const std::string&)> onResult);

    // ---- Actions and navigation ----

    void onTouchuFunction(const std::shared_ptr<platform::ui::Button>& button) override;
    void touchActivityViewInConnectedView(const std::optional<std::string>& url) override;
    void touchActivityView(const std::optional<std::string>& url) override;
    void onTouchRow(int row) override;
    void touchNetworkErrorView() override;
    std::shared_ptr<QNPfsyncBean> packageOfCurrentSession() override;
    void refreshActivityView();
    // Signed in with a positive user id; otherwise opens the sign-in screen.
    bool isUserSignIn();

    void goCouponViewController();
    void goBuyViewController();
    void goSettingHelpViewController();
    void goThinkPackageViewController(int pageIndex);
    void goLoginViewController();
    void jumpToNotificationView();
    // The activity page (web page type 9) for a link.
    void goActivityWebPage(const std::string& url);

    // ---- Logins and logouts ----

    void asyLogin();
    void doAsyLogin();
    // Queues the login dispatcher on the main loop.
    void loginWifi();
    void loginQuorelWiFi();
    void logoutQuorelWiFi();
    void doAsyLogout();
    void doAsyLogoutWifi();
    void logoutWifi();

    // ---- Requests ----

    // The purchased-package sync, tagged 4 or 19; only for a signed-in user.
    void updateData(int tag);
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // ---- State ----

    int32_t curStatus() const { return curStatus_.load(); }
    uint32_t networkStatus() const { return networkStatus_.load(); }
    bool isGettingStattus() const;
    bool isNetworkConnected() const { return isNetworkConnected_; }
    const std::shared_ptr<QNMainContentView>& mainContentView() const { return mainContentView_; }
    const std::shared_ptr<QNMainTableView>& mainTableView() const { return mainTableView_; }
    const std::shared_ptr<QNPfsyncList>& pfsyncList() const { return pfsyncList_; }
    const std::shared_ptr<QNPfsyncBean>& pfsyncBean() const { return pfsyncBean_; }
    void setPfsyncBean(std::shared_ptr<QNPfsyncBean> bean) { pfsyncBean_ = std::move(bean); }

    // Detection threads and probe operations not yet ended, their last
    // hand-over to the main loop included (tests wait for none).
    int pendingChecks() const { return pending_->load(); }

private:
    // Which detection a status comes from. Generation 0 is no detection: a
    // login, a logout or a reply, which supersedes any detection running.
    struct Detection {
        uint64_t generation = 0;
    };

    // Takes the busy flag and starts a new detection; nothing when one is
    // running.
    std::optional<Detection> beginDetection();
    void endDetection();
    bool isCurrent(Detection d) const;
    // Stores and draws n unless d has been superseded; false when dropped.
    bool applyStatus(int32_t n, Detection d);
    // Status 0 at the start of a detection: drawn, but it supersedes nothing.
    void showChecking();
    // Draws status n, the seq-th status stored.
    void draw(int32_t n, uint64_t seq);
    void probeByKind(int kind, Detection d, const char* otherBefore, const char* otherAfter);
    void getCMCCNetType(Detection d);
    void getQuorelWifiNetType(Detection d);
    void getChinaNetNetType(Detection d);
    void updateStatusWithNetTypeResult(const std::string& result, Detection d);
    // The log lines of one probe's results, and the hotspot kind it serves.
    struct ProbeReading {
        int kind;
        const char* authenticated;
        const char* direct;
        const char* failures[3];
        const char* portal;
        const char* marker;
    };
    // The status a probe result gives on the own or the China Telecom
    // hotspot (and, through the China Telecom probe, on any other network).
    void statusFromProbe(const std::string& result, Detection d, const ProbeReading& reading);
    void setStatusConnectedOrStatusOK(Detection d);
    // Runs fn on the main loop while the screen exists.
    void onMain(std::function<void(QNNewMainViewController&)> fn);
    void enableButton(bool enable);
    void loginDispatch();
    // The logout of the network of the moment (the user's and the automatic
    // one differ only for the carrier sessions).
    void logoutByKind(const char* carrierLine);
    // Ends a login or logout that has nothing to do: the blocking overlay
    // goes and the button can be pressed again.
    void endWithoutAction();
    std::shared_ptr<QNHTTPRequestDelegate> requestDelegate();
    // Whether the connectivity hooks run: the internet is reachable and the
    // screen is checking, off a login, or off the known hotspots.
    bool isConnectedForHooks() const;
    // The rating prompt, the share check and the activity list, each when
    // due; the views are refreshed with the list when it arrives (with an
    // empty one too, when asked).
    void runConnectedHooks(bool refreshOnEmptyList);

    std::atomic<int32_t> curStatus_{STATUS_CHECKING};
    std::atomic<uint32_t> networkStatus_{0};
    mutable std::mutex lock_;  // the busy flag and the detection generation
    bool isGettingStattus_ = false;
    uint64_t generation_ = 0;
    std::atomic<uint64_t> drawSeq_{0};
    // Shared with the threads, which may outlive the screen.
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    bool isNetworkConnected_ = false;

    std::shared_ptr<QNMainTableView> mainTableView_;
    std::shared_ptr<QNMainContentView> mainContentView_;
    std::shared_ptr<QNPfsyncList> pfsyncList_;
    std::shared_ptr<QNPfsyncBean> pfsyncBean_;
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler_;
    std::shared_ptr<QNActivityDataHandler> activityDataHandler_;
    std::shared_ptr<QNEvaluateView> evaluateView_;

    std::shared_ptr<platform::OperationQueue> networkConnectionQueue_;
    std::shared_ptr<platform::OperationQueue> checkNetworkTypeQueue_;
    std::shared_ptr<platform::OperationQueue> recheckQueue_;

    platform::ObserverToken becameActiveObserver_;
    platform::ObserverToken loginSuccessObserver_;
    platform::ObserverToken refreshActivityObserver_;
    platform::ObserverToken reachabilityObserver_;
};
