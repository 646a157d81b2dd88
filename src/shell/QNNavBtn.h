#pragma once

#include <memory>
#include <string>

#include "platform/ui/Bars.h"

// Receives the taps of the bar buttons a QNNavBtn makes; both optional.
class NavButtonDelegate {
public:
    virtual ~NavButtonDelegate() = default;
    virtual void rightBtnClick() {}
    virtual void leftBtnClick() {}
};

// Makes the navigation-bar buttons in the application's looks and sends
// their taps to one delegate (the one given to the latest factory call).
// The delegate is held weakly: taps after it is gone do nothing. Each
// button keeps the QNNavBtn that routes its taps.
class QNNavBtn : public std::enable_shared_from_this<QNNavBtn> {
public:
    using Delegate = std::weak_ptr<NavButtonDelegate>;
    using ViewPtr = platform::ui::ViewPtr;
    using ItemPtr = platform::ui::BarButtonItemPtr;

    static std::shared_ptr<QNNavBtn> create() { return std::make_shared<QNNavBtn>(); }

    // The parent views are not used.
    ItemPtr leftButtonDelegate(const ViewPtr& parent, Delegate delegate);
    ItemPtr leftButtonWithImageImagePressedParentViewDelegate(const std::string& image, const std::string& imagePressed,
                                                              const ViewPtr& parentView, Delegate delegate);
    ItemPtr rightButtonDelegateTitle(const ViewPtr& parent, Delegate delegate, const std::string& title);
    ItemPtr rightButtonWithImageImagePressedParentViewDelegate(const std::string& image, const std::string& imagePressed,
                                                               const ViewPtr& parentView, Delegate delegate);
    ItemPtr rightButtonWithImageImagePressedParentViewDelegateWithNotification(const std::string& image, const std::string& imagePressed,
                                                                               const ViewPtr& parentView, Delegate delegate,
                                                                               bool withNotification);

    // Stores the title and puts it on the newest right-side button.
    void setRightBtnTitle(const std::string& title);
    const std::string& rightTitle() const { return rightTitle_; }
    void setRightTitle(std::string t) { rightTitle_ = std::move(t); }
    Delegate delegate() const { return delegate_; }
    void setDelegate(Delegate d) { delegate_ = std::move(d); }
    // The button of the newest right-side factory call (while it exists).
    std::shared_ptr<platform::ui::Button> rightBtn() const { return rightBtn_.lock(); }

    void leftTapped();
    void rightTapped();

private:
    std::shared_ptr<platform::ui::Button> imageButton(const std::string& image, const std::string& imagePressed, bool right);
    std::weak_ptr<platform::ui::Button> rightBtn_;
    Delegate delegate_;
    std::string rightTitle_;
};
