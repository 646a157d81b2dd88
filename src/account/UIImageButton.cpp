/*
 * Makes a picture-and-title button from a single call. The factory constructs the button, hands
 * the look to setButtonPropertiesWithFrame() and then adds font, tap action and corners itself.
 * Calling the second method again on an existing button therefore restyles it without touching
 * those three.
 */
#include "account/UIImageButton.h"

using namespace platform::ui;

std::shared_ptr<UIImageButton> UIImageButton::initImageButtonWithFrame(Rect frame, std::function<void()> action,
                                                                       const std::string& title, const std::optional<Image>& image,
                                                                       const std::string& backImgName,
                                                                       const std::string& selBackImgName, Font titleFont,
                                                                       Color titleColor, Color titleShadowColor, int roundedType,
                                                                       EdgeInsets imageEdgeInsert, EdgeInsets titleEdgeInsert) {
    auto b = std::make_shared<UIImageButton>(frame);
    b->setButtonPropertiesWithFrame(frame, title, image, backImgName, selBackImgName, titleColor, titleShadowColor,
                                    imageEdgeInsert, titleEdgeInsert);
    b->setTitleFont(std::move(titleFont));
    // An empty function registers nothing, so a caller may pass one and add its own action later.
    if (action) b->addAction(ControlEvent::TouchUpInside, std::move(action));
    if (roundedType == 0) b->setCornerRadius(0);
    if (roundedType == 1) b->setCornerRadius(6);
    return b;
}

void UIImageButton::setButtonPropertiesWithFrame(Rect frame, const std::string& title, const std::optional<Image>& image,
                                                 const std::string& backImgName, const std::string& selBackImgName,
                                                 Color titleColor, Color titleShadowColor, EdgeInsets imageEdgeInsert,
                                                 EdgeInsets titleEdgeInsert) {
    // Repeats the constructor's frame when called from the factory, but moves the button when an
    // existing one is restyled.
    setFrame(frame);
    // The pictures stretch between caps of 4 points left and 10 top; the
    // headless toolkit keeps the picture and its size only.
    setBackgroundImage(Image::named(backImgName));
    setBackgroundImage(Image::named(selBackImgName), ControlState::Highlighted);
    setTitle(title);
    setTitleColor(titleColor);
    // The highlighted title is white whatever titleColor the caller passes.
    setTitleColor(Color::white(), ControlState::Highlighted);
    titleShadowColor_ = titleShadowColor;
    setTitleEdgeInsets(titleEdgeInsert);
    // Without an image, the current picture and its insets stay as they are, so passing nullopt on
    // a restyle does not remove an earlier picture.
    if (image) {
        setImage(std::nullopt);
        setImage(image);
        setImageEdgeInsets(imageEdgeInsert);
    }
}
