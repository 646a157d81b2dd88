/*
 * Lists packages and exchanges beans for one of them. Catalogue, exchange and package-sync
 * requests share the two reply callbacks, which tell them apart by the kind that start puts in
 * userInfo. A tap leads through confirmExchange and an alert to postExchanged. The product moves
 * from confirming_ to buying_ on the way, and exchanging_ blocks further taps until the exchange
 * is answered. After a successful purchase, buying_ stays set until the matching package sync
 * ends, covering the time when the stored holdings may not show the purchase yet.
 */
#include "wallet/QNCanExchangeViewController.h"

#include "core/Carrier.h"
#include "core/QNPbuyProtocol.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/UIButtonCreate.h"
#include "wallet/EmptyListHeader.h"
#include "wallet/QNExchangedViewController.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;
using platform::Json;
using platform::localized;

namespace {

constexpr const char* kCellId = "FirstCell";
// Keys in a request's userInfo, written by start and read back when the reply or failure arrives.
constexpr const char* kKindKey = "RequestType";
constexpr const char* kPurchaseSyncKey = "PurchaseSync";
constexpr int kPackageEntity = 1;

double appWidth() { return Screen::main().applicationFrame().width; }


// Packages are not sold in these provinces.
bool provinceSellsNoPackages() {
    const std::string code = QNSettingData::getUserProvinceCode();
    return code == "ah" || code == "yn";
}

// The title and its colour are set for the disabled state because that is how the button ends up.
// The background has no state of its own, so lookExchangeable must set it back.
void lookUnavailable(Button& b) {
    b.setTitle("暂无", ControlState::Disabled);
    b.setBackgroundColor(Color::rgb(230, 230, 236));
    b.setTitleColor(Color::rgb(103, 103, 105), ControlState::Disabled);
    b.setEnabled(false);
}

void lookExchangeable(Button& b, const std::string& title) {
    b.setTitle(title);
    b.setBackgroundColor(Color::rgb(71, 149, 255));
    b.setTitleColor(Color::white());
    b.setEnabled(true);
}

// The carrier word of a product: that of the first carrier (in the cards'
// order) whose word its ssid holds, or of the first carrier when it has
// none (China Mobile's); "" for others.
std::string carrierOf(const QNProduct& product) {
    for (const core::Carrier* carrier : core::carriers()) {
        // Carriers without a word are passed over, so a missing ssid yields the first carrier that
        // has one.
        if (carrier->word && (!product.ssid || platform::containsIgnoringCase(*product.ssid, carrier->word))) {
            return carrier->word;
        }
    }
    return "";
}

// Turns a stored package back into the catalogue's JSON form, so that readCatalogue can treat the
// cache like a server reply.
Json entityObject(const QNPackageEntity& e) {
    Json o{{"pid", e.pid},
           {"type", e.type},
           {"resType", e.resType},
           {"duration", e.duration},
           {"validPeriod", e.validPeriod},
           {"maxTradeCountPerUser", e.maxTradeCountPerUser},
           {"ctrlPeriod", e.ctrlPeriod},
           {"beanNum", e.beanNum},
           {"state", e.state},
           {"renewable", e.renewable},
           {"renewNum", e.renewNum},
           {"recommend", e.recommend},
           {"clientTradeAble", e.clientTradeAble}};
    // Absent texts are left out instead of written as empty. For ssid this matters: carrierOf
    // gives a product without one the first carrier word, but gives "" for an empty one.
    if (e.productName) o["productName"] = *e.productName;
    if (e.productDescription) o["description"] = *e.productDescription;
    if (e.platform) o["platform"] = *e.platform;
    if (e.ssid) o["ssid"] = *e.ssid;
    return o;
}

}  // namespace

// ---- Cell ----

