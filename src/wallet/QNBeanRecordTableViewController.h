#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "wallet/QNCouponProtocolHandler.h"

// A bean-record screen that shows three placeholder rows. When its view
// loads it asks the coupon host for the user's usage records and leaves the
// answer unread.
class QNBeanRecordTableViewController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDataSource,
                                        public QNCouponProtocolDelegate {
public:
    std::string className() const override { return "QNBeanRecordTableViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;

    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_; }
    // A table view that nothing sets.
    std::weak_ptr<platform::ui::TableView> contentTableView;

private:
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<QNCouponProtocolHandler> handler_;
};
