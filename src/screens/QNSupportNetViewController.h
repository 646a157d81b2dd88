/*
 * Declares a screen that keeps a map from province to carriers and shows it in a table, with a
 * picker to choose the province. One object serves both lists, so the pairs of numberOfRows and
 * didSelectRow are told apart by their first parameter, a TableView or a PickerView. Taps on the
 * navigation buttons arrive through NavButtonDelegate: the right one goes on to onTouchChange, and
 * a cancelled picker ends in hidePickerView.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"
#include "shell/QNSlidePickerView.h"

// "已支持的网络": for every province the carriers whose hotspots the
// application serves; the right button picks one province (or "全部").
class QNSupportNetViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate,
                                   public QNSlidePickerViewDelegate,
                                   public NavButtonDelegate {
public:
    std::string className() const override { return "QNSupportNetViewController"; }
    void viewDidLoad() override;

    void initData();
    void initView() {}
    void initTableData();
    bool showAllData() const;

    void rightBtnClick() override { onTouchChange(); }
    void leftBtnClick() override;
    void onTouchChange();
    void hidePickerView();

    void addSubViewToWindow(const platform::ui::ViewPtr& view) override;
    void pickerRowSelected(const std::optional<std::string>& item) override;
    void pickerCancel() override { hidePickerView(); }
    void autoScroll() override {}

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView&, int section) override;
    // A tap only flashes the row: the selection is taken back at once, with animation, and nothing
    // else follows.
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override { table.deselectRow(ip, true); }

    int numberOfComponents(platform::ui::PickerView&) override { return 1; }
    // One row more than there are provinces makes room for the "全部" entry: 31 provinces give 32
    // rows, and an empty map still gives one.
    int numberOfRows(platform::ui::PickerView&, int) override { return static_cast<int>(supportData_.size()) + 1; }
    std::string titleForRow(platform::ui::PickerView&, int row, int) override;
    void didSelectRow(platform::ui::PickerView&, int row, int) override;

    const std::map<std::string, std::vector<std::string>>& supportData() const { return supportData_; }
    const std::vector<std::string>& tableData() const { return tableData_; }
    std::shared_ptr<QNNavBtn> navBtn() const { return navBtn_; }
    std::shared_ptr<QNSlidePickerView> pickView() const { return pickView_; }
    std::shared_ptr<platform::ui::TableView> contentTableView() const { return contentTableView_; }

private:
    const std::string* provinceAt(int index) const;

    // The map is sorted by province name, so a position counted from its start means the same
    // province until the map is changed.
    std::map<std::string, std::vector<std::string>> supportData_;
    std::shared_ptr<QNNavBtn> navBtn_;
    std::shared_ptr<QNSlidePickerView> pickView_;
    std::vector<std::string> tableData_;
    std::shared_ptr<platform::ui::TableView> contentTableView_;
};
