#include "wallet/WebRetryView.h"

#include "platform/l10n/Localizer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

ViewPtr makeWebRetryView(std::function<void()> retry) {
    const Rect app = Screen::main().applicationFrame();
    const double W = app.width;
    const double H = app.height;
    auto view = std::make_shared<View>(Rect{0, 0, W, H});
    view->setBackgroundColor(Color::rgb(239, 239, 244));
    view->setTestId("retryView");

    auto picture = std::make_shared<ImageView>(Image::named("error_disconnect_bg"));
    const Size size = picture->frame().size();
    picture->setFrame({(W - size.width) / 2, H / 2 - 72 - size.height, size.width, size.height});
    view->addSubview(picture);

    auto label = std::make_shared<Label>(Rect{0, picture->frame().maxY() + 14, W, 30},
                                         platform::Localizer::shared().text("QNNetworkDisconnect"));
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setFont(Font::system(14));
    label->setTextColor(Color::rgb(110, 110, 112));
    view->addSubview(label);

    const Color accent = Color::rgb(71, 149, 255);
    auto button = UIButtonCreate::createButtonWithFrameTitleTargetSelector(
        {W / 2 - 90, label->frame().maxY() + 18, 180, 46}, "再试一次", std::move(retry));
    button->setTitleColor(accent);
    button->setCornerRadius(5);
    button->setClipsToBounds(true);
    button->setBorderWidth(1);
    button->setBorderColor(accent);
    button->setTestId("retryButton");
    view->addSubview(button);
    return view;
}
