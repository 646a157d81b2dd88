/*
 * Lists carriers by province, either for all provinces or for one chosen in a sliding picker. The
 * title of the right navigation button is the filter state: showAllData reads it, and the table
 * methods choose their layout by it. A choice flows from the picker to pickerRowSelected, which
 * sets the title, rebuilds tableData_ and reloads the table, in that order. tableData_ changes
 * meaning with the filter: it holds province names when everything shows and one province's
 * carriers otherwise.
 */
#include "screens/QNSupportNetViewController.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

// Serves as button title, as first picker row and as the value that means no filter, so all three
// uses must share this constant.
const char* const kAll = "全部";
const char* const kProvinces[] = {"新疆", "西藏", "广西", "宁夏", "云南", "海南", "青海", "贵州", "广东", "甘肃", "重庆",
                                  "江西", "陕西", "四川", "福建", "安徽", "湖北", "天津", "山东", "吉林", "北京", "江苏",
                                  "辽宁", "上海", "河南", "山西", "浙江", "湖南", "河北", "黑龙江", "内蒙古"};

}  // namespace

void QNSupportNetViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle("已支持的网络");
    // The buttons come first because initTableData takes the filter from the right button's title.
    navBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    navigationItem().rightBarButtonItem = navBtn_->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), kAll);

    Rect app = Screen::main().applicationFrame();
    contentTableView_ = std::make_shared<TableView>(Rect{0, 0, app.width, app.height - 44}, TableViewStyle::Plain);
    contentTableView_->setDataSource(weakAs<TableViewDataSource>());
    contentTableView_->setDelegate(weakAs<TableViewDelegate>());
    view()->addSubview(contentTableView_);

    initData();
    initView();
    initTableData();
    contentTableView_->reloadData();
}

void QNSupportNetViewController::initData() {
    // Data that is already there is kept; otherwise every province gets the same two carriers.
    if (!supportData_.empty()) return;
    for (const char* province : kProvinces) supportData_[province] = {"中国电信", "中国移动"};
}

// An empty title, or no buttons yet, counts as no filter.
bool QNSupportNetViewController::showAllData() const {
    const std::string& title = navBtn_ ? navBtn_->rightTitle() : std::string();
    return title.empty() || title == kAll;
}

void QNSupportNetViewController::initTableData() {
    tableData_.clear();
    if (showAllData()) {
        for (const auto& [province, carriers] : supportData_) tableData_.push_back(province);
        return;
    }
    // navBtn_ cannot be null here, because showAllData returns true without it. A title that
    // matches no province leaves the table empty.
    auto it = supportData_.find(navBtn_->rightTitle());
    if (it != supportData_.end()) tableData_ = it->second;
}

// Counts in the iteration order of supportData_, the order in which initTableData lists the
// provinces, and not in that of kProvinces. Outside the range it gives null, which the callers
// rely on.
const std::string* QNSupportNetViewController::provinceAt(int index) const {
    if (index < 0 || index >= static_cast<int>(supportData_.size())) return nullptr;
    return &std::next(supportData_.begin(), index)->first;
}

void QNSupportNetViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

void QNSupportNetViewController::onTouchChange() {
    // One picker at a time. pickView_ stays set until the closing animation has finished, so a tap
    // during those 0.3 seconds is ignored.
    if (pickView_) return;
    pickView_ = QNSlidePickerView::initWithFrameDelegate(view()->bounds(), weakAs<QNSlidePickerViewDelegate>());
    pickView_->animatePicker(true);
    pickView_->picker()->reloadAllComponents();
    pickView_->autoScroll();
}

// The picker is put into this screen's own view, whatever the method name suggests.
void QNSupportNetViewController::addSubViewToWindow(const ViewPtr& v) { view()->addSubview(v); }

// Fades the picker while sliding it down by its own height: a frame at y = 0 and 480 high ends at
// y = 480.
void QNSupportNetViewController::hidePickerView() {
    auto picker = pickView_;
    if (!picker) return;
    Rect f = picker->frame();
    std::weak_ptr<void> alive = aliveToken();
    animate(
        0.3,
        [&] {
            picker->setAlpha(0);
            picker->setFrame({f.x, f.y + f.height, f.width, f.height});
        },
        [this, alive, picker](bool) {
            picker->removeFromSuperview();
            if (alive.lock() && pickView_ == picker) pickView_.reset();
        });
}

void QNSupportNetViewController::pickerRowSelected(const std::optional<std::string>& item) {
    hidePickerView();
    // The title has to change before initTableData, which reads it. No item or an empty one
    // returns to the full list.
    navBtn_->setRightBtnTitle(item && !item->empty() ? *item : kAll);
    initTableData();
    contentTableView_->reloadData();
}

// Unfiltered, each province is a section with its carriers as rows, here 31 sections of two rows.
// Filtered, there is one section whose rows are tableData_ itself.
int QNSupportNetViewController::numberOfSections(TableView&) {
    return showAllData() ? static_cast<int>(tableData_.size()) : 1;
}

int QNSupportNetViewController::numberOfRows(TableView&, int section) {
    if (!showAllData()) return static_cast<int>(tableData_.size());
    if (section < 0 || section >= static_cast<int>(tableData_.size())) return 0;
    auto it = supportData_.find(tableData_[static_cast<size_t>(section)]);
    return it == supportData_.end() ? 0 : static_cast<int>(it->second.size());
}

std::optional<std::string> QNSupportNetViewController::titleForHeader(TableView&, int section) {
    if (!showAllData()) return navBtn_->rightTitle();
    if (section < 0 || section >= static_cast<int>(tableData_.size())) return std::nullopt;
    return tableData_[static_cast<size_t>(section)];
}

std::shared_ptr<TableViewCell> QNSupportNetViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(CellStyle::Value1, "Cell");
        cell->setAccessoryType(AccessoryType::DisclosureIndicator);
    }
    // Filtered, the row indexes tableData_ directly; unfiltered, the section first gives the
    // province name and that name finds its carriers.
    const std::vector<std::string>* carriers = &tableData_;
    if (showAllData()) {
        auto it = supportData_.find(tableData_[static_cast<size_t>(ip.section)]);
        carriers = it == supportData_.end() ? nullptr : &it->second;
    }
    bool inRange = carriers && ip.row >= 0 && ip.row < static_cast<int>(carriers->size());
    cell->textLabel()->setText(inRange ? (*carriers)[static_cast<size_t>(ip.row)] : "");
    return cell;
}

// Picker rows are shifted by one against the provinces: row 0 is the entry for all, row 1 is
// provinceAt(0).
std::string QNSupportNetViewController::titleForRow(PickerView&, int row, int) {
    if (row == 0) return kAll;
    const std::string* province = provinceAt(row - 1);
    return province ? *province : "";
}

// Only notes the choice in the picker; the list changes when pickerRowSelected is called. For row
// 0 the lookup asks for index -1 and gets null.
void QNSupportNetViewController::didSelectRow(PickerView&, int row, int) {
    if (!pickView_) return;
    const std::string* province = provinceAt(row - 1);
    pickView_->setCurrentSelectedItemId(row == 0 || !province ? std::string(kAll) : *province);
}
