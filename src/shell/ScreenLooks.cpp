/*
 * Supplies small stateless helpers that screens call for a title label, a top line and opening web
 * addresses. The view helpers build fresh views on each call and keep nothing.
 */
#include "shell/ScreenLooks.h"

#include "core/QNCommon.h"
#include "platform/text/Url.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/QNRGBColorUtil.h"

using namespace platform::ui;

namespace screen_looks {

std::shared_ptr<Label> titleLabel(const std::string& text) {
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 30}, text);
    label->setFont(Font::system(18));
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

void addHairline(const ViewPtr& view) {
    auto line = std::make_shared<Label>(Rect{0, 0, Screen::main().applicationFrame().width, 0.5});
    line->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("b2b2b2", 1.0));
    view->addSubview(line);
}

bool openWebAddress(const std::string& url) {
    auto parsed = platform::Url::parse(url);
    // Text that does not parse is refused along with other schemes. Callers get false in both
    // cases, the same type of result that openURL gives for an accepted address.
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
        QNCommon::addLog("[screen_looks][openWebAddress] not a web address, not opened: " + url);
        return false;
    }
    return Application::shared().openURL(url);
}

}  // namespace screen_looks
