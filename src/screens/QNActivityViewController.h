#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNCoreDataService.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Views.h"
#include "screens/QNActivityDataHandler.h"
#include "shell/QNBaseNavViewController.h"

// One banner of the activity list: a picture filling the cell.
class QNActivityCollectionViewCell : public platform::ui::CollectionViewCell {
public:
    explicit QNActivityCollectionViewCell(platform::ui::Rect frame = {});
    std::string kind() const override { return "QNActivityCollectionViewCell"; }
    std::shared_ptr<platform::ui::ImageView> activityImageView() const { return activityImageView_; }

private:
    std::shared_ptr<platform::ui::ImageView> activityImageView_;
};

// "活动通知": the cached activities as a list of banners, with pull to
// refresh. The list shows the cache as it was when the screen opened; a
// request started then refreshes the cache for the next visit and for the
// connection screen, which hears of it by "QNNotificationRefreshActivityView".
// A pull refreshes this list too. A tap opens the activity the cache holds
// at that position at that moment.
class QNActivityViewController : public QNBaseNavViewController,
                                 public platform::ui::CollectionViewDataSource,
                                 public platform::ui::CollectionViewDelegate {
public:
    static constexpr const char* kNotificationRefreshActivityView = "QNNotificationRefreshActivityView";

    std::string className() const override { return "QNActivityViewController"; }

    void viewDidLoad() override;
    void requestData();
    void refreshCollectionView();
    void reloadActivityData();
    void setActivityImgFromLocal(const std::vector<QNActivityListEntity>& records);

    void leftBtnClick() override;
    void rightBtnClick() override {}

    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    void didSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;

    std::shared_ptr<QNActivityDataHandler> dataHandler() const { return dataHandler_; }
    const std::vector<QNActivityListEntity>& activityListArr() const { return activityListArr_; }
    // The banner picture of each cached record, in cache order; nothing for
    // a record without one (it still takes its place).
    const std::vector<std::optional<std::string>>& activityImgArr() const { return activityImgArr_; }
    std::shared_ptr<platform::ui::CollectionView> collectionView() const { return collectionView_; }
    platform::ui::ViewPtr defaultView() const { return defaultView_; }

private:
    std::shared_ptr<QNActivityDataHandler> dataHandler_;
    std::vector<QNActivityListEntity> activityListArr_;
    std::vector<std::optional<std::string>> activityImgArr_;
    std::shared_ptr<platform::ui::CollectionView> collectionView_;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl_;
    platform::ui::ViewPtr defaultView_;
};

// One activity on a full screen: its large picture, its period, its text
// and the partake button "参与", which leads to the activity's page or to
// one of four screens of the application.
class QNActivityDetailViewController : public QNBaseNavViewController {
public:
    // The partake addresses that name a screen of the application.
    static constexpr const char* kInternalUrl = "QNActivityListInternalUrl";
    static constexpr const char* kInternalUrlLogin = "QNActivityListInternalUrlLogin";
    static constexpr const char* kInternalUrlPackage = "QNActivityListInternalUrlPackage";
    static constexpr const char* kInternalUrlBuy = "QNActivityListInternalUrlBuy";
    static constexpr const char* kInternalUrlCoupon = "QNActivityListInternalUrlCoupon";

    std::string className() const override { return "QNActivityDetailViewController"; }

    const QNActivityListEntity& activityListEntity() const { return activityListEntity_; }
    void setActivityListEntity(QNActivityListEntity entity) { activityListEntity_ = std::move(entity); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void partakeButtonClicked();
    // Routes an activity address: a page opens in the web page screen
    // (kind 9); the four markers open sign-in, the purchased packages, the
    // bean purchase or the coupons, the last three only for a signed-in
    // user; any other marker does nothing.
    void touchActivityViewInConnectedView(const std::optional<std::string>& address);
    // Whether a user is signed in; when not, opens the sign-in screen.
    bool isUserSignIn();
    void goLoginViewController();
    void goThinkPackageViewController(int pageIndex);
    void goBuyViewController();
    void goCouponViewController();
    void backBtnClicked();

    std::shared_ptr<platform::ui::Button> partakeButton() const { return partakeButton_; }
    std::shared_ptr<platform::ui::Label> periodLabel() const { return periodLabel_; }

private:
    QNActivityListEntity activityListEntity_;
    std::shared_ptr<platform::ui::Button> partakeButton_;
    std::shared_ptr<platform::ui::Label> periodLabel_;
    std::weak_ptr<platform::ui::NavigationController> barOwner_;
};
