/*
 * Declares one screen that acts as delegate and data source for its table, its inputs, its picker
 * and its request. The table serves prebuilt cells, and the picker serves the list of problem
 * types. The picked index links the picker to the submit step, which turns it back into a type
 * name.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QNFeedbackProtocol.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "shell/QNBaseNavViewController.h"
#include "shell/QNSearchPickerView.h"

// The feedback form "反馈", opened by "反馈" on the help page: a problem
// type chosen on a picker, an optional e-mail address and the text, sent
// signed as "msg/feedback" with the signed-in user's mobile number.
// (QNFeedbakViewController is the help page: the names are crossed.)
class QNHelpViewController : public QNBaseNavViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate,
                             public platform::ui::TextFieldDelegate,
                             public platform::ui::TextViewDelegate,
                             public platform::ui::PickerViewDataSource,
                             public QNSearchPickerViewDelegate,
                             public QNHTTPRequestDelegate {
public:
    // The tags let a shared callback tell the inputs apart, so they must differ.
    // textFieldShouldBeginEditing compares against this one to open the picker.
    static constexpr int kTypeFieldTag = 10001;
    static constexpr int kEmailFieldTag = 10002;
    static constexpr int kContentViewTag = 10003;

    std::string className() const override { return "QNHelpViewController"; }
    void viewDidLoad() override;
    void initFeedbackForm();

    int numberOfSections(platform::ui::TableView&) override { return 1; }
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(cells_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 7; }
    // Row 2 holds the text view, which starts at 5 and is 110 high, so it ends at 115 and fits in
    // 120. The other inputs are exactly 45 high.
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override { return ip.row == 2 ? 120 : 45; }
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override { table.deselectRow(ip, true); }
    // The picker's selection keeps the name too (clang's -Woverloaded-virtual).
    using QNSearchPickerViewDelegate::didSelectRow;

    bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void textViewDidEndEditing(platform::ui::TextView& view) override;

    int numberOfComponents(platform::ui::PickerView&) override { return 1; }
    // Differs from the table's version above only in the type of its first parameter, which
    // decides whether form rows or problem types are counted.
    int numberOfRows(platform::ui::PickerView&, int) override { return static_cast<int>(cardArray_.size()); }
    std::string titleForRow(platform::ui::PickerView&, int row, int) override;
    void selectedRowWithString(int index, const std::string& text) override;

    // The right button and a direct call to touchSubmit take the same path.
    void rightBtnClick() override { touchSubmit(); }
    void leftBtnClick() override;
    void touchSubmit();
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
    static void showMsg(const std::string& text);

    int selectIndex() const { return selectIndex_; }
    const std::vector<std::string>& cardArray() const { return cardArray_; }
    std::shared_ptr<platform::ui::TextField> typeField() const { return typeField_; }
    std::shared_ptr<platform::ui::TextField> emailField() const { return emailField_; }
    std::shared_ptr<platform::ui::TextView> contentView() const { return contentView_; }
    std::shared_ptr<QNSearchPickerView> cardpicker() const { return cardpicker_; }
    // Null until a submit has passed all the checks; afterwards it is the latest request, finished
    // or not.
    std::shared_ptr<QNFeedbackProtocol> feedBackProtocol() const { return feedBackProtocol_; }

private:
    std::shared_ptr<platform::ui::TableView> feedbackFormTable_;
    // The screen owns the cells for its whole life, so typed text survives when a row scrolls out
    // of sight.
    std::vector<std::shared_ptr<platform::ui::TableViewCell>> cells_;
    std::vector<std::string> cardArray_;
    // Held here because the picker is outside the view tree until the type field is tapped.
    std::shared_ptr<QNSearchPickerView> cardpicker_;
    std::shared_ptr<QNFeedbackProtocol> feedBackProtocol_;
    // An index into cardArray_, or -1 while nothing has been picked. Changing the list after a
    // choice would change what that choice means.
    int selectIndex_ = -1;
    std::shared_ptr<platform::ui::TextField> typeField_, emailField_;
    std::shared_ptr<platform::ui::TextView> contentView_;
};