QNCanTableCell::QNCanTableCell(const std::string& reuseIdentifier) : TableViewCell(CellStyle::Value1, reuseIdentifier) {
    const double w = appWidth();
    const Color grey = Color::rgb(51, 51, 51);

    // On a width of 320 the text spans 10 to 250 and the button 258 to 304, leaving a gap of 8
    // between them.
    desc = std::make_shared<TextView>(Rect{10, 2, w - 80, 26});
    desc->setFont(Font::system(16));
    desc->setTextColor(grey);
    desc->setTextAlignment(TextAlignment::Left);
    desc->setUserInteractionEnabled(false);
    desc->setEditable(false);
    desc->setScrollEnabled(false);
    contentView()->addSubview(desc);

    // The button lives inside this cell, so its action never outlives it.
    rightBtn = UIButtonCreate::createButtonWithFrameTitleTargetSelector({w - 62, 24, 46, 28}, "兑换",
                                                                       [this] { touchRightBtn(); });
    rightBtn->setBackgroundColor(Color::rgb(71, 149, 255));
    rightBtn->setTitleColor(Color::white());
    rightBtn->setTitleFont(Font::system(14));
    rightBtn->setTestId("exchangeButton");
    contentView()->addSubview(rightBtn);

    auto label = [&](Rect frame, Color color) {
        auto l = std::make_shared<Label>(frame);
        l->setBackgroundColor(Color::clear());
        l->setFont(Font::system(12));
        l->setTextColor(color);
        contentView()->addSubview(l);
        return l;
    };
    validDateLbl = label({15, 26, 300, 26}, grey);
    exchangeLbl = label({15, 46, 250, 26}, Color::rgb(71, 149, 255));
}

void QNCanTableCell::drawProduct(const QNProduct& product, int row) {
    desc->setText(product.productName.value_or(""));
    // Remembered so that a tap can report which row the cell was last drawn for.
    indexPath = {0, row};
    validDateLbl->setText(product.description.value_or(""));
    // Every drawing sets the whole button: a reused cell shows nothing of
    // the product it showed before.
    if (product.state == 3 || provinceSellsNoPackages()) {
        lookUnavailable(*rightBtn);
    } else {
        // State 1 takes its title from the localized strings; the remaining exchangeable states
        // use the fixed word.
        lookExchangeable(*rightBtn, product.state == 1 ? localized("QNExchangeTitle") : "兑换");
    }
    exchangeLbl->setText(platform::formatText("兑换:%d颗豆", product.beanNum));
}

void QNCanTableCell::touchRightBtn() {
    if (auto d = delegate.lock()) d->onTableCellTouchRightBtn(indexPath);
}

// ---- Screen ----

QNCanExchangeViewController::~QNCanExchangeViewController() {
    // Detaches the requests held here, so that a late reply does not call a screen that is gone.
    if (plistProcotol_) plistProcotol_->setDelegate(nullptr);
    if (psyncProtocol_) psyncProtocol_->setDelegate(nullptr);
}

void QNCanExchangeViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const Rect app = Screen::main().applicationFrame();
    contentTableView_ = QNRefreshTableView::initWithFrameStyle({0, 42, app.width, app.height}, TableViewStyle::Plain);
    contentTableView_->setTestId("canExchangeList");
    contentTableView_->setDataSource(weakAs<TableViewDataSource>());
    contentTableView_->setDelegate(weakAs<TableViewDelegate>());
    contentTableView_->setRefreshDelegate(weakAs<QNRefreshTableViewDelegate>());
    contentTableView_->setTableFooterView(std::make_shared<View>());
    contentTableView_->setAllowsSelection(false);
    contentTableView_->setBackgroundColor(Color::rgb(239, 239, 244));
    view()->addSubview(contentTableView_);
    // Created before the first request, because both saving a reply and falling back to the cache
    // are skipped without it.
    myCoreData_ = std::make_unique<QNCoreDataService>();
    updateData();
}

// Sends a request tagged with its kind. The delegate and userInfo are set before the start, since
// the callbacks depend on both.
void QNCanExchangeViewController::start(const std::shared_ptr<QNBaseProcotol>& request, RequestKind kind,
                                        int64_t purchaseSync) {
    request->setDelegate(weakAs<QNHTTPRequestDelegate>().lock());
    Json info{{kKindKey, kind}};
    // Zero means the sync belongs to no purchase. The key is then absent and cannot equal
    // purchaseSync_, not even while that is still 0.
    if (purchaseSync != 0) info[kPurchaseSyncKey] = purchaseSync;
    request->setUserInfo(std::move(info));
    request->startRequest(true);
    reqeustType_ = kind;
}

void QNCanExchangeViewController::updateData() {
    plistProcotol_ = std::make_shared<QNPListProtocol>();
    start(plistProcotol_, Catalogue);
}

void QNCanExchangeViewController::updateExchangedData(int64_t purchaseSync) {
    psyncProtocol_ = std::make_shared<QNPfsyncProtocol>("[]");
    start(psyncProtocol_, PackageSync, purchaseSync);
}

void QNCanExchangeViewController::refreshTableViewPullDown(QNRefreshTableView& table, bool pullDown) {
    if (pullDown) {
        // The refresh animation keeps running here; requestFinished or requestFailed stops it.
        updateData();
    } else {
        table.StopRefreshAnimation();
    }
}

