/*
 * Schedules, cancels and displays the daily reminder through the application object, and keeps the
 * icon badge in step. sendMessageAfterTime marks what it schedules, and removeMessage relies on
 * that mark to leave other notifications alone. Cancelling and receiving both lower the badge
 * through the same helper, which stops at 0.
 */
#include "application/QNLocalNotification.h"

#include "platform/l10n/Localizer.h"
#include "platform/loop/Clock.h"
#include "platform/ui/Alerts.h"

using namespace platform::ui;

namespace {

void lowerBadge(Application& app) {
    if (app.applicationIconBadgeNumber() > 0) app.setApplicationIconBadgeNumber(app.applicationIconBadgeNumber() - 1);
}

}  // namespace

bool QNLocalNotification::isOurs(const LocalNotification& n) {
    if (!n.userInfo.is_object()) return false;
    auto it = n.userInfo.find(kMarker);
    // Both the key and its value must be the marker; the type test comes before get, which would
    // throw on a value that is not text.
    return it != n.userInfo.end() && it->is_string() && it->get<std::string>() == kMarker;
}

void QNLocalNotification::sendMessageAfterTime(const std::string& message, int32_t seconds) {
    LocalNotification n;
    // This sets the time of day for the repeats too: with 3600 the first reminder comes in an
    // hour, and later ones at that same time each day. Nothing here cancels an earlier reminder;
    // removeMessage does that.
    n.fireDate = platform::Clock::current().now() + seconds;
    n.repeatsDaily = true;
    n.timeZone = "";
    n.soundName = "default";
    n.alertBody = message;
    n.badgeNumber = 1;
    n.userInfo = platform::Json{{kMarker, kMarker}};
    Application::shared().scheduleLocalNotification(std::move(n));
}

void QNLocalNotification::removeMessage() {
    auto& app = Application::shared();
    for (const auto& n : app.scheduledLocalNotifications()) {
        if (!isOurs(n)) continue;
        app.cancelLocalNotification(n.id);
        // With a badge of 2 and three reminders of ours, it goes 2, 1, 0 and then stays at 0.
        lowerBadge(app);
    }
}

void QNLocalNotification::receiveMessageDidReceiveLocalNotification(Application& application, const LocalNotification& notification) {
    AlertView::create(platform::Localizer::shared().text("QNAlertTitle"), notification.alertBody, {}, std::string("确定"))->show();
    // The marker is not tested here, so telling our reminders from others is left to the caller,
    // with isOurs.
    lowerBadge(application);
}
