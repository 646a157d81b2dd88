#pragma once

#include <memory>
#include <string>

#include "core/QNInitClientInfo.h"
#include "platform/ui/Paging.h"
#include "platform/ui/ViewController.h"

// Five introduction pages of the product with "立即体验" on the last one,
// presented from the settings screen. Making it runs the client
// registration's steps again.
class QNUserGuideViewController : public platform::ui::ViewController, public platform::ui::IntroViewDelegate {
public:
    // Builds and shows the pages, then starts the registration steps.
    static std::shared_ptr<QNUserGuideViewController> init();
    std::string className() const override { return "QNUserGuideViewController"; }

    bool isEnterBySelect() const { return isEnterBySelect_; }
    void setIsEnterBySelect(bool b) { isEnterBySelect_ = b; }

    void showIntroWithCustomView();
    void introDidFinish(platform::ui::IntroView&) override;

    std::shared_ptr<platform::ui::IntroView> introView() const { return intro_.lock(); }
    std::shared_ptr<QNInitClientInfo> initClientInfo() const { return initClientInfo_; }

private:
    bool isEnterBySelect_ = false;
    std::shared_ptr<QNInitClientInfo> initClientInfo_;
    std::weak_ptr<platform::ui::IntroView> intro_;
};
