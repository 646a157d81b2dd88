#pragma once

#include <string>

#include "platform/ui/ViewController.h"

// The place of a QR-scan screen of the application's own design: no
// content yet, and nothing creates it. The scans the application makes go
// through the camera reader of the tab bar and the coupon screen.
class QNQRScanViewController : public platform::ui::ViewController {
public:
    std::string className() const override { return "QNQRScanViewController"; }
};
