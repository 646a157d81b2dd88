#pragma once

#include <string>

#include "screens/QNResourcePage.h"

// The network problem page "网络异常" (network.html), opened from the
// network-error notice of the connection screen. Its close button is the
// base screen's: it also hides a progress overlay left on screen.
class QNNetworkErrorViewController : public QNResourcePageViewController {
public:
    QNNetworkErrorViewController() : QNResourcePageViewController("网络异常", "network.html") {}
    std::string className() const override { return "QNNetworkErrorViewController"; }
    void setUpNavBtn() override { setUpCloseButton(); }
};
