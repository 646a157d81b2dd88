#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Views.h"

class QNTimeRecordTableCellDelegate {
public:
    virtual ~QNTimeRecordTableCellDelegate() = default;
    // The row's "抵扣" button: apply a coupon to the record of that row.
    virtual void touchTableCellDeductionBtn(platform::ui::IndexPath indexPath) { (void)indexPath; }
};

// One usage record: its date, network and the beans it cost, with the
// "抵扣" button while a coupon may still be applied and a mark once one was.
class QNTimeRecordTableViewCell : public platform::ui::TableViewCell {
public:
    explicit QNTimeRecordTableViewCell(const std::string& reuseIdentifier);
    std::string kind() const override { return "QNTimeRecordTableViewCell"; }

    void drawContentWithDateSsidConsumBeansIsAvaliableCouponed(const std::string& dateText,
                                                               const std::string& ssidText, int64_t beans,
                                                               bool isAvaliable, bool isCouponed);
    void touchDeductionBtn();

    void setDelegate(std::weak_ptr<QNTimeRecordTableCellDelegate> d) { delegate_ = std::move(d); }
    void setIndexPath(platform::ui::IndexPath ip) { indexPath_ = ip; }
    platform::ui::IndexPath recordIndexPath() const { return indexPath_; }

    std::shared_ptr<platform::ui::Label> date;
    std::shared_ptr<platform::ui::Label> ssid;
    std::shared_ptr<platform::ui::Label> consumeBeans;
    std::shared_ptr<platform::ui::Button> deductionBtn;
    std::shared_ptr<platform::ui::ImageView> couponed;
    std::shared_ptr<platform::ui::View> endline;

private:
    std::weak_ptr<QNTimeRecordTableCellDelegate> delegate_;
    platform::ui::IndexPath indexPath_{};
};
