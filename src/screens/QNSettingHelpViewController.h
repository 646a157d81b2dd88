#pragma once

#include <string>

#include "screens/QNResourcePage.h"

// The connection help "连接帮助" (quickhelp.html), opened from the carrier
// cards and the lent-account result screen; a close button, no right one.
class QNSettingHelpViewController : public QNResourcePageViewController {
public:
    QNSettingHelpViewController() : QNResourcePageViewController("连接帮助", "quickhelp.html") {}
    std::string className() const override { return "QNSettingHelpViewController"; }
    void setUpNavBtn() override { setUpCloseButton(); }
    // Closes without touching the progress overlay.
    void leftBtnClick() override;
};
