/*
 * Creates the switch and reports its touches to the delegate, together with the row's stored index
 * path.
 */
#include "screens/QNSettingTableCell.h"

#include "screens/CellActions.h"

using namespace platform::ui;

QNSettingTableCell::QNSettingTableCell(CellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    rightSwitch_ = std::make_shared<Switch>(Rect{240, 7, 30, 20});
    rightSwitch_->addAction(ControlEvent::TouchUpInside, cellAction(rightSwitch_.get(), &QNSettingTableCell::switchChanged));
    contentView()->addSubview(rightSwitch_);
}

void QNSettingTableCell::switchChanged() {
    // The delegate is locked for the length of the call; if it is gone, the touch is ignored.
    if (auto d = delegate_.lock()) d->onTableCellRightSwitchChangedCellForRowAtIndexPath(*rightSwitch_, indexPath_);
}
