/*
 * Builds a three-row form, checks its contents on submit and sends them as one request. The type
 * field never takes typing: tapping it brings up the picker, whose choice is stored as both text
 * and index. Submitting reads the index, not the field's text, and the answer comes back through
 * the request callbacks as an alert.
 */
#include "screens/QNHelpViewController.h"

#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Screen.h"
#include "shell/ScreenLooks.h"
#include "shell/UIHelpers.h"

using namespace platform::ui;

namespace {

constexpr int kCodeOk = 100;

// A labelled entry: the caption on the left, the input on the right.
std::shared_ptr<TableViewCell> entryCell(const std::string& reuseId, const std::string& caption, const ViewPtr& input) {
    // Each entry has its own reuse identifier and is built once; the table receives these same
    // cells each time it asks.
    auto cell = std::make_shared<TableViewCell>(CellStyle::Default, reuseId);
    cell->setSelectionStyle(SelectionStyle::None);
    auto label = std::make_shared<Label>(Rect{15, 0, 70, 45}, caption);
    label->setFont(Font::system(12));
    cell->contentView()->addSubview(label);
    cell->contentView()->addSubview(input);
    return cell;
}

}  // namespace

void QNHelpViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    navigationItem().titleView = screen_looks::titleLabel("反馈");
    screen_looks::addHairline(view());
    navigationItem().rightBarButtonItem = navBtn()->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), "提交");
    initFeedbackForm();
}

void QNHelpViewController::initFeedbackForm() {
    Rect app = Screen::main().applicationFrame();
    // Inputs start at x 95, to the right of the caption, and leave 20 free at the right edge. On a
    // width of 320 this gives 205, so an input runs from 95 to 300.
    const double inputWidth = app.width - 20 - 95;

    typeField_ = std::make_shared<TextField>(Rect{95, 0, inputWidth, 45});
    typeField_->setPlaceholder("请选择问题类型");
    typeField_->setFont(Font::system(12));
    typeField_->setTag(kTypeFieldTag);
    typeField_->setTestId("feedbackType");
    // The fields, the table and the picker are all members, so they get weak references back to
    // the screen; strong ones would form a cycle and keep it alive.
    typeField_->setDelegate(weakAs<TextFieldDelegate>());

    emailField_ = std::make_shared<TextField>(Rect{95, 0, inputWidth, 45});
    emailField_->setPlaceholder("请输入您的邮箱(选填)");
    emailField_->setFont(Font::system(12));
    emailField_->setKeyboardType(KeyboardType::Default);
    emailField_->setClearsOnBeginEditing(true);
    emailField_->setReturnKeyType(ReturnKeyType::Done);
    emailField_->setClearButtonMode(ViewMode::WhileEditing);
    emailField_->setTag(kEmailFieldTag);
    emailField_->setTestId("feedbackEmail");
    emailField_->setDelegate(weakAs<TextFieldDelegate>());

    contentView_ = std::make_shared<TextView>(Rect{95, 5, inputWidth, 110});
    contentView_->setFont(Font::system(12));
    contentView_->setKeyboardType(KeyboardType::Default);
    contentView_->setReturnKeyType(ReturnKeyType::Done);
    contentView_->setTag(kContentViewTag);
    contentView_->setTestId("feedbackContent");
    contentView_->setDelegate(weakAs<TextViewDelegate>());

    // The order matters: heightForRow gives the extra height to row 2, which must remain the
    // content entry.
    cells_ = {entryCell("SZD", "问题类型", typeField_), entryCell("PP", "您的邮箱", emailField_),
              entryCell("PPP", "反馈内容", contentView_)};

    feedbackFormTable_ = std::make_shared<TableView>(Rect{0, 0, app.width, app.height - 50}, TableViewStyle::Grouped);
    feedbackFormTable_->setDataSource(weakAs<TableViewDataSource>());
    feedbackFormTable_->setDelegate(weakAs<TableViewDelegate>());
    view()->addSubview(feedbackFormTable_);

    // The picker's index is later used to look up this list, so the picker must be given the same
    // entries in the same order.
    cardArray_ = {"连接问题", "Quorel豆问题", "Quorel享包问题", "申请退款", "其他问题"};
    // Created here but not added to the view; it appears when the type field is first tapped.
    cardpicker_ = QNSearchPickerView::initWithFrame({0, app.height - 216, app.width, 216});
    cardpicker_->setArrRecords(cardArray_);
    cardpicker_->setPickerDelegate(weakAs<QNSearchPickerViewDelegate>());
    cardpicker_->setDataSource(weakAs<PickerViewDataSource>());
}

