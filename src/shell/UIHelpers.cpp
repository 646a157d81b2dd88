/*
 * Shows simple alerts through a chain of overloads: the title-only form passes an empty message
 * on, the next one adds the button text, and the last one creates and shows the alert.
 */
#include "shell/UIHelpers.h"

#include "platform/l10n/Localizer.h"
#include "platform/ui/Alerts.h"

void UIHelpers::showAlertWithTitleMsgButtonTitle(const std::string& title, const std::string& msg, const std::string& buttonTitle) {
    platform::ui::AlertView::create(title, msg, {}, buttonTitle)->show();
}

void UIHelpers::showAlertWithTitleMsg(const std::string& title, const std::string& msg) {
    const auto& strings = platform::Localizer::shared();
    showAlertWithTitleMsgButtonTitle(title, msg, strings.has("OK") ? strings.text("OK") : "");
}

void UIHelpers::showAlertWithTitle(const std::string& title) { showAlertWithTitleMsg(title, ""); }
