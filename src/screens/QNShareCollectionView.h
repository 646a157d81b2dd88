#pragma once

#include <memory>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Views.h"

// What a target cell reports: the tapped target's number.
class QNSocialShareDelegate {
public:
    virtual ~QNSocialShareDelegate() = default;
    virtual void socialShareWithPlatform(int target) = 0;
};

// One target of the share sheet: a 60-point button with the target's
// picture and its name underneath.
class QNShareCollectionView : public platform::ui::CollectionViewCell {
public:
    explicit QNShareCollectionView(platform::ui::Rect frame = {0, 0, 60, 80});
    std::string kind() const override { return "QNShareCollectionView"; }

    // Calls the delegate with the button's tag.
    void touchBtn();

    std::shared_ptr<platform::ui::Button> socialAppButton() const { return socialAppButton_; }
    std::shared_ptr<platform::ui::Label> socialAppLabel() const { return socialAppLabel_; }
    std::weak_ptr<QNSocialShareDelegate> shareDelegate() const { return shareDelegate_; }
    void setShareDelegate(std::weak_ptr<QNSocialShareDelegate> d) { shareDelegate_ = std::move(d); }

private:
    std::shared_ptr<platform::ui::Button> socialAppButton_;
    std::shared_ptr<platform::ui::Label> socialAppLabel_;
    std::weak_ptr<QNSocialShareDelegate> shareDelegate_;
};
