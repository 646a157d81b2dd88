#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionReports.h"
#include "connection/LoginsScreen.h"
#include "connection/PortalLogouts.h"
#include "connection/StatusDetection.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/OperationQueue.h"
#include "platform/ui/Alerts.h"

class QNMainContentView;
class QNPfsyncBean;
class QNPfsyncList;

namespace connection {

class LentSessionEnd;

// The connection screen's logins and logouts on the hotspot it is on: one
// login at a time, judged on the network it started on; the package card
// it logs in with (and the sheet that lets the user choose one); the
// logout dispatch; and what the session's reports show. The carriers'
// steps are in their records (CarrierLogins); this runs them for the
// screen and keeps what lies between them.
//
// Owned by the screen, which it reaches through Screen. Main loop; the
// probes and the portal's exchanges run off it and hand their results back
// while this object exists.
class SessionLogins : public LoginTarget,
                      public CarrierSessionReports::Screen,
                      public platform::ui::ActionSheetDelegate,
                      public std::enable_shared_from_this<SessionLogins> {
public:
    // What the logins use of the screen.
    using Screen = LoginsScreen;

    // owner: the session's, which the screen was handed; pending counts
    // the work handed off the loop not yet ended; probeQueue runs the probes
    // before the carriers' logins.
    static std::shared_ptr<SessionLogins> create(Screen& screen, std::shared_ptr<CarrierSessionOwner> owner,
                                                 std::shared_ptr<std::atomic<int>> pending,
                                                 std::shared_ptr<platform::OperationQueue> probeQueue);
    SessionLogins(Screen& screen, std::shared_ptr<CarrierSessionOwner> owner, std::shared_ptr<std::atomic<int>> pending,
                  std::shared_ptr<platform::OperationQueue> probeQueue);

    // ---- Login dispatch ----

    void asyLogin();
    void doAsyLogin();
    // Queues the login dispatcher on the main loop; one login at a time.
    void loginWifi();
    // The automatic login after a while; a login started meanwhile (the
    // user's press) takes its place.
    void scheduleAsyLogin(double seconds);

    // ---- Logout dispatch ----

    void doAsyLogout();
    void doAsyLogoutWifi();
    void logoutWifi();
    // The time-based logout of a lent session, after 0.1 s; false when one
    // is under way already (the session's owner says).
    bool startTimedLogout();
    // The logout of a session being ended that no logout of this process
    // runs for (one left unfinished by an earlier process, or refused by
    // its portal), at once and shown as under way.
    void resumeLogout();

    // ---- The carriers' logins and logouts ----

    // The carriers' steps (CarrierLogins) start these.
    void loginAfterProbe(const Carrier& carrier, ProbeStep next) override;
    void loginAfterCheck(std::function<std::string()> check, ProbeStep next) override;
    void logoutAtPortal(const Carrier& carrier, bool stopSent) override;
    void logoutQuorelWiFi() override;
    // One step of a login with a probe's result at hand, as after its probe.
    void stepAfterProbe(const std::string& result, const ProbeStep& next);
    // The carrier's login roads (its steps) with the probe's result at
    // hand: with a lent account, or with a package card; and the card login
    // at the portal's address.
    void lentLoginAfterProbe(const Carrier& carrier, const std::string& result,
                             const std::shared_ptr<QNCountBean>& account);
    void packageLoginAfterProbe(const Carrier& carrier, const std::string& result);
    void packageLoginAt(const Carrier& carrier, const std::string& loginUrl);
    // The saved lent account is dropped after a failed login.
    void doR2Logic() override;
    // The portal logout once the stop report's exchange ended, as the
    // session's reports ask for it; stopSuccess: the server took it.
    void logoutAfterStop(const Carrier& carrier, bool logoutSuccess, bool stopSuccess) override;
    void goLoginViewController() override;
    // Where a portal logout shows its outcome.
    LogoutTarget logoutTarget() override;

    // ---- The package card ----

    // The sheet of the package cards usable here, when more than one is;
    // a pick logs in with that card.
    void showSelectCartAndPass() override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
    // Closes the sheet when the device has left the network it was offered
    // on: its cards log in there, not where the device is now.
    void closeQuestionsOfNetworkLeft();
    const std::shared_ptr<QNPfsyncList>& pfsyncList() const { return pfsyncList_; }
    void setPfsyncList(std::shared_ptr<QNPfsyncList> list) { pfsyncList_ = std::move(list); }
    std::shared_ptr<QNPfsyncBean>& selectedCard() override { return pfsyncBean_; }

    // ---- What a login shows ----

    CarrierSessionReports& reports() override { return *reports_; }
    CarrierSessionOwner& sessionOwner() override { return *owner_; }
    // Online after all: the status follows from the online check; from a
    // login (ofLogin) the login stays busy until it is set.
    void settleOnlineStatus(bool ofLogin) override;
    void endWithoutAction() override;
    void showButtonEnabled(bool enable) override;
    bool onLoginNetwork() const override;
    void reportOutcome(const SessionOutcome& outcome) override;
    void armSessionEnd() override;

    // ---- The end of a lent session ----

    // Its timer, its re-checks and its logout, which the screen and the
    // background fetch start.
    LentSessionEnd& sessionEnd() { return *sessionEnd_; }

private:
    // doAsyLogin, its dispatcher queued, or run in this turn of the loop.
    void startAsyLogin(bool inThisTurn);
    // Takes the login's busy flag; false when a login runs.
    bool beginLogin();
    void loginDispatch();
    void giveUpLogin() override;
    std::string loginNetwork() const override { return loginSsid_; }
    void stepOffMain(std::function<Step()> work) override;
    void dropUnusableSelectedCard(const char* word) override;
    std::shared_ptr<QNPfsyncList> keepCardList() override;
    void showOnline() override;
    void showAddDurationEnabled(bool enable) override;
    // The overlay and the button of an automatic logout under way.
    void showAutomaticLogout();
    // The step of the own-hotspot logout after its exchange.
    void quorelWiFiLogoutFinished(int result);
    // Runs fn on the main loop, after seconds of the clock, while this
    // object exists.
    void onMain(std::function<void(SessionLogins&)> fn, double seconds = 0);
    // Runs work on the shared pool, then done with its result on the main
    // loop while this object exists; counted in pending until done has run.
    // work must touch no view and write no setting.
    template <class T>
    void offMain(std::function<T()> work, std::function<void(SessionLogins&, T)> done);
    // The same for a step of a login: the login stays busy until done (and
    // whatever done hands off the loop in turn) has ended.
    template <class T>
    void offMainForLogin(std::function<T()> work, std::function<void(SessionLogins&, T)> done);

    Screen& screen_;
    std::shared_ptr<CarrierSessionOwner> owner_;
    std::shared_ptr<std::atomic<int>> pending_;
    std::shared_ptr<platform::OperationQueue> probeQueue_;
    std::shared_ptr<CarrierSessionReports> reports_;
    std::shared_ptr<LentSessionEnd> sessionEnd_;

    // One login at a time: set from the start of a login to its end (the
    // end of the last step it handed off the loop).
    bool loginBusy_ = false;
    bool loginAwaitsProbe_ = false;  // the running login step handed work off the loop
    // One step of a login on the main loop: the login ends with it unless
    // the step handed more work off the loop.
    struct LoginStep {
        explicit LoginStep(SessionLogins& logins) : l(logins) { l.loginAwaitsProbe_ = false; }
        ~LoginStep() {
            if (!l.loginAwaitsProbe_) l.loginBusy_ = false;
        }
        SessionLogins& l;
    };
    // Whether a logout of the carrier's session runs in this process
    // already; if so the overlay of the one asked for now goes, and it does
    // nothing more.
    bool logoutRunsAlready(const Carrier& carrier);
    std::string loginSsid_;  // the network the last login started on
    platform::TimerToken autoLoginTimer_;

    std::shared_ptr<QNPfsyncList> pfsyncList_;
    std::shared_ptr<QNPfsyncBean> pfsyncBean_;
    // The packages the card sheet lists, in its order.
    std::vector<std::shared_ptr<QNPfsyncBean>> sheetPackages_;
    std::shared_ptr<platform::ui::ActionSheet> cardSheet_;
    std::string sheetNetwork_;  // the network the sheet was offered on
};

template <class T>
void SessionLogins::offMain(std::function<T()> work, std::function<void(SessionLogins&, T)> done) {
    std::weak_ptr<SessionLogins> weak = weak_from_this();
    auto pending = pending_;
    ++*pending;
    // The loop is held until the hand-back is posted: it must not go away
    // while the worker still posts to it.
    platform::Dispatch::global([loop = platform::MainLoop::mainShared(), weak, pending, work = std::move(work),
                                done = std::move(done)]() mutable {
        T result = work();
        loop->post([weak, pending, done = std::move(done), result = std::move(result)]() mutable {
            if (auto s = weak.lock()) done(*s, std::move(result));
            --*pending;
        });
    });
}

template <class T>
void SessionLogins::offMainForLogin(std::function<T()> work, std::function<void(SessionLogins&, T)> done) {
    loginAwaitsProbe_ = true;
    offMain<T>(std::move(work), [done = std::move(done)](SessionLogins& s, T result) {
        LoginStep step(s);
        done(s, std::move(result));
    });
}

}  // namespace connection
