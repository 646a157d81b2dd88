#pragma once

#include <cstdint>
#include <memory>

#include "core/QNHTTPUtil.h"
#include "core/QNPfsyncProtocol.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/QNRefreshTableView.h"
#include "wallet/QNPfsyncList.h"

// One purchased package of the list: its name, description, validity date
// and the on/off switch that decides whether the package is used for login.
class QNThinkPackageTableCell : public platform::ui::TableViewCell {
public:
    explicit QNThinkPackageTableCell(const std::string& reuseIdentifier);
    std::string kind() const override { return "QNThinkPackageTableCell"; }

    // Draws the record; the switch then acts on that package.
    void drawRecord(const std::shared_ptr<QNPfsyncBean>& record, int row);
    // The switch's action: the package of the same trade id in the shared
    // store takes the switch's state and the store is saved at once.
    void touchRightBtn();

    std::shared_ptr<platform::ui::TextView> desc;
    std::shared_ptr<platform::ui::Label> exchangeLbl;
    std::shared_ptr<platform::ui::Label> validDateLbl;
    std::shared_ptr<platform::ui::Switch> switchBtn;
    int indexPath = 0;

private:
    std::weak_ptr<QNPfsyncBean> record_;
};

// Page 1 of the package screen: the user's purchased packages, one row per
// package of the store. The same object runs a package sync without ever
// being shown: updateData sends "cs/pfsync", and the reply rewrites the
// cache file and records the time of the sync. syncPackages runs such a
// sync that nobody waits for, kept as detached work until its reply. Main
// thread.
class QNExchangedViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public QNRefreshTableViewDelegate,
                                  public QNHTTPRequestDelegate {
public:
    QNExchangedViewController() = default;
    ~QNExchangedViewController() override;
    std::string className() const override { return "QNExchangedViewController"; }

    void viewDidLoad() override;
    // Shown again, the list shows the store as the last sync left it and
    // syncs, unless a sync of its own is still under way.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void loadCacheData();
    // Sends the package sync for the signed-in user (an empty uid without
    // one). Works on a list whose view never loaded.
    void updateData();
    // A package sync on a list of its own that is never shown.
    static void syncPackages();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
    void refreshTableViewPullDown(QNRefreshTableView& table, bool pullDown) override;

    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 80; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0; }
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    const std::shared_ptr<QNPfsyncList>& pfsyncList() const { return pfsyncList_; }
    const std::shared_ptr<QNPfsyncProtocol>& psyncProtocol() const { return psyncProtocol_; }
    const std::shared_ptr<QNRefreshTableView>& contentTableView() const { return contentTableView_; }

private:
    void arrageAddTabelHeaderView();
    void reloadTable();
    size_t recordCount() const;

    std::shared_ptr<QNPfsyncList> pfsyncList_;
    std::shared_ptr<QNPfsyncProtocol> psyncProtocol_;
    std::shared_ptr<QNRefreshTableView> contentTableView_;
    int syncsUnderWay_ = 0;
};
