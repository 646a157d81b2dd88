#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNCoreDataService.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"
#include "shell/QNBaseNavViewController.h"
#include "shell/QNRefreshTableView.h"

// "通知": the maker's notification messages, newest on top, as rows of
// title and date; a tapped row expands to the message text, fetched on
// demand when the list came without it. The list is cached in the object
// store (type 0), so that a failed load still shows the last messages.
//
// Both requests are plain GETs on the information host, built here without
// the common parameters or a signature; every value in them is escaped.
class QNMsgViewController : public QNBaseNavViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public QNRefreshTableViewDelegate,
                            public QNHTTPRequestDelegate {
public:
    static constexpr const char* kTagList = "getData";
    static constexpr const char* kTagDetail = "getDataDetail";

    QNMsgViewController();
    std::string className() const override { return "QNMsgViewController"; }

    void viewDidLoad() override;
    void initView();
    // The progress overlay "加载中..." and the list request.
    void startGetData();
    // The text of one message; no overlay.
    void startGetDetailData(const platform::Json& messageId);
    // A message of the list's reply as the store keeps it.
    static QNMsgEntity msgEntity(const platform::Json& message);
    std::vector<QNMsgEntity> queryMsgData();
    void arrageAddTabelHeaderView();

    // The two addresses, as sent.
    static std::string listAddress();
    static std::string detailAddress(const platform::Json& messageId);

    void refreshTableViewPullDown(QNRefreshTableView&, bool pullDown) override;
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;

    const std::vector<platform::Json>& datas() const { return datas_; }
    std::optional<platform::ui::IndexPath> selectRow() const { return selectRow_; }
    std::shared_ptr<QNRefreshTableView> contentTableView() const { return contentTableView_; }

private:
    // The message shown in row r: the last one received on top.
    platform::Json& messageAt(int row);
    void send(const std::string& address, platform::Json userInfo);
    void endLoad();

    std::vector<platform::Json> datas_;
    std::optional<platform::ui::IndexPath> selectRow_;
    std::shared_ptr<QNRefreshTableView> contentTableView_;
    QNCoreDataService myCoreData_;
    platform::ui::ViewPtr emptyHeader_;
};

// The small object that opens the message screen on a screen's navigation
// controller.
class QNNotificationLabel {
public:
    std::weak_ptr<platform::ui::ViewController> rootVC;
    void goNotificationView();
};
