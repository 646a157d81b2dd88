/*
 * Runs the coupon screen, where two segments share one table and each has its own view model; a
 * null model counts as an empty list. Requests leave through a dispatcher made on demand. A reply
 * comes back by tag, replaces that tag's model and ends in arrageAddTabelHeaderViewWithTag, which
 * sets the empty-list header and reloads the table. Switching segments, pulling down and binding a
 * scanned code each drop a model and query again. Paying for a record goes from the row's button
 * through the coupon filter and the sheet to a use request, whose reply asks for both lists
 * afresh.
 */
#include "wallet/QNCouponViewController.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/ScreenLooks.h"
#include "wallet/CouponRestrictions.h"
#include "wallet/EmptyListHeader.h"
#include "wallet/QNCouponActionSheet.h"

using namespace platform::ui;
using platform::Json;

namespace {

// The segments use different cell classes, so each needs its own reuse id; with a shared one the
// cast in cellForRow could meet the other segment's cell.
constexpr const char* kCouponCellId = "NormalCellIdentifierOne";
constexpr const char* kRecordCellId = "NormalCellIdentifierTwo";
constexpr int kSegmentCoupons = 0;
constexpr int kSegmentRecords = 1;

}  // namespace

// A shared_ptr must own the screen before initView runs, because the dispatcher is given a weak
// reference to it, which a constructor could not supply. The constructor is private, so
// make_shared cannot be used here.
std::shared_ptr<QNCouponViewController> QNCouponViewController::create() {
    auto vc = std::shared_ptr<QNCouponViewController>(new QNCouponViewController());
    vc->initView();
    return vc;
}

// The query leaves before the view exists, so its reply may find the table and the segmented
// control still null; the reply path checks for both.
void QNCouponViewController::initView() {
    viewModel_ = nullptr;
    queryCoupons();
}

// Makes the dispatcher on first use, and again if a request follows leftBtnClick, which drops it.
// Senders go through here rather than read the field, which may be null.
QNCouponProtocolHandler& QNCouponViewController::dispatcher() {
    if (!couponProtocolHandler_) {
        couponProtocolHandler_ = std::make_shared<QNCouponProtocolHandler>();
        couponProtocolHandler_->setDelegate(weakAs<QNCouponProtocolDelegate>());
    }
    return *couponProtocolHandler_;
}

void QNCouponViewController::queryCoupons() {
    dispatcher().couponProtocolRequestWithTagWithInfo(QNCouponProtocolHandler::UserCouponQuery);
}

void QNCouponViewController::queryRecords() {
    dispatcher().couponProtocolRequestWithTagWithInfo(QNCouponProtocolHandler::UsedTime);
}

// ---- View ----

void QNCouponViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const Rect app = Screen::main().applicationFrame();
    view()->setBackgroundColor(Color::rgb(239, 239, 244));

    segmentedControl_ = std::make_shared<SegmentedControl>(std::vector<std::string>{"可用豆券", "使用记录"},
                                                           Rect{8, 7, app.width - 16, 29});
    segmentedControl_->setSelectedSegmentIndex(kSegmentCoupons);
    segmentedControl_->setTintColor(Color::rgb(71, 149, 255));
    segmentedControl_->setTestId("couponSegments");
    // The action captures a raw this, so it first checks that the token can still be locked.
    // Capturing a shared_ptr instead would make the screen keep itself alive through its own
    // control.
    std::weak_ptr<void> alive = aliveToken();
    segmentedControl_->addAction(ControlEvent::ValueChanged, [this, alive] {
        if (alive.lock()) segmentedControlSelected();
    });
    view()->addSubview(segmentedControl_);

    // The segmented control ends at 36 (7 + 29); the table starts at 42 and takes the height left
    // below the navigation bar.
    contentTableView_ = QNRefreshTableView::initWithFrameStyle({0, 42, app.width, app.height - kNavigationBarHeight - 42},
                                                               TableViewStyle::Plain);
    contentTableView_->setTestId("couponList");
    contentTableView_->setBackgroundColor(Color::rgb(239, 239, 244));
    contentTableView_->setDataSource(weakAs<TableViewDataSource>());
    contentTableView_->setDelegate(weakAs<TableViewDelegate>());
    contentTableView_->setRefreshDelegate(weakAs<QNRefreshTableViewDelegate>());
    view()->addSubview(contentTableView_);

    navigationItem().titleView = screen_looks::titleLabel(kTitle);

    navBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    auto scan = std::make_shared<Button>(Rect{0, 0, 24, 24}, ButtonType::Custom);
    scan->setImage(Image::named("Scan_QR_Icon"));
    scan->setTestId("couponScan");
    std::weak_ptr<QNCouponViewController> weak = std::static_pointer_cast<QNCouponViewController>(shared_from_this());
    scan->addAction(ControlEvent::TouchUpInside, [weak] {
        if (auto self = weak.lock()) self->initQRScanView();
    });
    navigationItem().rightBarButtonItem = BarButtonItem::withCustomView(scan);

    if (!QNSettingData::shouldShowCouponHelpView()) {
        AlertView::create("", "免费连网，定期赠送^_^\n详见帮助！", {}, std::string("关闭"))->show();
        QNSettingData::saveShowCouponHelpView();
    }
    // A coupon reply may have filled viewModel_ before there was a table to show it, so the table
    // is loaded once here.
    reloadTable();
}

