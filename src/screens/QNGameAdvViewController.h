/*
 * Declares a screen that is its own table data source, table delegate and navigation button
 * delegate. The row count and the cells both come from one JSON array, so that array and the table
 * must change together: replace it, then reload.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/net/Http.h"
#include "platform/text/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The game centre "游戏中心": the games the maker's game host lists; a tap
// on a game opens its download address outside the application.
class QNGameAdvViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate,
                                public NavButtonDelegate {
public:
    ~QNGameAdvViewController() override;
    std::string className() const override { return "QNGameAdvViewController"; }
    void viewDidLoad() override;
    void initView();
    void initData();
    // Checks the row against the list itself, so an index out of range does nothing.
    void openGame(int row);

    void requestFinished(const platform::HttpResponse& response);
    void requestFailed(const platform::HttpResponse& response);
    void leftBtnClick() override;
    void rightBtnClick() override {}

    int numberOfSections(platform::ui::TableView&) override { return 1; }
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(datas_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 0; }
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    // The games of a reply: an array of objects, else none.
    static platform::Json gamesOfReply(const std::string& text);

    const platform::Json& datas() const { return datas_; }
    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_.lock(); }

private:
    // Starts as an empty array and is replaced only by the result of gamesOfReply, so it stays an
    // array of objects and its size can serve as the row count.
    platform::Json datas_ = platform::Json::array();
    // The view tree owns the table. Lock this before use and expect null before initView has run.
    std::weak_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<QNNavBtn> navBtn_;
    // Held so that a new load or the destructor can cancel the request.
    std::shared_ptr<platform::HttpTask> request_;
};
