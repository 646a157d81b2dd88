/*
 * Lists the user's packages with a switch on each, first from the shared store and then from a
 * sync with the server. Loading the store and a finished sync both replace pfsyncList_, refresh
 * the empty-list header and reload the table. syncsUnderWay_ counts the requests still unanswered:
 * it keeps viewDidAppear from adding one to a sync already out, and tells when a sync without a
 * screen can be let go. Flipping a switch updates the shown record and the stored one, then writes
 * the store.
 */
#include "wallet/QNExchangedViewController.h"

#include <chrono>

#include "core/QNCommon.h"
#include "core/QNDetachedWork.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/UIHelpers.h"
#include "wallet/EmptyListHeader.h"

using namespace platform::ui;

namespace {

constexpr const char* kCellId = "FirstCell";

double appWidth() { return Screen::main().applicationFrame().width; }

void styleLabel(Label& label, double size, Color color) {
    label.setBackgroundColor(Color::clear());
    label.setFont(Font::system(size));
    label.setTextColor(color);
}

}  // namespace

QNThinkPackageTableCell::QNThinkPackageTableCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Value1, reuseIdentifier) {
    const double w = appWidth();
    const Color grey = Color::rgb(51, 51, 51);

    desc = std::make_shared<TextView>(Rect{10, 2, w - 80, 26});
    // A text view used as a plain label: with touches off, a tap on the text is left to the row.
    desc->setUserInteractionEnabled(false);
    desc->setEditable(false);
    desc->setScrollEnabled(false);
    desc->setFont(Font::system(16));
    desc->setTextColor(grey);
    contentView()->addSubview(desc);

    exchangeLbl = std::make_shared<Label>(Rect{15, 26, 300, 26});
    styleLabel(*exchangeLbl, 12, grey);
    contentView()->addSubview(exchangeLbl);

    validDateLbl = std::make_shared<Label>(Rect{15, 46, 250, 26});
    styleLabel(*validDateLbl, 12, Color::rgb(71, 149, 255));
    contentView()->addSubview(validDateLbl);

    switchBtn = std::make_shared<Switch>(Rect{w - 62, 24, 46, 28});
    switchBtn->setOnTintColor(Color::rgb(71, 149, 255));
    switchBtn->setTestId("packageSwitch");
    // The switch lives inside this cell, so its action never outlives it.
    switchBtn->addAction(ControlEvent::ValueChanged, [this] { touchRightBtn(); });
    contentView()->addSubview(switchBtn);
}

void QNThinkPackageTableCell::drawRecord(const std::shared_ptr<QNPfsyncBean>& record, int row) {
    // Held weakly, so a flip made after the list and its records are gone finds nothing to lock
    // and is ignored.
    record_ = record;
    indexPath = row;
    desc->setText(record->productName.value_or(""));
    switchBtn->setOn(record->isValid());
    // expireTime is in milliseconds, and the division drops the part below a second: 1700000000999
    // becomes 1700000000.
    const auto expiry = QNCommon::Date(std::chrono::seconds(record->expireTime / 1000));
    validDateLbl->setText("有效期至: " + QNCommon::getStringWithDate(expiry));
    // The description may be missing or be JSON other than text; the product name then fills this
    // line too, so a reused cell never keeps the last package's text.
    if (record->description && record->description->is_string()) {
        exchangeLbl->setText(record->description->get<std::string>());
    } else {
        exchangeLbl->setText(record->productName.value_or(""));
    }
}

void QNThinkPackageTableCell::touchRightBtn() {
    auto shown = record_.lock();
    if (!shown) return;
    // The shared store is found by trade id: its order need not be the one
    // this list shows, and a row index could switch another package.
    std::shared_ptr<QNPfsyncList> store = QNPfsyncList::instance();
    std::shared_ptr<QNPfsyncBean> stored;
    if (const auto& list = store->pfsyncList()) {
        for (const auto& r : *list) {
            if (r->tradeId == shown->tradeId) {
                stored = r;
                break;
            }
        }
    }
    if (!stored) return;
    // The package takes the state the user sees, so that a row drawn again
    // from a list older than the file never turns the package the other way.
    const bool on = switchBtn->isOn();
    // The two may be separate objects with one trade id: stored belongs to the list that is
    // written out, shown is what this row is drawn from again. Both must be set before the save
    // and the next redraw.
    stored->setIsValid(on);
    shown->setIsValid(on);
    store->saveToCacheObjToJson();
    const auto& strings = platform::Localizer::shared();
    UIHelpers::showAlertWithTitleMsg(strings.text("QNAlertTitle"),
                                     strings.text(on ? "QNQuorelXiangBaoIsValid" : "QNQuorelXiangBaoIsInvalid"));
}

// Detaches the protocol, so that if something else still holds it, a late reply does not come to a
// destroyed screen.
QNExchangedViewController::~QNExchangedViewController() {
    if (psyncProtocol_) psyncProtocol_->setDelegate(nullptr);
}

void QNExchangedViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const Rect app = Screen::main().applicationFrame();
    contentTableView_ = QNRefreshTableView::initWithFrameStyle({0, 42, app.width, app.height - 50}, TableViewStyle::Plain);
    contentTableView_->setTestId("exchangedList");
    contentTableView_->setBackgroundColor(Color::rgb(239, 239, 244));
    contentTableView_->setTableFooterView(std::make_shared<View>());
    contentTableView_->setDataSource(weakAs<TableViewDataSource>());
    contentTableView_->setDelegate(weakAs<TableViewDelegate>());
    contentTableView_->setRefreshDelegate(weakAs<QNRefreshTableViewDelegate>());
    view()->addSubview(contentTableView_);
    // The stored packages go up first, so there are rows to see while the sync is on its way.
    loadCacheData();
    updateData();
}

// The shared store can change while this screen is hidden, so it is read again before each
// appearance.
void QNExchangedViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    loadCacheData();
}

void QNExchangedViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // While the sync from viewDidLoad is unanswered the count is 1 and nothing is sent; later
    // appearances sync again.
    if (syncsUnderWay_ == 0) updateData();
}

void QNExchangedViewController::loadCacheData() {
    pfsyncList_ = QNPfsyncList::instance();
    arrageAddTabelHeaderView();
    reloadTable();
}

void QNExchangedViewController::updateData() {
    psyncProtocol_ = std::make_shared<QNPfsyncProtocol>("[]");
    // weakAs needs a shared_ptr to own this object already, which is why syncPackages makes its
    // instance with make_shared.
    psyncProtocol_->setDelegate(weakAs<QNHTTPRequestDelegate>().lock());
    psyncProtocol_->startRequest(true);
    // A count and not a flag, because a pull-down sends a request even while one is out: two sent
    // make 2, the first answer leaves 1, and the second brings it to 0.
    ++syncsUnderWay_;
}

// Syncs without showing a screen. Nothing else owns the instance, so it is kept as detached work
// until its request is answered or fails. It has no table, so the header and reload steps do
// nothing for it.
void QNExchangedViewController::syncPackages() {
    auto list = std::make_shared<QNExchangedViewController>();
    QNDetachedWork::keep(list);
    list->updateData();
}

void QNExchangedViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    --syncsUnderWay_;
    if (syncsUnderWay_ == 0) QNDetachedWork::release(this);
    pfsyncList_ = QNPfsyncList::fromSyncReply(request->responseString);
    arrageAddTabelHeaderView();
    reloadTable();
    QNSettingData::saveFlushPackageTime(QNSettingData::getCurTime());
    if (contentTableView_) contentTableView_->StopRefreshAnimation();
}

// The list and the saved sync time stay as they were; just the header is worked out again, from
// the old list.
void QNExchangedViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    --syncsUnderWay_;
    if (syncsUnderWay_ == 0) QNDetachedWork::release(this);
    if (contentTableView_) contentTableView_->StopRefreshAnimation();
    arrageAddTabelHeaderView();
}

// The direction does not matter here: either pull starts a sync, and its end, good or bad, stops
// the animation.
void QNExchangedViewController::refreshTableViewPullDown(QNRefreshTableView&, bool) { updateData(); }

// A missing store and a store without a list both count as 0. cellForRow relies on this: a row
// below the count proves that both pointers may be followed.
size_t QNExchangedViewController::recordCount() const {
    return pfsyncList_ && pfsyncList_->pfsyncList() ? pfsyncList_->pfsyncList()->size() : 0;
}

int QNExchangedViewController::numberOfRows(TableView&, int) { return static_cast<int>(recordCount()); }

std::shared_ptr<TableViewCell> QNExchangedViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<QNThinkPackageTableCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = std::make_shared<QNThinkPackageTableCell>(kCellId);
    if (static_cast<size_t>(ip.row) < recordCount()) cell->drawRecord(pfsyncList_->pfsyncList()->at(ip.row), ip.row);
    return cell;
}

void QNExchangedViewController::didSelectRow(TableView& table, IndexPath ip) { table.deselectRow(ip, true); }

void QNExchangedViewController::arrageAddTabelHeaderView() {
    // The table is null before viewDidLoad, and stays so in an instance made by syncPackages.
    if (!contentTableView_) return;
    if (recordCount() > 0) {
        contentTableView_->setTableHeaderView(nullptr);
        return;
    }
    contentTableView_->setTableHeaderView(makeEmptyListHeader(appWidth(), 420, "package_disconnect_bg",
                                                              "找不到可用的Quorel享包\n赶紧去兑换吧！", 50));
}

void QNExchangedViewController::reloadTable() {
    if (contentTableView_) contentTableView_->reloadData();
}
