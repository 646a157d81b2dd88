/*
 * Builds the retry view by extending the empty-list header with a bordered button, whose tap runs
 * the callback handed in.
 */
#include "wallet/WebRetryView.h"

#include "platform/l10n/Localizer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"
#include "wallet/EmptyListHeader.h"

using namespace platform::ui;

ViewPtr makeWebRetryView(std::function<void()> retry) {
    const Rect app = Screen::main().applicationFrame();
    auto view = makeEmptyListHeader(app.width, app.height, "error_disconnect_bg",
                                    platform::Localizer::shared().text("QNNetworkDisconnect"), 30);
    view->setBackgroundColor(Color::rgb(239, 239, 244));
    view->setTestId("retryView");

    const Color accent = Color::rgb(71, 149, 255);
    // The last subview is taken as the text label, so this must be read before the button is added
    // and becomes the last one itself.
    const double labelBottom = view->subviews().back()->frame().maxY();
    // Half the button's width is taken off the middle: at width 320 it runs from 70 to 250. The
    // callback is moved into the button, so retry must not be used after this.
    auto button = UIButtonCreate::createButtonWithFrameTitleTargetSelector({app.width / 2 - 90, labelBottom + 18, 180, 46},
                                                                           "再试一次", std::move(retry));
    button->setTitleColor(accent);
    button->setCornerRadius(5);
    button->setClipsToBounds(true);
    button->setBorderWidth(1);
    button->setBorderColor(accent);
    button->setTestId("retryButton");
    view->addSubview(button);
    return view;
}
