#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/notify/NotificationCenter.h"
#include "platform/text/Json.h"
#include "platform/ui/Paging.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Views.h"

class QNActivityDataHandler;
class QNCarrierTableCell;

namespace connection {
class CarrierSessionOwner;
}

// The connection screen as the off-hotspot view sees it.
class QNMainTableViewDelegate {
public:
    virtual ~QNMainTableViewDelegate() = default;
    // A carrier card's row was touched.
    virtual void onTouchRow(int row) = 0;
    // A banner picture, with its link.
    virtual void touchActivityView(const std::optional<std::string>& url) { (void)url; }
    // The strip that reports a missing internet connection.
    virtual void touchNetworkErrorView() {}
    // The owner of the carrier session, which a card's new grant asks first.
    virtual std::shared_ptr<connection::CarrierSessionOwner> carrierSessionOwner() = 0;
};

// The view the connection screen shows off the known hotspots (network kind
// 0, no Wi-Fi included): from the top, the strip that reports a missing
// internet connection, the activity banner, and the table of the two
// carrier cards; near the bottom a promotional picture while purchases are
// closed. Main thread only.
class QNMainTableView : public platform::ui::View,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate,
                        public platform::ui::CarouselDataSource,
                        public platform::ui::CarouselDelegate {
public:
    static constexpr double kBannerHeight = 72;
    static constexpr double kStripHeight = 42;

    // The screen the cards push their screens on, held without ownership.
    explicit QNMainTableView(std::weak_ptr<platform::ui::ViewController> rootViewControl);
    ~QNMainTableView() override;
    std::string kind() const override { return "QNMainTableView"; }

    // Also finishes building the view, which needs it to be owned.
    void setDelegate(std::weak_ptr<QNMainTableViewDelegate> d);

    // Brings the view up to date after a status check; while hidden (the
    // device is on a hotspot, where the status view shows instead), once it
    // is shown again (showAgain).
    void update();
    // The view is shown again: brought up to date when a check asked for it
    // while it was hidden.
    void showAgain();
    // Refreshes the banner from the current front-page activities.
    void updateActivityImageView();
    // The connection came or went: "1" as the object when connected.
    void isNetworkConnected(const platform::Notification& notification);

    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    int numberOfItems(platform::ui::Carousel&) override;
    void configureItem(platform::ui::Carousel&, int index, platform::ui::ImageView& view) override;
    void didSelectItem(platform::ui::Carousel&, int index) override;

    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::Carousel>& bannerView() const { return bannerView_; }
    const std::shared_ptr<platform::ui::View>& networkErrorView() const { return networkErrorView_; }
    const std::shared_ptr<platform::ui::ImageView>& promotionView() const { return promotionView_; }
    // The carrier card of a row (0 China Mobile, 1 China Telecom); nothing
    // before the table has drawn it.
    std::shared_ptr<QNCarrierTableCell> cardCell(int row) const;
    const std::vector<std::string>& imageURLs() const { return imageURLs_; }

protected:
    std::shared_ptr<QNMainTableViewDelegate> delegate() const { return delegate_.lock(); }
    std::weak_ptr<platform::ui::ViewController> rootViewControl_;

private:
    void initView();
    void initImageView();
    void initImageViewHeight(double height);
    void initNetworkErrorView();
    void tapNetworkErrorView();
    void tapPromotion();
    // The banner entries of the activities: those meant for the page shown
    // while not connected.
    void collectBanners();
    void placeTable(double y);
    // The height the error strip takes at the top: none unless it shows.
    double stripHeight() const;

    std::weak_ptr<QNMainTableViewDelegate> delegate_;
    bool built_ = false;
    bool stale_ = false;  // asked for an update while hidden
    std::shared_ptr<platform::ui::TableView> tableView_;
    // The carrier cards, in row order, and whether each is unfolded.
    struct Card {
        std::shared_ptr<QNCarrierTableCell> cell;
        int status = 0;
    };
    std::vector<Card> cards_;
    double NOTIFICATION_LABEL_HEIGHT = 0;
    double TMP_NOTIFICATION_IMAGE_HEIGHT = 0;
    std::shared_ptr<platform::ui::Carousel> bannerView_;
    platform::Json activityData_ = platform::Json::array();
    std::vector<std::string> imageURLs_;
    // The click addresses of the banner pictures, in picture order.
    std::vector<std::optional<std::string>> bannerLinks_;
    std::shared_ptr<platform::ui::View> networkErrorView_;
    std::shared_ptr<platform::ui::Label> networkErrorLabel_;
    std::shared_ptr<platform::ui::ImageView> leftImageView_, rightImageView_;
    std::shared_ptr<platform::ui::ImageView> promotionView_;
    std::shared_ptr<QNActivityDataHandler> activityHandler_;
    platform::ObserverToken connectedObserver_;
};
