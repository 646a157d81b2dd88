#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/MainLoop.h"
#include "platform/text/Json.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Views.h"

class QNPfsyncBean;

namespace core {
struct Carrier;
}

namespace connection {
class CarrierSessionOwner;
struct ShownSession;
}

// The connection screen as the status view sees it.
class QNMainContentViewDelegate {
public:
    virtual ~QNMainContentViewDelegate() = default;
    // The action button: log in, log out or retry, by the status shown.
    virtual void onTouchuFunction(const std::shared_ptr<platform::ui::Button>& button) = 0;
    // The user confirmed adding lent time.
    virtual void onTouchuAddDurationFunction(const std::shared_ptr<platform::ui::Button>& button) { (void)button; }
    // The activity strip of the connected page, with its link.
    virtual void touchActivityViewInConnectedView(const std::optional<std::string>& url) { (void)url; }
    // The package whose session is shown (its name and expiry fill the
    // package row's detail); nothing when none is known.
    virtual std::shared_ptr<QNPfsyncBean> packageOfCurrentSession() { return nullptr; }
    // The session's owner, whose published session the view shows; without
    // one it shows none.
    virtual std::shared_ptr<connection::CarrierSessionOwner> carrierSessionOwner() { return nullptr; }
};

// One row of the status table: what a status number draws.
struct QNStatusRow {
    int32_t type;
    const char* title;
    const char* detail;
    const char* icon;
};

// The view the connection screen shows on a known hotspot: the status as a
// row of the status table (title, detail, icon), the action button whose
// title follows the status, the online clock, the add-duration button of a
// paid lent session, the coupon mark and the activity strip of the
// connected page. Main thread only: the screen queues every status change
// onto the main loop.
class QNMainContentView : public platform::ui::View, public platform::ui::AlertViewDelegate {
public:
    // Built as laid out for the application frame; nothing is drawn until
    // the first updateStatus.
    QNMainContentView();
    ~QNMainContentView() override;
    std::string kind() const override { return "QNMainContentView"; }

    void setDelegate(std::weak_ptr<QNMainContentViewDelegate> d) { delegate_ = std::move(d); }

    // Shows status n (drawing status 3 clears the logged-in marks).
    void updateStatus(int32_t n);
    // Draws the current status; a session being logged out is drawn so,
    // whatever the status: no clock, no button to press, the logout's text.
    void displayContentShouldClearLogined(bool clearLogined);
    // Whether the session of the hotspot is being logged out, as its owner
    // answers it (CarrierSessionOwner::endingHere).
    bool showsLoggingOut() const;
    // Draws the current status again once the session's being logged out
    // began or ended; nothing when that comes from within a draw (drawing
    // status 3 clears the logged-in marks), which reads the owner last.
    void redrawLoggingOut();
    // One tick of the online clock; while status 2 is shown it schedules
    // the next one a second later.
    void updateOnlineTime();
    void updateBtnEnable(bool enable);
    void updateAddDurationBtnEnable(bool enable);
    // Reads the connected-page activity again and shows or hides the strip.
    void updateActivityViewDetail();
    void updateMainContentViewWhenActivityViewIsHiddenOrNot();

    // The first row of that type; row 0 when none.
    static const QNStatusRow& getMsgTagWithType(int32_t type);
    // Of the session as its owner publishes it:
    // Time online since the clock's start, "hh:mm:ss" (hours not wrapped).
    static std::string getStringTime(const connection::ShownSession& s);
    // Lent time left, "hh:mm:ss"; never below zero.
    static std::string getRemainderTime(const connection::ShownSession& s);
    // Lent time left in seconds; below zero once it has run out.
    static int64_t getRemainderIntTime(const connection::ShownSession& s);
    // On a free lent grant of the carrier of kind, with time left, while on its hotspot.
    static bool isOnlineFreeOn(int kind, const connection::ShownSession& s);
    // The total of the lent session in seconds: the lent account's total
    // duration, else the granted one; 0 when neither is saved.
    static int64_t lentSessionSeconds(const connection::ShownSession& s);

