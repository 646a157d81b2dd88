/*
 * Lays out a picture and a text from the screen's middle, not from the header's own height, which
 * sizes the container alone.
 */
#include "wallet/EmptyListHeader.h"

#include <memory>

#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"

using namespace platform::ui;

ViewPtr makeEmptyListHeader(double width, double height, const std::string& imageName, const std::string& text,
                            double labelHeight) {
    auto header = std::make_shared<View>(Rect{0, 0, width, height});
    auto image = std::make_shared<ImageView>(Image::named(imageName));
    // A picture that cannot be found counts as zero-sized, so the text keeps its place.
    const Size size = image->image() ? image->image()->size : Size{};
    const double middle = Screen::main().applicationFrame().height / 2;
    // With a frame 568 high the middle is 284. A picture 80 high starts at 284 - 72 - 80 = 132 and
    // ends at 212, so the text starts at 226 whatever the picture's height.
    image->setFrame({(width - size.width) / 2, middle - 72 - size.height, size.width, size.height});
    header->addSubview(image);

    auto label = std::make_shared<Label>(Rect{0, image->frame().maxY() + 14, width, labelHeight}, text);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setFont(Font::system(14));
    label->setTextColor(Color::rgb(110, 110, 112));
    header->addSubview(label);
    return header;
}
