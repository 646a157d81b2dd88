#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Bars.h"
#include "platform/ui/PickerView.h"

// The screen behind a slide picker: it also feeds and hears the wheel.
class QNSlidePickerViewDelegate : public platform::ui::PickerViewDataSource, public platform::ui::PickerViewDelegate {
public:
    virtual void addSubViewToWindow(const platform::ui::ViewPtr& view) = 0;
    virtual void pickerRowSelected(const std::optional<std::string>& itemId) = 0;
    virtual void pickerCancel() = 0;
    virtual void autoScroll() = 0;
};

// A 260-point panel (a bar with Cancel and Done over a 216-point wheel) at
// the bottom of a dimming overlay that covers the whole view it is given.
// Closing slides the panel away over 0.3 s and then takes the view off.
class QNSlidePickerView : public platform::ui::View {
public:
    QNSlidePickerView(platform::ui::Rect frame, std::weak_ptr<QNSlidePickerViewDelegate> delegate);
    std::string kind() const override { return "QNSlidePickerView"; }

    static std::shared_ptr<QNSlidePickerView> initWithFrameDelegate(platform::ui::Rect frame,
                                                                    std::weak_ptr<QNSlidePickerViewDelegate> delegate);

    void animatePicker(bool show);
    void cancel();
    void switchDone();
    void autoScroll();

    std::shared_ptr<platform::ui::PickerView> picker() const { return picker_; }
    std::shared_ptr<platform::ui::View> pickerView() const { return pickerView_; }
    std::shared_ptr<platform::ui::Toolbar> toolBar() const { return toolBar_; }
    const std::optional<std::string>& currentSelectedItemId() const { return currentSelectedItemId_; }
    void setCurrentSelectedItemId(std::optional<std::string> id) { currentSelectedItemId_ = std::move(id); }
    bool userHasScrolled() const { return userHasScrolled_; }
    void setUserHasScrolled(bool s) { userHasScrolled_ = s; }

    void layoutSubviews() override;

private:
    void build();
    std::weak_ptr<QNSlidePickerViewDelegate> delegate_;
    std::shared_ptr<platform::ui::View> pickerView_;
    std::shared_ptr<platform::ui::PickerView> picker_;
    std::shared_ptr<platform::ui::Toolbar> toolBar_;
    std::optional<std::string> currentSelectedItemId_;
    bool userHasScrolled_ = false;
};
