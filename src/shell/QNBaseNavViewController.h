#pragma once

#include <memory>

#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The base of most secondary screens: a back button on the left of the
// navigation bar that closes the progress overlay and goes back one screen
// without animation. Subclasses that override viewDidLoad call this one's.
class QNBaseNavViewController : public platform::ui::ViewController, public NavButtonDelegate {
public:
    void viewDidLoad() override;
    virtual void setUpNavBtn();

    void leftBtnClick() override;
    void rightBtnClick() override {}

    std::shared_ptr<QNNavBtn> navBtn() const { return navBtn_; }
    void setNavBtn(std::shared_ptr<QNNavBtn> b) { navBtn_ = std::move(b); }

private:
    std::shared_ptr<QNNavBtn> navBtn_;
};