std::shared_ptr<TableViewCell> QNHelpViewController::cellForRow(TableView&, IndexPath ip) {
    // A row outside the list gives null instead of reading past the end of the cells.
    return ip.row >= 0 && ip.row < static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(ip.row)] : nullptr;
}

bool QNHelpViewController::textFieldShouldBeginEditing(TextField& field) {
    if (field.tag() != kTypeFieldTag) return true;
    // The type comes from the picker, never from the keyboard.
    view()->addSubview(cardpicker_);
    // Refusing to begin editing keeps the keyboard down while the picker is open.
    return false;
}

bool QNHelpViewController::textFieldShouldReturn(TextField& field) {
    field.endEditing(true);
    return true;
}

void QNHelpViewController::textViewDidEndEditing(TextView& textView) { textView.endEditing(true); }

std::string QNHelpViewController::titleForRow(PickerView&, int row, int) {
    return row >= 0 && row < static_cast<int>(cardArray_.size()) ? cardArray_[static_cast<size_t>(row)] : "";
}

// Text and index are set together so that what the user sees matches what touchSubmit sends.
void QNHelpViewController::selectedRowWithString(int index, const std::string& text) {
    typeField_->setText(text);
    selectIndex_ = index;
}

void QNHelpViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

void QNHelpViewController::touchSubmit() {
    // Ends editing in all the inputs first, so the keyboard is put away before an alert or the
    // request.
    typeField_->endEditing(true);
    emailField_->endEditing(true);
    contentView_->endEditing(true);

    const std::string title = platform::Localizer::shared().text("QNAlertTitle");
    // The checks run in a fixed order, content, type, then length, and the first that fails shows
    // its alert and ends the submit. Nothing is sent and the entries stay in place.
    if (contentView_->text().empty()) {
        UIHelpers::showAlertWithTitleMsg(title, "内容不能为空");
        return;
    }
    // The index is -1 until a type is picked, so this also guards the lookup into the list below.
    if (selectIndex_ < 0 || selectIndex_ >= static_cast<int>(cardArray_.size())) {
        UIHelpers::showAlertWithTitleMsg(title, "请选择问题类型 ");
        return;
    }
    // Longer content would never reach the server, and no retry helps.
    if (utf8Length(contentView_->text()) > QNFeedbackProtocol::kMaxContentLength) {
        UIHelpers::showAlertWithTitleMsg(
            title, "反馈内容不能超过" + std::to_string(QNFeedbackProtocol::kMaxContentLength) + "字");
        return;
    }
    // A request already under way still reports here; only the old object
    // lets go of the form.
    if (feedBackProtocol_) feedBackProtocol_->setDelegate(nullptr);
    // A new protocol object is made for each submit, with the values as they are now. A user
    // without a stored phone number is sent as an empty string.
    feedBackProtocol_ = std::make_shared<QNFeedbackProtocol>(contentView_->text(), QNSettingData::getUserPhone().value_or(""),
                                                             emailField_->text(), cardArray_[static_cast<size_t>(selectIndex_)]);
    // shared_from_this returns a pointer to a base class, so a cast is needed to reach the request
    // delegate interface.
    feedBackProtocol_->setDelegate(std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
    feedBackProtocol_->startRequest(true);
}

void QNHelpViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    // Only the server's own acceptance counts: an error reply, a page that
    // is not the server's, or a refusal is a failure the user may retry.
    auto reply = platform::parseJson(request->responseString);
    // An unreadable reply stops at the first test, and a reply without an integer code compares
    // unequal to 100, so both count as refused.
    bool accepted = reply && core::reply::integerOf(*reply, "code") == kCodeOk;
    showMsg(accepted ? "提交成功，我们会尽快联系您" : "提交失败，请稍后重试");
}

void QNHelpViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) { showMsg("提交失败，请稍后重试"); }

// The alert has no delegate, so closing it triggers nothing here and the form stays open with its
// contents.
void QNHelpViewController::showMsg(const std::string& text) { AlertView::create("提示", text, {}, std::string("确定"))->show(); }
