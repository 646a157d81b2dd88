#pragma once

#include <memory>
#include <string>

#include "platform/ui/Controls.h"

// The view of the QR-scan screen to come: only a "返回" button, which does
// nothing yet. Nothing shows it.
class QNQRScanView : public platform::ui::View {
public:
    QNQRScanView();
    std::string kind() const override { return "QNQRScanView"; }
    static std::shared_ptr<QNQRScanView> init();
    void initQRScanView();

    std::shared_ptr<platform::ui::Button> backButton() const { return back_; }

private:
    std::shared_ptr<platform::ui::Button> back_;
};
