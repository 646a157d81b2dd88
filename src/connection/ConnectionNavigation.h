#pragma once

#include <memory>
#include <string>

namespace platform::ui {
class NavigationController;
}

// The screens the connection screen and its logins open, each pushed on the
// navigation controller given (the sign-in screen on the root one). Main
// loop.
namespace connection {

using Navigation = std::shared_ptr<platform::ui::NavigationController>;

void goCouponViewController(const Navigation& nav);
void goBuyViewController(const Navigation& nav);
void goSettingHelpViewController(const Navigation& nav);
void goThinkPackageViewController(const Navigation& nav, int pageIndex);
void goLoginViewController();
void jumpToNotificationView(const Navigation& nav);
// The activity page (web page type 9) for a link; only web pages open.
void goActivityWebPage(const Navigation& nav, const std::string& url);
// Signed in with a positive user id; otherwise opens the sign-in screen.
bool isUserSignIn();

}  // namespace connection
