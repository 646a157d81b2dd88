#pragma once

#include <string>

#include "screens/QNResourcePage.h"

// The help page "帮助" (help.html), opened from the settings screen; its
// right button "反馈" opens the feedback form QNHelpViewController. (The
// two class names are crossed: each names what the other screen does.)
class QNFeedbakViewController : public QNResourcePageViewController {
public:
    QNFeedbakViewController() : QNResourcePageViewController("帮助", "help.html") {}
    std::string className() const override { return "QNFeedbakViewController"; }
    void viewDidLoad() override;

    void rightBtnClick() override;
    void touchSubmit() { rightBtnClick(); }
    void leftBtnClick() override;
};
