/*
 * Makes the button items of a navigation bar and forwards their taps to a delegate. There is one
 * delegate for both sides: each call that makes an item replaces it, so a left and a right item
 * from the same object report to the one given last. The button actions capture a strong reference
 * to this object, which must therefore be owned by a shared_ptr before an item is made. The
 * delegate and the latest right button are held weakly.
 */
#include "shell/QNNavBtn.h"

#include "platform/ui/Views.h"

using namespace platform::ui;

namespace {

BarButtonItemPtr wrap(const std::shared_ptr<Button>& b) { return BarButtonItem::withCustomView(b); }

}  // namespace

void QNNavBtn::leftTapped() {
    // The lock keeps the delegate alive during the call; once it has been destroyed, a tap is
    // ignored.
    if (auto d = delegate_.lock()) d->leftBtnClick();
}

void QNNavBtn::rightTapped() {
    if (auto d = delegate_.lock()) d->rightBtnClick();
}

// The flag is fixed when the button is made and decides whether its taps go to leftTapped or
// rightTapped.
std::shared_ptr<Button> QNNavBtn::imageButton(const std::string& image, const std::string& imagePressed, bool right) {
    auto b = std::make_shared<Button>(Rect{0, 0, 24, 24}, ButtonType::Custom);
    b->setImage(Image::named(image));
    b->setImage(Image::named(imagePressed), ControlState::Highlighted);
    // The button keeps this object alive: its taps always find the delegate
    // of the moment.
    auto self = shared_from_this();
    b->addAction(ControlEvent::TouchUpInside, [self, right] { right ? self->rightTapped() : self->leftTapped(); });
    return b;
}

BarButtonItemPtr QNNavBtn::leftButtonDelegate(const ViewPtr&, Delegate delegate) {
    delegate_ = std::move(delegate);
    auto img = Image::named("backButton");
    // The button takes the size of its image; if the image is not found it becomes 0 by 0 rather
    // than reading through a null pointer.
    Size size = img ? img->size : Size{0, 0};
    auto b = std::make_shared<Button>(Rect{0, 0, size.width, size.height}, ButtonType::Custom);
    b->setImage(img);
    b->setImage(Image::named("backButton_pressed"), ControlState::Highlighted);
    b->setImageEdgeInsets({0, -16, 0, 0});
    auto self = shared_from_this();
    b->addAction(ControlEvent::TouchUpInside, [self] { self->leftTapped(); });
    auto item = wrap(b);
    item->setTitle(std::nullopt);
    return item;
}

BarButtonItemPtr QNNavBtn::leftButtonWithImageImagePressedParentViewDelegate(const std::string& image, const std::string& imagePressed,
                                                                             const ViewPtr&, Delegate delegate) {
    delegate_ = std::move(delegate);
    auto b = imageButton(image, imagePressed, false);
    b->setTitleEdgeInsets({0, 7, 0, 0});
    return wrap(b);
}

BarButtonItemPtr QNNavBtn::rightButtonDelegateTitle(const ViewPtr&, Delegate delegate, const std::string& title) {
    delegate_ = std::move(delegate);
    auto b = std::make_shared<Button>(Rect{0, 0, 51, 32}, ButtonType::Custom);
    b->setTitle(title);
    b->setTitleFont(Font::system(16));
    b->setContentHorizontalAlignment(HorizontalAlignment::Right);
    b->setTitleColor(Color::rgb(71, 149, 255, 1.0));
    // The pressed title has the same colour at half opacity.
    b->setTitleColor(Color::rgb(71, 149, 255, 0.5), ControlState::Highlighted);
    auto self = shared_from_this();
    b->addAction(ControlEvent::TouchUpInside, [self] { self->rightTapped(); });
    // A weak reference is enough for later title changes, as the bar item holds the button as its
    // custom view.
    rightBtn_ = b;
    return wrap(b);
}

BarButtonItemPtr QNNavBtn::rightButtonWithImageImagePressedParentViewDelegate(const std::string& image, const std::string& imagePressed,
                                                                              const ViewPtr& parentView, Delegate delegate) {
    // The plain variant is the same button without the red dot.
    return rightButtonWithImageImagePressedParentViewDelegateWithNotification(image, imagePressed, parentView, std::move(delegate), false);
}

BarButtonItemPtr QNNavBtn::rightButtonWithImageImagePressedParentViewDelegateWithNotification(const std::string& image,
                                                                                              const std::string& imagePressed,
                                                                                              const ViewPtr&, Delegate delegate,
                                                                                              bool withNotification) {
    delegate_ = std::move(delegate);
    auto b = imageButton(image, imagePressed, true);
    b->setTitleFont(Font::system(14));
    b->setTitleColor(Color::black());
    if (withNotification) {
        // The red dot on the icon's right edge, level with its top.
        auto dot = std::make_shared<ImageView>(Rect{24, 0, 6, 6});
        // The icon button is 24 wide, so the dot spans x 24 to 30, just outside the button's
        // bounds.
        dot->setImageNamed("red");
        b->addSubview(dot);
    }
    rightBtn_ = b;
    return wrap(b);
}

void QNNavBtn::setRightBtnTitle(const std::string& title) {
    // The title is stored even when no right button exists. A visible change reaches the latest
    // right button alone, and only while something still owns it.
    rightTitle_ = title;
    if (auto b = rightBtn_.lock()) b->setTitle(title);
}
