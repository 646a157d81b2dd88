#pragma once

#include <memory>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Views.h"
#include "screens/QNShareCollectionView.h"

// The opener of the share sheet hears the chosen target.
class QNShareToPlatformDelegate {
public:
    virtual ~QNShareToPlatformDelegate() = default;
    virtual void shareToPlatform(int target) = 0;
};

// The bottom sheet over the whole window with the current share activity
// (picture and title) and the five targets. A tap on the backdrop or on
// "取消" closes it; a tap on a target closes it and then tells the
// delegate; signed out, a tap on the picture closes it and opens the
// sign-in screen. A closed sheet is not reused.
class QNSocialShareView : public platform::ui::View,
                          public platform::ui::CollectionViewDataSource,
                          public platform::ui::CollectionViewDelegate,
                          public QNSocialShareDelegate {
public:
    static constexpr double kPictureSide = 122;
    static constexpr double kPictureTop = 54;

    // initWithFrame: the backdrop and the panel with its title, targets
    // and cancel button.
    static std::shared_ptr<QNSocialShareView> initWithFrame(platform::ui::Rect frame);
    explicit QNSocialShareView(platform::ui::Rect frame);
    ~QNSocialShareView() override;
    std::string kind() const override { return "QNSocialShareView"; }

    // The activity picture (the first argument is not read: the picture is
    // the saved one) and the title, "<br>" in any case breaking lines.
    void addActivityInfoTitle(const std::string& activityImg, const std::string& title);
    void setShareDelegate(std::weak_ptr<QNShareToPlatformDelegate> d) { shareDelegate_ = std::move(d); }

    void touchCancelBtn();
    void jumpToLoginView();
    void socialShareWithPlatform(int target) override;

    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath ip) override;

    std::shared_ptr<platform::ui::View> upperView() const { return upperView_; }
    std::shared_ptr<platform::ui::CollectionView> shareCollectionView() const { return shareCollectionView_; }
    std::shared_ptr<platform::ui::Button> cancleBtn() const { return cancleBtn_; }
    std::shared_ptr<platform::ui::ImageView> activityImageView() const { return activityImage_; }
    std::shared_ptr<platform::ui::Label> activityTitleLabel() const { return activityTitle_; }

    // "<br>" in any letter case becomes a line feed.
    static std::string breakLines(const std::string& title);

private:
    void addHeaderView();
    void addButtons();

    std::shared_ptr<platform::ui::View> backdrop_;
    std::shared_ptr<platform::ui::View> upperView_;
    std::shared_ptr<platform::ui::CollectionView> shareCollectionView_;
    std::shared_ptr<platform::ui::Button> cancleBtn_;
    std::shared_ptr<platform::ui::ImageView> activityImage_;
    std::shared_ptr<platform::ui::Label> activityTitle_;
    std::weak_ptr<QNShareToPlatformDelegate> shareDelegate_;
};
