/*
 * Makes a table the screen's whole view and starts a coupon request once that view has loaded.
 * loadView has to run first, since viewDidLoad uses the table it creates.
 */
#include "wallet/QNBeanRecordTableViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"

using namespace platform::ui;

void QNBeanRecordTableViewController::loadView() {
    const Rect app = Screen::main().applicationFrame();
    tableView_ = std::make_shared<TableView>(Rect{0, 0, app.width, app.height}, TableViewStyle::Plain);
    setView(tableView_);
}

void QNBeanRecordTableViewController::viewDidLoad() {
    tableView_->setDataSource(weakAs<TableViewDataSource>());
    // Kept as a member so that the handler outlives this method while its request is under way.
    // The delegate is set before the request starts.
    handler_ = std::make_shared<QNCouponProtocolHandler>();
    handler_->setDelegate(weakAs<QNCouponProtocolDelegate>());
    handler_->couponProtocolRequestWithTagWithInfo(QNCouponProtocolHandler::UsedTime);
}

int QNBeanRecordTableViewController::numberOfRows(TableView&, int) { return 3; }

std::shared_ptr<TableViewCell> QNBeanRecordTableViewController::cellForRow(TableView&, IndexPath) {
    auto cell = std::make_shared<TableViewCell>(CellStyle::Default, "NormalCell");
    cell->textLabel()->setText("hello");
    return cell;
}
