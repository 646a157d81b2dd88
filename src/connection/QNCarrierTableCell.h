#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Views.h"
#include "wallet/QNCouponConnectHandler.h"

// The card states of a carrier card.
enum QNCardState : int {
    CARD_IDLE = 0,
    CARD_REQUESTING = 1,
    CARD_ACCOUNT_READY = 2,
    CARD_REFUSED = 3,
    CARD_NETWORK_ERROR = 4,
    CARD_PACKAGE_VALID = 5,
};

namespace core {
struct Carrier;
}

namespace connection {
class CarrierSessionOwner;
}

// What tells the carrier cards apart: the carrier's record (its words,
// texts and lent account) and how the card serves its user.
struct QNCarrierCardKind {
    int carrierKind;  // QN_NET_KIND_* of the record
    // The card of signed-in users: the table passes a tap on only for them;
    // its area shows only for a usable package, a failed exchange may be
    // asked again at once, and it offers no purchase and repairs no client
    // id. Drawn to the table's full width.
    bool signedInOnly;
};

// A carrier card of the off-hotspot table: prepares the next login on its
// carrier's hotspot, before the device is on it, by finding a usable
// package or asking the maker's server for a lent account. The account
// reaches the login flow only through the settings store. Main thread.
class QNCarrierTableCell : public platform::ui::TableViewCell,
                           public QNHTTPRequestDelegate,
                           public QNCouponConnectDelegate,
                           public platform::ui::AlertViewDelegate {
public:
    // The tags of the card's requests.
    static constexpr int kTagGrant = 0;
    static constexpr int kTagPackageSync = 1;
    static constexpr int kTagGrantOnBackup = 2;
    static constexpr int kRetrySeconds = 8;

    QNCarrierTableCell(const QNCarrierCardKind& kind, const std::string& reuseIdentifier);
    ~QNCarrierTableCell() override;
    std::string kind() const override { return "QNCarrierTableCell"; }

    void drawContentWithTitle(const std::string& title, const std::string& content, const std::string& iconImage,
                              std::weak_ptr<platform::ui::ViewController> viewController);
    // The owner of the carrier session, which a new grant asks first.
    void setSessionOwner(std::weak_ptr<connection::CarrierSessionOwner> owner) { sessionOwner_ = std::move(owner); }
    void updateView();
    void switchViewStatus();
    void foldView();

    static double getNormalHeight() { return 66; }

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
    void couldGetR2WithCouponCode(const std::optional<std::string>& code) override;
    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index) override;

    int viewStatus() const { return viewStatus_; }
    int requestStatus() const { return requestStatus_; }
    int retrySec() const { return retrySec_; }
    const std::shared_ptr<platform::ui::Label>& msg() const { return msg_; }
    const std::shared_ptr<platform::ui::Button>& button() const { return button_; }
    const std::shared_ptr<platform::ui::View>& statusGroupView() const { return statusGroupView_; }
    const std::shared_ptr<platform::ui::Spinner>& indicator() const { return indicator_; }

    // Whether the user holds a switched-on package of this carrier.
    bool hasValidPackage() const;
    // Whether a lent account of this carrier is readable.
    bool holdsAccount() const;

protected:
    void touchBtn();
    void dispatchExpandEvents();
    void updateData();
    void startGetR2();
    void startGetR2WithCouponCode(const std::optional<std::string>& couponCode);
    void reStartGetR2();
    void checkCouldUseConponToConnect();
    void startCountdown();
    void processCountDown();
    void goGetR2ResultViewController();
    void goSettingHelpViewController();
    void showGoAdViewAlert(const std::string& message, const std::string& cancelButtonTitle,
                           const std::optional<std::string>& otherButtonTitle);
    void showActivityIndicator(bool show);

private:
    void build();
    void sendGrant(int tag, bool withCoupon, const std::optional<std::string>& couponCode);
    void handleGrantReply(int tag, const std::string& text);
    void sendEvent(const std::string& name, const std::string& requestType, const std::optional<std::string>& errorCode);
    std::shared_ptr<platform::ui::NavigationController> rootNav() const;
    // The session's owner: the table's, else that of the screen the card
    // was drawn for; nothing for a card drawn for no screen.
    std::shared_ptr<connection::CarrierSessionOwner> sessionOwner() const;

    QNCarrierCardKind kind_;
    const core::Carrier& carrier_;
    std::shared_ptr<platform::ui::ImageView> imageIcon_;
    std::shared_ptr<platform::ui::Label> title_, content_, msg_;
    std::shared_ptr<platform::ui::View> line_, statusGroupView_;
    std::shared_ptr<platform::ui::Spinner> indicator_;
    std::shared_ptr<platform::ui::Button> button_;
    int viewStatus_ = 0;
    int requestStatus_ = CARD_IDLE;
    int retrySec_ = kRetrySeconds;
    platform::TimerToken countdown_;
    std::weak_ptr<platform::ui::ViewController> rootViewConroler_;
    std::weak_ptr<connection::CarrierSessionOwner> sessionOwner_;
    std::shared_ptr<platform::ui::AlertView> alert_;
    // The coupon code of the last grant request, for its repeat.
    std::optional<std::string> lastCouponCode_;
    // A grant request (or the package sync before it) is on its way: the
    // card sends no other until it is answered.
    bool requestInFlight_ = false;
    // The coupon check of the last tap, kept until it has told the card.
    std::shared_ptr<QNCouponConnectHandler> couponConnectHandler_;
};
