/*
 * Builds a wheel with a Done bar and reports the chosen text to a weakly held delegate. The
 * subviews are made by showPicker, so create the view through initWithFrame before setting a
 * delegate or data source, as both setters use the wheel.
 */
#include "shell/QNSearchPickerView.h"

#include <algorithm>

using namespace platform::ui;

QNSearchPickerView::QNSearchPickerView(Rect frame) : View(frame) {}

std::shared_ptr<QNSearchPickerView> QNSearchPickerView::initWithFrame(Rect frame) {
    auto v = std::make_shared<QNSearchPickerView>(frame);
    // Cannot move into the constructor: weak_from_this yields nothing until a shared_ptr owns the
    // view.
    v->showPicker();
    return v;
}

void QNSearchPickerView::showPicker() {
    setUserInteractionEnabled(true);
    setBackgroundColor(Color::clear());
    pickerView_ = std::make_shared<PickerView>(Rect{0, 0, 320, 216});
    pickerView_->setShowsSelectionIndicator(true);
    picketToolbar_ = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
    picketToolbar_->setBarStyle(BarStyle::Black);
    picketToolbar_->sizeToFit();
    std::weak_ptr<View> weak = weak_from_this();
    picketToolbar_->setItems({BarButtonItem::system(SystemItem::FlexibleSpace), BarButtonItem::system(SystemItem::Done, [weak] {
                                  if (auto self = std::static_pointer_cast<QNSearchPickerView>(weak.lock())) self->btnDoneClick();
                              })});
    addSubview(pickerView_);
    addSubview(picketToolbar_);
}

void QNSearchPickerView::setPickerDelegate(std::weak_ptr<QNSearchPickerViewDelegate> d) {
    delegate_ = d;
    pickerView_->setDelegate(d);
}

void QNSearchPickerView::setDataSource(std::weak_ptr<PickerViewDataSource> d) { pickerView_->setDataSource(std::move(d)); }

void QNSearchPickerView::btnDoneClick() {
    // The delegate or the removal below may drop the last outside reference, so this one keeps the
    // view alive to the end.
    auto keep = sharedSelf();
    int row = pickerView_->selectedRow(0);
    // A wheel row with no text behind it (an empty list) reports nothing.
    if (row >= 0 && row < static_cast<int>(arrRecords_.size())) {
        std::string text = arrRecords_[static_cast<size_t>(row)];
        // Equal texts report the first position: with "a", "b", "a", choosing row 2 reports index
        // 0.
        int index = static_cast<int>(std::find(arrRecords_.begin(), arrRecords_.end(), text) - arrRecords_.begin());
        if (auto d = delegate_.lock()) d->selectedRowWithString(index, text);
    }
    removeFromSuperview();
}
