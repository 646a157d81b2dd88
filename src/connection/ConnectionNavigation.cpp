/*
 * Opens screens through the shared router, passing each one's parameters as a JSON object along
 * with the caller's navigation controller. Sign-in is the exception and takes neither. Two
 * functions decide before they open: one checks a link's scheme, the other checks the stored user
 * id and falls back to the sign-in screen.
 */
#include "connection/ConnectionNavigation.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/text/Url.h"
#include "shell/QNScreenRouter.h"

using platform::Json;

namespace connection {

void goCouponViewController(const Navigation& nav) { QNScreenRouter::shared().open(QNScreen::Coupon, Json::object(), nav); }

void goBuyViewController(const Navigation& nav) {
    QNScreenRouter::shared().open(QNScreen::BeanPurchase, Json::object(), nav);
}

void goSettingHelpViewController(const Navigation& nav) {
    QNScreenRouter::shared().open(QNScreen::ConnectionHelp, Json::object(), nav);
}

void goThinkPackageViewController(const Navigation& nav, int pageIndex) {
    QNScreenRouter::shared().open(QNScreen::Package, Json{{"page", pageIndex}}, nav);
}

void goLoginViewController() {
    // The sign-in screen goes on the root navigation controller, which it
    // pops itself from.
    QNScreenRouter::shared().open(QNScreen::SignIn);
}

void jumpToNotificationView(const Navigation& nav) {
    QNScreenRouter::shared().open(QNScreen::ActivityList, Json::object(), nav);
}

void goActivityWebPage(const Navigation& nav, const std::string& url) {
    // Activity links come from the server; only web pages are opened.
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    // A link that does not parse is refused like one with another scheme, such as ftp: it is
    // logged and nothing opens.
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
        QNCommon::addLog(platform::formatText("[QNNewMainViewController][touchActivityView]不打开非网页链接[%@]", url));
        return;
    }
    QNScreenRouter::shared().open(QNScreen::WebPage, Json{{"type", 9}, {"url", url}}, nav);
}

bool isUserSignIn() {
    const std::string uid = QNSettingData::getUserID();
    // An empty, unreadable, zero or negative id counts as signed out.
    if (!uid.empty() && core::reply::leadingInteger(uid).value_or(0) > 0) return true;
    goLoginViewController();
    // Still false after the sign-in screen was opened, so the caller should drop its action.
    return false;
}

}  // namespace connection
