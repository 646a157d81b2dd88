#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionReports.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNMainContentView.h"
#include "connection/QNMainTableView.h"
#include "connection/QNNetCheckHandler.h"
#include "connection/StatusDetection.h"
#include "connection/PortalLogouts.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/OperationQueue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/ViewController.h"

class QNActivityDataHandler;
class QNCountBean;
class QNCheckShareInfoHandler;
class QNEvaluateView;
class QNPfsyncList;
class QNPfsyncBean;

// The connection screen, tab 0 of the tab bar. It turns the current Wi-Fi
// network and the answer of a captive-portal probe into one status number,
// shows it (the status view on a known hotspot, the off-hotspot view
// elsewhere), and logs the user in and out with one button.
//
// Threads: the screen lives on the main thread, which never waits on the
// network. A detection runs its probe on a thread of its own; the China
// Telecom probe runs on networkConnectionQueue; the probes, portal logins
// and logouts of the login and logout flows run on the shared pool and hand
// their results back to the main loop, in order, one step at a time. The
// status number, the network type and the busy flag are shared with those
// threads; everything that touches a view or writes a setting is carried
// out on the main loop.
class QNNewMainViewController : public platform::ui::ViewController,
                                public QNMainContentViewDelegate,
                                public QNMainTableViewDelegate,
                                public QNHTTPRequestDelegate,
                                public platform::ui::ActionSheetDelegate,
                                public connection::LoginTarget,
                                private connection::StatusDetection::Screen,
                                private connection::CarrierSessionReports::Screen {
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
    // A detection on a new thread.
    void checkStatus() { detection_->checkStatus(); }
    void reachabilityChanged();
    // Decides between 2, 3 and 4 once a probe found the internet reachable.
    // On the main loop its own probe runs off it and the status follows.
    void setStatusConnectedOrStatusOK();
    // What came of a login, a logout or a re-check goes to the detection,
    // which turns it into the status it publishes.
    void reportOutcome(const connection::SessionOutcome& outcome) override { detection_->report(outcome); }
    void setupDisplayView();
    // The screen's status and the detections that set it.
    connection::StatusDetection& statusDetection() { return *detection_; }

    void checkNetworkConnected();
    void checkNetworkConnectedWithReachabilityChanged();
    void checkEvaluateWeight();
    void checkNeedFlushPackage();

    // ---- Actions and navigation ----

    void onTouchuFunction(const std::shared_ptr<platform::ui::Button>& button) override;
    // The user confirmed adding lent time: a request when little is left,
    // else the alert that enough is left.
    void onTouchuAddDurationFunction(const std::shared_ptr<platform::ui::Button>& button) override;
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
    void goLoginViewController() override;
    void jumpToNotificationView();
    // The activity page (web page type 9) for a link.
    void goActivityWebPage(const std::string& url);

    // ---- Logins and logouts ----

    void asyLogin();
    void doAsyLogin();
    // Queues the login dispatcher on the main loop.
    void loginWifi();
    void loginQuorelWiFi() override;
    void logoutQuorelWiFi() override;
    void doAsyLogout();
    void doAsyLogoutWifi();
    void logoutWifi();

    // China Mobile with a lent account: the probe runs on
    // networkConnectionQueue, its result comes back to the main loop.
    void loginCMCCWifiWithCountBeanStep(const std::shared_ptr<QNCountBean>& account, int step) override;
    void loginCMCCWifiWithResultWithCountBeanStep(const std::string& result, const std::shared_ptr<QNCountBean>& account,
                                                  int step);
    // The saved lent account is dropped after a failed login.
    void doR2Logic() override;
    // The China Mobile portal logout; stopSuccess says whether the server
    // took the stop report.
    void logoutCMCCWifi(bool stopSuccess) override;
    // The same after forgetting the selected package card.
    void logoutCMCCWifiStopSuccess(bool logoutSuccess, bool stopSuccess) override;

    // Re-checks of a logged-in lent session: the portal back means the
    // session is gone (log in again); the lent time used up means log out.
    void reconnectWhenCMCCLoginWithR2();
    void reconnectWhenChinaNetLoginWithR2();

    // The end of a lent session, decided by the session's own record
    // (QNCarrierSession), not by whether its account can still be read:
    // when the session on this hotspot has reached its end, or a logout of
    // it is under way from before (a restart, a portal that refused the
    // logout), its logout starts (once). True when it started here.
    bool endLentSessionIfDue();
    // A lent session that outlived a restart before its start report went
    // out reports it now (on its hotspot, logged in).
    void resumeLentSession();
    // A timer at the session's end, while the application is in front; set
    // again whenever the end may have moved.
    void armSessionEnd() override;

    // ---- Requests ----

    // The purchased-package sync, tagged 4 or 19; only for a signed-in user.
    // Its reply comes to requestFinished / requestFailed.
    void updateData(int tag);
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
    // The session's reports and their replies.
    connection::CarrierSessionReports& reports() override { return *reports_; }
    const std::shared_ptr<connection::CarrierSessionReports>& sessionReports() const { return reports_; }

    // ---- State ----

    int32_t curStatus() const { return detection_->status(); }
    uint32_t networkStatus() const { return detection_->networkStatus(); }
    bool isGettingStattus() const { return detection_->isGettingStattus(); }
    bool isNetworkConnected() const { return isNetworkConnected_; }
    const std::shared_ptr<QNMainContentView>& mainContentView() const { return mainContentView_; }
    const std::shared_ptr<QNMainTableView>& mainTableView() const { return mainTableView_; }
    const std::shared_ptr<QNPfsyncList>& pfsyncList() const { return pfsyncList_; }
    const std::shared_ptr<QNPfsyncBean>& pfsyncBean() const { return pfsyncBean_; }
    void setPfsyncBean(std::shared_ptr<QNPfsyncBean> bean) { pfsyncBean_ = std::move(bean); }

    // Detection threads, probe operations, portal exchanges and portal
    // logouts (the background handlers' too, whose outcome the screen
    // hears of) not yet ended, their last hand-over to the main loop
    // included (tests wait for none).
    int pendingChecks() const { return pending_->load() + connection::portalLogoutsInFlight(); }

    // ---- Package logins, China Telecom login and logout ----

    // China Mobile with a purchased package card: the probe (on the main
    // loop), then the card choice and the portal login.
    void loginCMCCWithPackage() override;
    void startLoginCMCCWithPackage(const std::string& loginUrl) override;
    // China Telecom with a package card or a lent account: the probe on
    // networkConnectionQueue, the login on the main loop with its result.
    void loginChinaNetWifi() override;
    void loginChinaNetWifiWithResult(const std::string& result);
    // The China Telecom portal logout. logoutSuccess: the logout ends a
    // session whose stop was reported; stopSuccess: the server took it.
    void logoutChinaNetWifiStopSuccess(bool logoutSuccess, bool stopSuccess) override;
    // The sheet of the package cards usable here, when more than one is;
    // a pick logs in with that card.
    void showSelectCartAndPass() override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
    // Logged in with a package: the expiry logout once the package expired.
    void reconnectWhenCMCCLoginWithPackage();
    void reconnectWhenChinaNetLoginWithPackage();

private:
    // The detection's hold on its screen.
    void drawStatus(int32_t n) override;
    void setButtonEnabled(bool enable) override;
    Poster poster() override;
    std::shared_ptr<void> hold() override;
    // setStatusConnectedOrStatusOK on the main loop; from a login flow
    // (ofLogin) the login stays busy until the status is set.
    void settleOnlineStatus(bool ofLogin) override;
    // Runs fn on the main loop while the screen exists.
    void onMain(std::function<void(QNNewMainViewController&)> fn);
    // Runs work on the shared pool, then done with its result on the main
    // loop while the screen exists. pendingChecks() counts it until done has
    // run. work must touch no view and write no setting.
    template <class T>
    void offMain(std::function<T()> work, std::function<void(QNNewMainViewController&, T)> done);
    // The same for a step of a login: the login stays busy until done (and
    // whatever done hands off the loop in turn) has ended.
    template <class T>
    void offMainForLogin(std::function<T()> work, std::function<void(QNNewMainViewController&, T)> done);
    // The step of the own-hotspot logout after its exchange.
    void quorelWiFiLogoutFinished(int result);
    // The probe before a carrier login, on networkConnectionQueue (the
    // carrier's probe type); next gets its result on the main loop.
    void probeForLogin(int networkType, std::function<void(QNNewMainViewController&, const std::string&)> next);
    void stepOffMain(std::function<Step()> work) override;
    std::string loginNetwork() const override { return loginSsid_; }
    void showButtonEnabled(bool enable) override;
    void giveUpLogin() override;
    std::shared_ptr<QNPfsyncBean>& selectedCard() override { return pfsyncBean_; }
    std::shared_ptr<QNPfsyncList> keepCardList() override;
    void sessionEndTimerFired();
    // The automatic login after a while; a login started meanwhile (the
    // user's press) takes its place.
    void scheduleAsyLogin(double seconds);
    // Whether the device is still on the network the last login started
    // on: a login's results and overlays belong to that network.
    bool onLoginNetwork() const override;
    // A China Mobile session this application can log out of: the portal's
    // logout form is kept.
    static bool hasUsableCMCCLogoutForm();
    // A logged-in China Mobile session whose logout form is gone: the user
    // is told, and the session is no longer taken for this application's.
    void abandonUnclosableSession();
    // A background handler logged the device out of the portal.
    void carrierLoggedOut();
    void enableButton(bool enable);
    void loginDispatch();
    // Ends a login or logout that has nothing to do: the blocking overlay
    // goes and the button can be pressed again.
    void endWithoutAction() override;
    // Where a portal logout shows its outcome on this screen.
    connection::LogoutTarget logoutTarget();
    // Forgets a selected card that cannot log in on the carrier (word) now:
    // no account, expired, or the other carrier's.
    void dropUnusableSelectedCard(const char* word) override;
    // Runs fn on the main loop after a while of the clock, while the screen exists.
    void afterMain(double seconds, std::function<void(QNNewMainViewController&)> fn);
    // What the session's reports show.
    void showOnline() override;
    void showAddDurationEnabled(bool enable) override;
    // A lent session's re-check with the probe of the network type; marker
    // is logged when the portal is back.
    void recheckLentSession(int networkType, const char* marker);
    // Whether the connectivity hooks run: the internet is reachable and the
    // screen is checking, off a login, or off the known hotspots.
    bool isConnectedForHooks() const;
    // The rating prompt, the share check and the activity list, each when
    // due; the views are refreshed with the list when it arrives (with an
    // empty one too, when asked).
    void runConnectedHooks(bool refreshOnEmptyList);

    // Shared with the threads, which may outlive the screen.
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    bool isNetworkConnected_ = false;

    // Main loop only. One login at a time: set from the start of a login
    // to its end (the end of the last step it handed off the loop).
    bool loginBusy_ = false;
    bool loginAwaitsProbe_ = false;  // the running login step handed work off the loop
    // One step of a login on the main loop: the login ends with it unless
    // the step handed more work off the loop.
    struct LoginStep {
        explicit LoginStep(QNNewMainViewController& screen) : s(screen) { s.loginAwaitsProbe_ = false; }
        ~LoginStep() {
            if (!s.loginAwaitsProbe_) s.loginBusy_ = false;
        }
        QNNewMainViewController& s;
    };
    std::string loginSsid_;  // the network the last login started on
    platform::TimerToken autoLoginTimer_;
    platform::TimerToken sessionEndTimer_;
    bool sessionEnding_ = false;  // the time-based logout of a lent session is under way

    std::shared_ptr<QNMainTableView> mainTableView_;
    std::shared_ptr<QNMainContentView> mainContentView_;
    std::shared_ptr<QNPfsyncList> pfsyncList_;
    std::shared_ptr<QNPfsyncBean> pfsyncBean_;
    // The packages the card sheet lists, in its order.
    std::vector<std::shared_ptr<QNPfsyncBean>> sheetPackages_;
    std::shared_ptr<platform::ui::ActionSheet> cardSheet_;
    QNNetCheckHandler netCheckHandler_;
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler_;
    std::shared_ptr<QNActivityDataHandler> activityDataHandler_;
    std::shared_ptr<QNEvaluateView> evaluateView_;

    std::shared_ptr<platform::OperationQueue> networkConnectionQueue_;
    std::shared_ptr<platform::OperationQueue> checkNetworkTypeQueue_;
    std::unique_ptr<connection::StatusDetection> detection_;
    std::shared_ptr<connection::CarrierSessionReports> reports_;

    platform::ObserverToken becameActiveObserver_;
    platform::ObserverToken loginSuccessObserver_;
    platform::ObserverToken refreshActivityObserver_;
    platform::ObserverToken reachabilityObserver_;
    platform::ObserverToken carrierLoggedOutObserver_;
};

template <class T>
void QNNewMainViewController::offMain(std::function<T()> work, std::function<void(QNNewMainViewController&, T)> done) {
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    auto pending = pending_;
    ++*pending;
    // The loop is held until the hand-back is posted: it must not go away
    // while the worker still posts to it.
    platform::Dispatch::global([loop = platform::MainLoop::mainShared(), weak, pending, work = std::move(work),
                                done = std::move(done)]() mutable {
        T result = work();
        loop->post([weak, pending, done = std::move(done), result = std::move(result)]() mutable {
            if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) done(*s, std::move(result));
            --*pending;
        });
    });
}

template <class T>
void QNNewMainViewController::offMainForLogin(std::function<T()> work,
                                              std::function<void(QNNewMainViewController&, T)> done) {
    loginAwaitsProbe_ = true;
    offMain<T>(std::move(work), [done = std::move(done)](QNNewMainViewController& s, T result) {
        LoginStep step(s);
        done(s, std::move(result));
    });
}
