#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

// The application's titled button.
class UIButtonCreate {
public:
    // A system button with the frame and title, corner radius 4 and the
    // system font at 18; a tap runs action (the target's selector).
    static std::shared_ptr<platform::ui::Button> createButtonWithFrameTitleTargetSelector(platform::ui::Rect frame, const std::string& title,
                                                                                          std::function<void()> action);
};