// ---- Exchange ----

void QNCanExchangeViewController::onTableCellTouchRightBtn(IndexPath ip) {
    if (exchanging_) return;
    // A row of a catalogue that has changed since it was drawn does nothing.
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= productCount()) return;
    selectRow_ = ip.row;
    confirmExchange();
}

void QNCanExchangeViewController::confirmExchange() {
    if (exchanging_) return;
    if (selectRow_ < 0 || static_cast<size_t>(selectRow_) >= productCount()) return;
    // A shared copy keeps the product alive if a new catalogue replaces the list while the alert
    // is open.
    std::shared_ptr<QNProduct> product = prodcutList_->products()[static_cast<size_t>(selectRow_)];
    // Asked for ahead of the check, so the holdings are requested again whether or not the
    // exchange goes on.
    updateExchangedData();

    if (isHeld(*product)) {
        AlertView::create(kOwnedTitle, "先用完再兑", {}, std::string("好吧"))->show();
        return;
    }
    // The confirmation is about this product, whatever the list shows by
    // the time it is answered.
    confirming_ = product;
    const std::string message = platform::formatText("您将消耗%d颗Quorel豆\n兑换", product->beanNum) + "\"" +
                                product->productName.value_or("") + "\"";
    AlertView::create("确认", message, weakAs<AlertViewDelegate>(), localized("QNCancleTitle"),
                      {localized("QNExchangeTitle")})
        ->show();
}

// Tells whether the user already has this package or one of the same carrier. The purchase in
// progress is checked first, then the synced holdings. If pid 7 is being bought, pid 9 of the same
// carrier counts as held too. A product without a carrier word is matched by pid alone.
bool QNCanExchangeViewController::isHeld(const QNProduct& product) const {
    const std::string carrier = carrierOf(product);
    if (buying_ && (buying_->pid == product.pid || (!carrier.empty() && carrierOf(*buying_) == carrier))) return true;
    return !carrier.empty() && QNPfsyncList::getBeanCount() >= 1 &&
           platform::containsIgnoringCase(QNPfsyncList::ssid(), carrier);
}

void QNCanExchangeViewController::alertViewClickedButtonAtIndex(AlertView&, int index) {
    // Button 0 is the cancel button and 1 is the exchange. Cancelling leaves confirming_ as it is
    // until the next confirmation overwrites it.
    if (index == 1) postExchanged();
}

void QNCanExchangeViewController::postExchanged() {
    // confirming_ is cleared below, so a second answer to the same confirmation cannot send
    // another exchange.
    if (!confirming_ || exchanging_) return;
    auto buy = std::make_shared<QNPbuyProtocol>(platform::formatText("%ld", int64_t(confirming_->pid)));
    // buying_ and exchanging_ are set before the request starts, so its callbacks find them in
    // place.
    buying_ = confirming_;
    confirming_ = nullptr;
    exchanging_ = true;
    start(buy, Exchange);
    Hud::show("兑换中...", HudMask::Clear);
}

void QNCanExchangeViewController::showMsg(const std::string& text) {
    AlertView::create("提示", text, {}, std::string("确定"))->show();
}

// ---- Replies ----

std::shared_ptr<QNProductList> QNCanExchangeViewController::readCatalogue(const std::string& text) {
    auto list = QNBaseBean::createWithJsonString<QNProductList>(text);
    for (const auto& p : list->products()) {
        // A single product with clientTradeAble 0 empties the whole catalogue: ten products with
        // one such entry give no rows. The loop has to stop there because the list it walks has
        // just been replaced.
        if (p->clientTradeAble == 0) {
            list->setProducts({});
            break;
        }
    }
    return list;
}

void QNCanExchangeViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const int64_t kind = core::reply::integerOf(request->userInfo, kKindKey).value_or(0);
    if (kind == Catalogue) {
        // The new list takes over even when the reply is not valid, unlike the cached one, which
        // has to be valid first.
        prodcutList_ = readCatalogue(request->responseString);
        if (prodcutList_->valid() && contentTableView_) contentTableView_->reloadData();
        arrageAddTabelHeaderView();
        std::optional<Json> reply = platform::parseJson(request->responseString);
        // Only a non-empty array replaces the stored catalogue, so an error object or an empty
        // reply does not wipe it. The reply is stored as received; readCatalogue applies its rule
        // again when the cache is read.
        if (QNSettingData::shouldGetInfoByEventName(QN_GET_DATA_TYPE_PACKAGE) && reply && reply->is_array() &&
            !reply->empty() && myCoreData_) {
            myCoreData_->replaceDataWithEntityTypeWithData(kPackageEntity, *reply);
        }
    } else if (kind == Exchange) {
        exchanging_ = false;
        Hud::dismiss();
        std::optional<Json> reply = platform::parseJson(request->responseString);
        const bool bought = reply && core::reply::integerOf(*reply, "code") == 100;
        // A refused exchange frees the product at once. A successful one keeps it in buying_ until
        // its sync ends.
        if (!bought) buying_ = nullptr;
        if (reply && reply->is_object()) {
            QNExchangedViewController::syncPackages();
            // A purchase gets a new number that travels with its sync; a refused exchange syncs
            // with 0 and so ends no purchase.
            updateExchangedData(bought ? ++purchaseSync_ : 0);
            if (bought) platform::NotificationCenter::defaultCenter().post(kQNNotificationBeansSpent);
            showMsg(core::reply::textOf(*reply, "codeDesc").value_or(""));
        }
    } else if (kind == PackageSync) {
        // The holdings are updated before buying_ is released, so isHeld has no moment in which
        // neither shows the package.
        QNPfsyncList::fromSyncReply(request->responseString);
        endPurchaseWith(*request);
    }
    if (contentTableView_) contentTableView_->StopRefreshAnimation();
}

void QNCanExchangeViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    if (contentTableView_) contentTableView_->StopRefreshAnimation();
    const int64_t kind = core::reply::integerOf(request->userInfo, kKindKey).value_or(0);
    if (kind == Exchange) {
        exchanging_ = false;
        // The purchase is dropped so that the user can try it again.
        buying_ = nullptr;
    }
    if (kind == PackageSync) endPurchaseWith(*request);
    if (kind == Catalogue) {
        // A failed catalogue request falls back to the stored packages without an error message;
        // the other kinds report the lost connection.
        catalogueFromCache();
        Hud::dismiss();
    } else {
        Hud::show();
        Hud::showError(localized("QNNetworkDisconnectToast"), 1.6);
    }
    arrageAddTabelHeaderView();
}

// Releases buying_ when the sync carries the latest purchase number. If purchase 2 follows before
// the sync of purchase 1 returns, that sync carries 1, differs from 2 and leaves the newer
// purchase pending.
void QNCanExchangeViewController::endPurchaseWith(const QNHTTPRequest& sync) {
    // The store now says what the purchase bought, or the sync failed and
    // the server is the one to refuse a package held already.
    if (buying_ && core::reply::integerOf(sync.userInfo, kPurchaseSyncKey) == purchaseSync_) buying_ = nullptr;
}

// Reads the stored packages through readCatalogue, so the clientTradeAble rule holds offline as
// well. With no store, no packages or an invalid result, the current list stays.
void QNCanExchangeViewController::catalogueFromCache() {
    if (!myCoreData_) return;
    auto packages = myCoreData_->queryPackages();
    if (!packages || packages->empty()) return;
    Json array = Json::array();
    for (const QNPackageEntity& e : *packages) array.push_back(entityObject(e));
    auto list = readCatalogue(platform::dumpJson(array));
    if (list->valid()) {
        prodcutList_ = list;
        if (contentTableView_) contentTableView_->reloadData();
    }
}

// ---- Table ----

size_t QNCanExchangeViewController::productCount() const { return prodcutList_ ? prodcutList_->products().size() : 0; }

int QNCanExchangeViewController::numberOfRows(TableView&, int) { return static_cast<int>(productCount()); }

std::shared_ptr<TableViewCell> QNCanExchangeViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<QNCanTableCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = std::make_shared<QNCanTableCell>(kCellId);
    // The list can be shorter than the table expects, so the row is checked. A negative row
    // becomes a huge unsigned number and fails the check too, leaving the cell undrawn.
    if (static_cast<size_t>(ip.row) < productCount()) {
        cell->drawProduct(*prodcutList_->products()[static_cast<size_t>(ip.row)], ip.row);
    }
    cell->delegate = weakAs<QNCanTableCellDelegate>();
    return cell;
}

// Brings the rows and the header in line with the current list. It runs after catalogue replies
// and after failures of any kind, and removes the empty-list header again once there are products.
void QNCanExchangeViewController::arrageAddTabelHeaderView() {
    if (!contentTableView_) return;
    contentTableView_->reloadData();
    if (productCount() > 0) {
        contentTableView_->setTableHeaderView(nullptr);
        return;
    }
    contentTableView_->setTableHeaderView(makeEmptyListHeader(appWidth(), 420, "package_disconnect_bg", kEmptyText, 30));
}
