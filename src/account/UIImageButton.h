#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

// A button drawn in its own look: its title never draws an underline.
class UnderlinedButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;
    std::string kind() const override { return "UnderlinedButton"; }
    void drawRect(platform::ui::GraphicsContext&, platform::ui::Rect) override {}
};

// A button with stretchable backgrounds for its normal and highlighted
// states, a title, and an optional picture beside it.
class UIImageButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;
    std::string kind() const override { return "UIImageButton"; }

    // roundedType 0 squares the corners, 1 rounds them at 6 points, any
    // other value leaves them.
    static std::shared_ptr<UIImageButton> initImageButtonWithFrame(
        platform::ui::Rect frame, std::function<void()> action, const std::string& title,
        const std::optional<platform::ui::Image>& image, const std::string& backImgName, const std::string& selBackImgName,
        platform::ui::Font titleFont, platform::ui::Color titleColor, platform::ui::Color titleShadowColor, int roundedType,
        platform::ui::EdgeInsets imageEdgeInsert, platform::ui::EdgeInsets titleEdgeInsert);

    void setButtonPropertiesWithFrame(platform::ui::Rect frame, const std::string& title,
                                      const std::optional<platform::ui::Image>& image, const std::string& backImgName,
                                      const std::string& selBackImgName, platform::ui::Color titleColor,
                                      platform::ui::Color titleShadowColor, platform::ui::EdgeInsets imageEdgeInsert,
                                      platform::ui::EdgeInsets titleEdgeInsert);

    platform::ui::Color titleShadowColor() const { return titleShadowColor_; }

private:
    platform::ui::Color titleShadowColor_ = platform::ui::Color::clear();
};