// Serves both a segment change and a pull-down. Only the model of the segment now shown is
// dropped, so its table is empty until the reply comes. The coupons must survive on the record
// segment, since touchTableCellDeductionBtn takes its candidates from viewModel_.
void QNCouponViewController::segmentedControlSelected() {
    // The empty-list header belongs to the list shown; the new list's reply
    // brings its own.
    if (contentTableView_) contentTableView_->setTableHeaderView(nullptr);
    if (segmentedControl_->selectedSegmentIndex() == kSegmentRecords) {
        deductionViewModel_ = nullptr;
        queryRecords();
    } else if (segmentedControl_->selectedSegmentIndex() == kSegmentCoupons) {
        viewModel_ = nullptr;
        queryCoupons();
    }
    reloadTable();
}

// Anything but a downward pull loads nothing and just ends its animation. A downward pull ends in
// reloadTable, which stops the animation as soon as the request is sent, not when the reply
// arrives.
void QNCouponViewController::refreshTableViewPullDown(QNRefreshTableView& table, bool pullDown) {
    if (!pullDown) {
        table.StopRefreshAnimation();
        return;
    }
    segmentedControlSelected();
}

// The delegate is cleared before the pointer is dropped, so that a dispatcher still held
// elsewhere, as couponProtocolHandler() allows, cannot report to a screen that has been left.
void QNCouponViewController::leftBtnClick() {
    if (couponProtocolHandler_) couponProtocolHandler_->setDelegate({});
    couponProtocolHandler_ = nullptr;
    viewModel_ = nullptr;
    deductionViewModel_ = nullptr;
    couponTableViewCell_ = nullptr;
    if (auto nav = navigationController()) nav->popViewController(false);
}

// ---- Replies ----

void QNCouponViewController::couponInfoWithStringWithTag(const std::optional<std::string>& payload, int tag) {
    // Without a payload the old model stays, but the call still goes on to the header step, which
    // reloads the table and stops the refresh animation.
    if (payload) {
        if (tag == QNCouponProtocolHandler::UsedTime) {
            deductionViewModel_ = QNDeductionCouponViewModel::initWithUsedTimeRecord(
                QNBaseBean::createWithJsonString<QNTimeRecordModel>(payload));
        } else if (tag == QNCouponProtocolHandler::UserCouponQuery) {
            viewModel_ =
                QNUserCouponViewModel::initWithUserCoupon(QNBaseBean::createWithJsonString<QNUserCouponModel>(payload));
        } else if (tag == QNCouponProtocolHandler::UseCoupon) {
            // Both lists stay as they are until their new replies arrive.
            queryRecords();
            // The coupons are fetched along with the records so that the next deduction chooses
            // from the list as it stands after this use.
            queryCoupons();
        }
    }
    arrageAddTabelHeaderViewWithTag(tag);
}

// A failed query keeps the model it had. If that model was already dropped, the list counts as
// empty and gets the same header as an empty reply.
void QNCouponViewController::couponInfoFailedWithTag(int tag) { arrageAddTabelHeaderViewWithTag(tag); }

void QNCouponViewController::arrageAddTabelHeaderViewWithTag(int tag) {
    const Rect app = Screen::main().applicationFrame();
    // Before viewDidLoad there is no control to ask; segment 0 is the one it will start on.
    const int segment = segmentedControl_ ? segmentedControl_->selectedSegmentIndex() : kSegmentCoupons;
    auto setHeader = [&](bool empty, const char* text, int forSegment) {
        // A reply can arrive after the user has switched segments. Its header is then skipped, or
        // "no records" could stand above a list of coupons.
        if (!contentTableView_ || segment != forSegment) return;
        contentTableView_->setTableHeaderView(empty ? makeEmptyListHeader(app.width, app.height, "coupon_disconnect_bg",
                                                                          text, 30)
                                                    : std::make_shared<View>(Rect{0, 0, 1, 1}));
    };
    if (tag == QNCouponProtocolHandler::UsedTime) {
        setHeader(recordCount() == 0, kNoRecordsText, kSegmentRecords);
    } else if (tag == QNCouponProtocolHandler::UserCouponQuery) {
        const size_t n = couponCount();
        setHeader(n == 0, kNoCouponsText, kSegmentCoupons);
        // An empty result leaves the saved count alone. With 3 saved, a failed query that finds no
        // model changes nothing, and a following reply with 5 coupons announces 2 new ones, not 5.
        // A fall from 5 to 3 announces nothing but saves 3, so the next rise is counted from
        // there.
        if (n > 0) {
            const int64_t added = static_cast<int64_t>(n) - QNSettingData::getLastCouponNum();
            if (shouldAlertCouponNumChange_ && added > 0) {
                Hud::showSuccess(platform::formatText("新增了%ld张Quorel豆券！", added));
            }
            QNSettingData::saveCouponNum(static_cast<int64_t>(n));
        }
    }
    reloadTable();
}

