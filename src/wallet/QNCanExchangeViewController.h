#pragma once

#include <memory>
#include <string>

#include "core/QNCoreDataService.h"
#include "core/QNHTTPUtil.h"
#include "core/QNPListProtocol.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNProductList.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/QNRefreshTableView.h"

class QNCanTableCellDelegate {
public:
    virtual ~QNCanTableCellDelegate() = default;
    // The exchange button of the row.
    virtual void onTableCellTouchRightBtn(platform::ui::IndexPath indexPath) { (void)indexPath; }
};

// One package of the catalogue: its name, description, price in beans and
// the exchange button.
class QNCanTableCell : public platform::ui::TableViewCell {
public:
    explicit QNCanTableCell(const std::string& reuseIdentifier);
    std::string kind() const override { return "QNCanTableCell"; }

    // Draws the product; the button follows its state (1 can be exchanged,
    // 3 "暂无"), and is "暂无" in the provinces where packages are not sold.
    void drawProduct(const QNProduct& product, int row);
    void touchRightBtn();

    std::shared_ptr<platform::ui::TextView> desc;
    std::shared_ptr<platform::ui::Label> validDateLbl;
    std::shared_ptr<platform::ui::Label> exchangeLbl;
    std::shared_ptr<platform::ui::Button> rightBtn;
    platform::ui::IndexPath indexPath{};
    std::weak_ptr<QNCanTableCellDelegate> delegate;
};

// Posted (object nil) when the server accepted a purchase paid with beans:
// a balance shown before is no longer the user's.
inline constexpr const char* kQNNotificationBeansSpent = "QNNotificationBeansSpent";

// Page 2 of the package screen: the packages that can be bought with beans,
// from "cs/plist" for the user's province, kept in the local object store
// for when the server cannot be reached. The exchange button leads through a
// confirmation to "cs/pbuy", whose message is shown, and the purchased-
// package store is synced after it. A package is refused for a carrier of
// which the user already holds one; a package being bought counts as held
// until the sync after its purchase has filled the store, and while an
// exchange is under way the page takes no other (its overlay blocks the
// screen, and a confirmation still on screen does nothing).
//
// Each request carries its kind (1 catalogue, 2 exchange, 4 package sync)
// and its reply is read as that kind, whatever was sent since. A catalogue
// that holds a product the client may not trade (clientTradeAble 0) is not
// offered at all. Main thread.
class QNCanExchangeViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public QNRefreshTableViewDelegate,
                                    public QNHTTPRequestDelegate,
                                    public QNCanTableCellDelegate,
                                    public platform::ui::AlertViewDelegate {
public:
    enum RequestKind { Catalogue = 1, Exchange = 2, PackageSync = 4 };
    static constexpr const char* kEmptyText = "暂无可兑换Quorel享包";
    static constexpr const char* kOwnedTitle = "您已经兑换过啦~";

    QNCanExchangeViewController() = default;
    ~QNCanExchangeViewController() override;
    std::string className() const override { return "QNCanExchangeViewController"; }

    void viewDidLoad() override;

    void updateData();
    // A sync numbered purchaseSync (not 0) is the one after that purchase.
    void updateExchangedData(int64_t purchaseSync = 0);
    void onTableCellTouchRightBtn(platform::ui::IndexPath indexPath) override;
    void confirmExchange();
    void postExchanged();
    static void showMsg(const std::string& text);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
    void refreshTableViewPullDown(QNRefreshTableView& table, bool pullDown) override;

    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 80; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0; }

    // The catalogue of a reply or of the cache: empty as a whole when a
    // product may not be traded by the client.
    static std::shared_ptr<QNProductList> readCatalogue(const std::string& text);

    const std::shared_ptr<QNProductList>& prodcutList() const { return prodcutList_; }
    int reqeustType() const { return reqeustType_; }
    int selectRow() const { return selectRow_; }
    const std::shared_ptr<QNRefreshTableView>& contentTableView() const { return contentTableView_; }

private:
    void start(const std::shared_ptr<QNBaseProcotol>& request, RequestKind kind, int64_t purchaseSync = 0);
    void arrageAddTabelHeaderView();
    void catalogueFromCache();
    void endPurchaseWith(const QNHTTPRequest& sync);
    // A package of the product's carrier in the store, or the product (or
    // one of its carrier) being bought.
    bool isHeld(const QNProduct& product) const;
    size_t productCount() const;

    std::shared_ptr<QNProductList> prodcutList_;
    int reqeustType_ = 0;
    int selectRow_ = -1;
    // The product the confirmation on screen is about.
    std::shared_ptr<QNProduct> confirming_;
    // The exchange sent and not yet answered.
    bool exchanging_ = false;
    // The product being bought, from the confirmation until the sync after
    // its purchase (numbered purchaseSync_) has answered.
    std::shared_ptr<QNProduct> buying_;
    int64_t purchaseSync_ = 0;
    std::shared_ptr<QNPListProtocol> plistProcotol_;
    std::shared_ptr<QNPfsyncProtocol> psyncProtocol_;
    std::shared_ptr<QNRefreshTableView> contentTableView_;
    std::unique_ptr<QNCoreDataService> myCoreData_;
};
