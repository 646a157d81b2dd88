#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"
#include "shell/QNRefreshTableView.h"
#include "wallet/QNCouponCodeScanner.h"
#include "wallet/QNCouponModel.h"
#include "wallet/QNCouponProtocolHandler.h"
#include "wallet/QNCouponTableViewCell.h"
#include "wallet/QNTimeRecordTableViewCell.h"

// The "Quorel豆券" screen: on segment 0 the user's usable and not yet
// activated coupons, on segment 1 the usage records (periods online, newest
// first, each with the beans it cost). "抵扣" on a record offers the active
// coupons that fit it and applies the one chosen; the scan button binds
// coupon codes from QR codes. Opened from the tab bar's scan it announces
// how many coupons were added. The coupon query goes out as the screen is
// made, before it is shown. Create with create(); main thread.
class QNCouponViewController : public platform::ui::ViewController,
                               public NavButtonDelegate,
                               public QNCouponProtocolDelegate,
                               public QNTimeRecordTableCellDelegate,
                               public QNCouponCodeScannerDelegate,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public QNRefreshTableViewDelegate {
public:
    static constexpr const char* kTitle = "Quorel豆券";
    static constexpr const char* kNoCouponsText = "您还没有可用的Quorel豆券哦！";
    static constexpr const char* kNoRecordsText = "找不到记录，赶紧去连网吧！";
    static constexpr const char* kNoFittingCouponText = "该使用记录无可用Quorel豆券抵扣";

    static std::shared_ptr<QNCouponViewController> create();
    std::string className() const override { return "QNCouponViewController"; }

    void setShouldAlertCouponNumChange(bool alert) { shouldAlertCouponNumChange_ = alert; }
    bool shouldAlertCouponNumChange() const { return shouldAlertCouponNumChange_; }

    void viewDidLoad() override;

    void segmentedControlSelected();
    void leftBtnClick() override;
    void initQRScanView();
    void refreshTableViewPullDown(QNRefreshTableView& table, bool pullDown) override;

    void couponInfoWithStringWithTag(const std::optional<std::string>& text, int tag) override;
    void couponInfoFailedWithTag(int tag) override;
    void touchTableCellDeductionBtn(platform::ui::IndexPath indexPath) override;
    void couponCodeScannerDidBind(QNCouponCodeScanner& scanner) override;

    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 0; }
    double heightForFooter(platform::ui::TableView&, int) override { return 1.0; }
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    // The active coupons of the coupon list that can pay for the record, in
    // their order.
    static std::vector<platform::Json> couldDeductionCoupons(const std::vector<platform::Json>& activeCoupons,
                                                             const platform::Json& record);

    const std::shared_ptr<platform::ui::SegmentedControl>& segmentedControl() const { return segmentedControl_; }
    const std::shared_ptr<QNRefreshTableView>& contentTableView() const { return contentTableView_; }
    const std::shared_ptr<QNUserCouponViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<QNDeductionCouponViewModel>& deductionViewModel() const { return deductionViewModel_; }
    const std::shared_ptr<QNCouponProtocolHandler>& couponProtocolHandler() const { return couponProtocolHandler_; }
    const std::shared_ptr<QNCouponCodeScanner>& scanner() const { return scanner_; }
    int64_t selectRowAtTableCell() const { return selectRowAtTableCell_; }

private:
    QNCouponViewController() = default;
    void initView();
    QNCouponProtocolHandler& dispatcher();
    void queryCoupons();
    void queryRecords();
    void arrageAddTabelHeaderViewWithTag(int tag);
    void showDeductionSheet(const platform::Json& record, const std::vector<platform::Json>& candidates);
    void reloadTable();
    size_t couponCount() const;
    size_t recordCount() const;

    std::shared_ptr<platform::ui::SegmentedControl> segmentedControl_;
    std::shared_ptr<QNRefreshTableView> contentTableView_;
    std::shared_ptr<QNUserCouponViewModel> viewModel_;
    std::shared_ptr<QNDeductionCouponViewModel> deductionViewModel_;
    std::shared_ptr<QNCouponProtocolHandler> couponProtocolHandler_;
    std::shared_ptr<QNNavBtn> navBtn_;
    std::shared_ptr<QNCouponTableViewCell> couponTableViewCell_;
    std::shared_ptr<QNCouponCodeScanner> scanner_;
    bool shouldAlertCouponNumChange_ = false;
    int64_t selectRowAtTableCell_ = -1;
};
