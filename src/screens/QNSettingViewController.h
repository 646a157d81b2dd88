#pragma once

#include <memory>
#include <string>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "screens/QNSettingTableCell.h"
#include "shell/QNBaseNavViewController.h"

// The "更多" screen opened from the Mine tab: a header with the client id,
// then the activity list, the store page, and (with purchases open) the
// user guide and the help page; below the list the user-group line and the
// maker's lines.
class QNSettingViewController : public QNBaseNavViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate,
                                public QNSettingTableCellDelegate {
public:
    std::string className() const override { return "QNSettingViewController"; }
    void viewDidLoad() override;

    int numberOfSections(platform::ui::TableView&) override { return 1; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 0.01; }
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override { return ip.row == 0 ? 140 : 40; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    void goNotifyCenter();
    void goEvaluate();
    void goUserGuideViewController();
    void goHelpViewController();
    // No row calls it.
    void goAboutViewController();
    void copyQQGroup();
    void onTableCellRightSwitchChangedCellForRowAtIndexPath(platform::ui::Switch&, const platform::ui::IndexPath&) override {}

    std::shared_ptr<platform::ui::TableView> contentTableView() const { return contentTableView_.lock(); }
    platform::ui::ViewControllerPtr activityVC() const { return activityVC_; }
    std::shared_ptr<platform::ui::Label> groupNumberLabel() const { return groupNumber_; }
    std::shared_ptr<platform::ui::Label> makerLabel() const { return makerLine_; }
    std::shared_ptr<platform::ui::Label> siteLabel() const { return siteLine_; }

private:
    void buildFooter();
    void openProductSite();

    std::weak_ptr<platform::ui::TableView> contentTableView_;
    // The list follows the purchase flag when it comes while the screen is up.
    platform::ObserverToken openBuyObserver_;
    platform::ui::ViewControllerPtr activityVC_;
    std::shared_ptr<platform::ui::Label> groupNumber_, makerLine_, siteLine_;
};
