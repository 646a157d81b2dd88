/*
 * Links a row's switch to an outside listener. Whoever fills the row sets the delegate and the
 * index path, and switchChanged later passes that path on with the switch.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class QNSettingTableCellDelegate {
public:
    virtual ~QNSettingTableCellDelegate() = default;
    // The empty body lets a delegate leave this out.
    virtual void onTableCellRightSwitchChangedCellForRowAtIndexPath(platform::ui::Switch& /*sw*/,
                                                                    const platform::ui::IndexPath& /*indexPath*/) {}
};

// A settings row with a switch on its right. No row of the settings list
// uses it yet.
class QNSettingTableCell : public platform::ui::TableViewCell {
public:
    QNSettingTableCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
    std::string kind() const override { return "QNSettingTableCell"; }

    std::shared_ptr<platform::ui::Switch> rightSwitch() const { return rightSwitch_; }
    const platform::ui::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(platform::ui::IndexPath ip) { indexPath_ = ip; }
    std::weak_ptr<QNSettingTableCellDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<QNSettingTableCellDelegate> d) { delegate_ = std::move(d); }

    // The switch's touch-up-inside action.
    void switchChanged();

private:
    std::shared_ptr<platform::ui::Switch> rightSwitch_;
    // Not updated by the cell itself: set it again when the cell is reused, or the delegate is
    // told the previous row.
    platform::ui::IndexPath indexPath_;
    // Weak, so the row does not keep its listener alive.
    std::weak_ptr<QNSettingTableCellDelegate> delegate_;
};
