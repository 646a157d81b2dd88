/*
 * Makes a titled button whose action is moved into its touch-up-inside handler, so whatever the
 * action captures lives as long as that handler.
 */
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

std::shared_ptr<Button> UIButtonCreate::createButtonWithFrameTitleTargetSelector(Rect frame, const std::string& title,
                                                                                 std::function<void()> action) {
    auto b = std::make_shared<Button>(frame, ButtonType::System);
    b->setTitle(title);
    b->addAction(ControlEvent::TouchUpInside, std::move(action));
    b->setCornerRadius(4);
    b->setTitleFont(Font::system(18));
    return b;
}
