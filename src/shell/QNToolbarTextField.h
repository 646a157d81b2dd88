#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Bars.h"
#include "platform/ui/TextField.h"

// A text field whose keyboard carries a bar with previous, next and done
// buttons moving through the fields of its form, and which scrolls itself
// into view when editing starts.
class QNToolbarTextField : public platform::ui::TextField {
public:
    explicit QNToolbarTextField(platform::ui::Rect frame = {});
    std::string kind() const override { return "QNToolbarTextField"; }

    static std::shared_ptr<QNToolbarTextField> createTextFieldWithFramePlaceholderKeyboardType(platform::ui::Rect frame,
                                                                                              const std::string& placeholder,
                                                                                              platform::ui::KeyboardType type);
    // As above, with 120 points kept free of text at the right end for a
    // button the caller lays over the field (the first argument is the frame).
    static std::shared_ptr<QNToolbarTextField> createTextFieldWithRightButtonPlaceholderKeyboardType(platform::ui::Rect frame,
                                                                                                    const std::string& placeholder,
                                                                                                    platform::ui::KeyboardType type);

    // The form's fields, in order (this one among them).
    void setFields(const std::vector<std::shared_ptr<platform::ui::TextField>>& fields);
    std::shared_ptr<platform::ui::Toolbar> keyboardToolbar();
    void previousField();
    void nextField();
    void done();

    bool becomeFirstResponder() override;

private:
    int position() const;
    void moveBy(int step);
    void updateButtons();
    void scrollIntoView();
    std::vector<std::weak_ptr<platform::ui::TextField>> fields_;
    std::shared_ptr<platform::ui::Toolbar> toolbar_;
    platform::ui::BarButtonItemPtr previous_, next_, done_;
};