// Every path that changes a list ends here. Until viewDidLoad has made the table it does nothing.
void QNCouponViewController::reloadTable() {
    if (!contentTableView_) return;
    contentTableView_->StopRefreshAnimation();
    contentTableView_->reloadData();
}

size_t QNCouponViewController::couponCount() const { return viewModel_ ? viewModel_->couponArray.size() : 0; }

size_t QNCouponViewController::recordCount() const {
    return deductionViewModel_ ? deductionViewModel_->usedTimeRecordArray.size() : 0;
}

// ---- Table ----

int QNCouponViewController::numberOfRows(TableView&, int) {
    if (!segmentedControl_) return 0;
    switch (segmentedControl_->selectedSegmentIndex()) {
    case kSegmentCoupons: return static_cast<int>(couponCount());
    case kSegmentRecords: return static_cast<int>(recordCount());
    default: return 0;
    }
}

double QNCouponViewController::heightForRow(TableView&, IndexPath) {
    return segmentedControl_ && segmentedControl_->selectedSegmentIndex() == kSegmentRecords ? 52 : 88;
}

std::shared_ptr<TableViewCell> QNCouponViewController::cellForRow(TableView& table, IndexPath ip) {
    const int segment = segmentedControl_->selectedSegmentIndex();
    if (segment == kSegmentRecords) {
        auto cell = std::dynamic_pointer_cast<QNTimeRecordTableViewCell>(table.dequeueReusableCell(kRecordCellId));
        if (!cell) cell = std::make_shared<QNTimeRecordTableViewCell>(kRecordCellId);
        cell->setSelectionStyle(SelectionStyle::None);
        // The path is set on each draw because a reused cell may carry an older row's, and
        // touchTableCellDeductionBtn picks the record by it.
        cell->setIndexPath(ip);
        cell->setDelegate(weakAs<QNTimeRecordTableCellDelegate>());
        const size_t count = recordCount();
        // A row past the end gives back the cell undrawn. The test also keeps the unsigned count -
        // row - 1 from wrapping. With 3 records, row 0 reads index 2 and row 2 reads index 0.
        if (static_cast<size_t>(ip.row) < count) {
            // Newest first: the reply lists the oldest first.
            auto record = QNUsedTimeRecordModel::fromObject(deductionViewModel_->usedTimeRecordArray[count - ip.row - 1]);
            cell->drawContentWithDateSsidConsumBeansIsAvaliableCouponed(
                QNCommon::getStringDateWithTimestamp(record->stopTime), record->ssid.value_or(""),
                record->consumeBeanNum, record->couldUse, record->couponed);
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<QNCouponTableViewCell>(table.dequeueReusableCell(kCouponCellId));
    if (!cell) cell = std::make_shared<QNCouponTableViewCell>(kCouponCellId);
    if (static_cast<size_t>(ip.row) < couponCount()) {
        auto coupon = QNCouponModel::fromObject(viewModel_->couponArray[ip.row]);
        // An expiry of 0 is shown as "0" days directly; no interval is worked out from it.
        const std::string days = coupon->stateExpireDate == 0 ? "0" : QNCommon::getIntervalTime(coupon->stateExpireDate);
        cell->drawContentWithTitleContentTaskBriefIconPointCouponStatus(coupon->name, coupon->couponDescription, days,
                                                                        coupon->icon, coupon->beanNum, coupon->state);
    }
    couponTableViewCell_ = cell;
    return cell;
}

void QNCouponViewController::didSelectRow(TableView& table, IndexPath ip) { table.deselectRow(ip, true); }

// ---- Deduction ----

std::vector<Json> QNCouponViewController::couldDeductionCoupons(const std::vector<Json>& activeCoupons,
                                                                const Json& record) {
    // The place is built from the record alone, so the coupons are matched against the session
    // being paid for and not against where the user is now.
    const QNCouponPlace place{core::reply::textOrEmpty(record, "ssid"), core::reply::textOrEmpty(record, "city"),
                              core::reply::textOrEmpty(record, "location"), core::reply::textOrEmpty(record, "model"),
                              core::reply::int64Of(record, "versionCode")};
    std::vector<Json> fitting;
    for (const Json& coupon : activeCoupons) {
        // Callers pass activeCouponArray, yet the state is tested here as well, so the result
        // holds active coupons whatever list comes in.
        if (core::reply::textOrEmpty(coupon, "state") != "ACTIVE") continue;
        if (couponFitsPlace(coupon, place)) fitting.push_back(coupon);
    }
    return fitting;
}

void QNCouponViewController::touchTableCellDeductionBtn(IndexPath ip) {
    const size_t count = recordCount();
    // A row of a list that has since changed under the finger does nothing.
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= count) return;
    Hud::show();
    // The same reversal as in cellForRow, and the two must change together: with 5 records, row 0
    // gives index 4 and row 4 gives 0.
    selectRowAtTableCell_ = static_cast<int64_t>(count) - ip.row - 1;
    // The record is taken now: a refresh before the choice must not make
    // the chosen coupon pay for another record.
    const Json record = deductionViewModel_->usedTimeRecordArray[static_cast<size_t>(selectRowAtTableCell_)];
    const std::vector<Json> candidates =
        couldDeductionCoupons(viewModel_ ? viewModel_->activeCouponArray : std::vector<Json>{}, record);
    // A coupon list that has not arrived yet also ends here, with the same message as when no
    // coupon fits.
    if (candidates.empty()) {
        Hud::showError(kNoFittingCouponText, 1.0);
        return;
    }
    // Ends the overlay put up above before the sheet appears; the other way out replaces it with
    // the error.
    Hud::dismiss();
    showDeductionSheet(record, candidates);
}

void QNCouponViewController::showDeductionSheet(const Json& record, const std::vector<Json>& candidates) {
    // The sheet object is a local that ends with this method, while a button may be pressed later.
    // The handlers therefore hold copies of the two ids and a weak reference to the screen, and
    // nothing from this stack.
    QNCouponActionSheet sheet;
    sheet.applyCouponConfiguration();
    std::weak_ptr<QNCouponViewController> weak = std::static_pointer_cast<QNCouponViewController>(shared_from_this());
    const std::string sessionId = core::reply::textOrEmpty(record, "sessionId");
    for (const Json& coupon : candidates) {
        const std::string code = core::reply::textOrEmpty(coupon, "code");
        sheet.addButtonWithTitleImageUrlCouponDescExpireDateConsumeBeansTypeHandler(
            core::reply::textOrEmpty(coupon, "name"), core::reply::textOrEmpty(coupon, "icon"),
            core::reply::textOrEmpty(coupon, "manual"),
            QNCommon::getIntervalTime(core::reply::int64Of(coupon, "stateExpireDate")),
            core::reply::int64Of(coupon, "beanNum"), QNCouponActionSheet::Normal, [weak, sessionId, code] {
                auto self = weak.lock();
                if (!self) return;
                // Stays up after this handler returns; the dispatcher ends it when the reply to
                // the use request comes.
                Hud::show("抵扣中...", HudMask::Black);
                // The request's "couponId" is filled from the coupon's "code" field.
                self->dispatcher().couponProtocolRequestWithTagWithInfo(QNCouponProtocolHandler::UseCoupon,
                                                                        Json{{"sessionId", sessionId}, {"couponId", code}});
            });
    }
    sheet.show();
}

// ---- QR scan ----

void QNCouponViewController::initQRScanView() {
    // Each press makes a new scanner, which replaces the previous one in the field; it refers back
    // to the screen weakly, so the two do not keep each other.
    scanner_ = QNCouponCodeScanner::create(QNCouponCodeScanner::couponScreenLooks(),
                                           weakAs<QNCouponCodeScannerDelegate>());
    scanner_->initQRScanView(shared_from_this());
}

// Binding changes the coupons, so the screen turns to their segment. The record list's header is
// removed at that moment, or it would stand above the coupons until the reply. The records loaded
// so far are kept.
void QNCouponViewController::couponCodeScannerDidBind(QNCouponCodeScanner&) {
    if (segmentedControl_ && segmentedControl_->selectedSegmentIndex() == kSegmentRecords) {
        segmentedControl_->setSelectedSegmentIndex(kSegmentCoupons);
        if (contentTableView_) contentTableView_->setTableHeaderView(nullptr);
    }
    viewModel_ = nullptr;
    queryCoupons();
    reloadTable();
}
