#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Bars.h"
#include "platform/ui/PickerView.h"

// The wheel's delegate that also hears the choice made with Done.
class QNSearchPickerViewDelegate : public platform::ui::PickerViewDelegate {
public:
    virtual void selectedRowWithString(int /*index*/, const std::string& /*text*/) {}
};

// A 216-point wheel under a black bar with a Done button. Done reports the
// chosen text with the position of its first occurrence in the offered
// texts, and takes the panel off the screen.
class QNSearchPickerView : public platform::ui::View {
public:
    explicit QNSearchPickerView(platform::ui::Rect frame);
    std::string kind() const override { return "QNSearchPickerView"; }

    static std::shared_ptr<QNSearchPickerView> initWithFrame(platform::ui::Rect frame);

    void showPicker();
    void setPickerDelegate(std::weak_ptr<QNSearchPickerViewDelegate> d);
    void setDataSource(std::weak_ptr<platform::ui::PickerViewDataSource> d);
    const std::vector<std::string>& arrRecords() const { return arrRecords_; }
    void setArrRecords(std::vector<std::string> records) { arrRecords_ = std::move(records); }
    void btnDoneClick();

    std::shared_ptr<platform::ui::PickerView> pickerView() const { return pickerView_; }
    std::shared_ptr<platform::ui::Toolbar> picketToolbar() const { return picketToolbar_; }
    std::weak_ptr<QNSearchPickerViewDelegate> delegate() const { return delegate_; }

private:
    std::shared_ptr<platform::ui::PickerView> pickerView_;
    std::shared_ptr<platform::ui::Toolbar> picketToolbar_;
    std::vector<std::string> arrRecords_;
    std::weak_ptr<QNSearchPickerViewDelegate> delegate_;
};