    // Touch handlers.
    void addDuration();
    void showGoAddDurationAlertCancelButtonTitleOtherButtonTitles(const std::string& message, const std::string& cancel,
                                                                  const std::string& other);
    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index) override;
    // Closes the questions about the session of a network the device has
    // left (the extension's confirmation): answered here, they would act on
    // the network it is on now.
    void closeQuestionsOfNetworkLeft();
    void touchBtn();
    void touchedActivityView();

    int32_t status() const { return status_; }
    // The statuses drawn by updateStatus, oldest first (readable like the
    // overlay's history): at least the last kDrawnLimit / 2.
    const std::vector<int32_t>& drawnStatuses() const { return drawn_; }
    static constexpr size_t kDrawnLimit = 256;
    // Whether the online clock is running (a tick is scheduled).
    bool isClockRunning() const { return clockTimer_.valid() && !clockTimer_.cancelled(); }

    const std::shared_ptr<platform::ui::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::ImageView>& couponImageView() const { return couponImageView_; }
    const std::shared_ptr<platform::ui::View>& detailView() const { return detailView_; }
    const std::shared_ptr<platform::ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::ui::Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<platform::ui::Button>& addDurationButton() const { return addDurationButton_; }
    const std::shared_ptr<platform::ui::Button>& functionButton() const { return functionButton_; }
    const std::shared_ptr<platform::ui::View>& activityView() const { return activityView_; }
    const std::shared_ptr<platform::ui::ImageView>& activityImageView() const { return activityImageView_; }
    const std::shared_ptr<platform::ui::Label>& activityTitle() const { return activityTitle_; }
    const std::shared_ptr<platform::ui::Label>& activitySummary() const { return activitySummary_; }
    const std::optional<std::string>& activityUrlStr() const { return activityUrlStr_; }

private:
    void build();
    // Fills the strip from an activity dictionary; an empty one hides it.
    void fillActivityView(const platform::Json& activity);
    // The status row of status_ and its button.
    void drawStatusRow(bool clearLogined);
    void drawLoggingOut();
    void startClock();
    void stopClock();
    // What the package row shows under its title.
    std::string packageDetail() const;
    // The session on the hotspot of carrier as its owner publishes it.
    connection::ShownSession shownSession(const core::Carrier* carrier) const;
    // Whether the owner has a lent account saved for the next login on carrier.
    bool lentAccountSaved(const core::Carrier& carrier) const;
    std::shared_ptr<connection::CarrierSessionOwner> sessionOwner() const;
    std::shared_ptr<QNMainContentViewDelegate> delegate() const { return delegate_.lock(); }

    int32_t status_ = 0;
    bool drawing_ = false;
    std::vector<int32_t> drawn_;
    std::weak_ptr<QNMainContentViewDelegate> delegate_;
    platform::TimerToken clockTimer_;
    // The extension's confirmation while it is up, and the network it was asked on.
    std::shared_ptr<platform::ui::AlertView> addDurationAlert_;
    std::string addDurationNetwork_;

    std::shared_ptr<platform::ui::ImageView> iconImageView_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::ImageView> couponImageView_;
    std::shared_ptr<platform::ui::View> detailView_;
    std::shared_ptr<platform::ui::Label> timeLabel_;
    std::shared_ptr<platform::ui::Label> detailTextLabel_;
    std::shared_ptr<platform::ui::Button> addDurationButton_;
    std::shared_ptr<platform::ui::View> activityView_;
    std::shared_ptr<platform::ui::ImageView> activityImageView_;
    std::shared_ptr<platform::ui::Label> activityTitle_;
    std::shared_ptr<platform::ui::Label> activitySummary_;
    std::optional<std::string> activityUrlStr_;
    std::shared_ptr<platform::ui::Button> functionButton_;
};
