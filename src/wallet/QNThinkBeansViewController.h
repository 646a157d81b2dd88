#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "shell/QNBaseNavViewController.h"
#include "wallet/QNCanExchangeViewController.h"
#include "wallet/QNExchangedViewController.h"

// The "Quorel享包" screen: the user's time packages on two pages under a
// two-segment control, page 1 "已兑换" (the purchased packages) and page 2
// "可兑换" (the packages beans can buy). Both pages load their data as the
// screen's view loads, whichever is shown. The page shown is a child screen:
// it appears and disappears with the screen and when the user switches to
// it, so that the purchased list shows what was bought on the other page.
// The first opening explains the packages once.
class QNThinkBeansViewController : public QNBaseNavViewController {
public:
    static constexpr const char* kTitle = "Quorel享包";
    static constexpr const char* kHelpText = "拥有Quorel享包，连网快人一步\n首次兑换半价^_^\n详见帮助！";

    // Opened on page 1 or 2; another index shows no page until the user
    // picks one.
    explicit QNThinkBeansViewController(int pageIndex = 1) : selectPage_(pageIndex) {}
    static std::shared_ptr<QNThinkBeansViewController> initWithPageIndex(int pageIndex);
    std::string className() const override { return "QNThinkBeansViewController"; }

    void viewDidLoad() override;
    std::vector<platform::ui::ViewControllerPtr> visibleChildren() const override;

    void onTouchSeg();
    void setCurrentVC(const platform::ui::ViewControllerPtr& page);
    static void showHelpView();

    int selectPage() const { return selectPage_; }
    const std::shared_ptr<QNExchangedViewController>& exchangedCtl() const { return exchangedCtl_; }
    const std::shared_ptr<QNCanExchangeViewController>& canExchangeCtl() const { return canExchangeCtl_; }
    const platform::ui::ViewControllerPtr& currentVC() const { return currentVC_; }
    const std::shared_ptr<platform::ui::SegmentedControl>& segmentedControl() const { return segmentedControl_; }

private:
    void initTabViewControllers();
    void initFootView();

    int selectPage_;
    std::shared_ptr<QNExchangedViewController> exchangedCtl_;
    std::shared_ptr<QNCanExchangeViewController> canExchangeCtl_;
    platform::ui::ViewControllerPtr currentVC_;
    std::shared_ptr<platform::ui::SegmentedControl> segmentedControl_;
    platform::ui::ViewPtr tabbarHeaderView_;
};
