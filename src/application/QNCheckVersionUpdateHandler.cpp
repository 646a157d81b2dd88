/*
 * Runs one version check and reports it in one of two ways, chosen by a tag that travels with the
 * request. Both entry points go through start, which puts the tag in the request's user info; the
 * reply callbacks read it back to decide between posting a notification and talking to the user.
 * offerOf alone judges whether a reply is an offer, and showUpdateView keeps its address for the
 * alert callback.
 */
#include "application/QNCheckVersionUpdateHandler.h"

#include "platform/l10n/Localizer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"
#include "shell/ScreenLooks.h"

using namespace platform::ui;

namespace {

constexpr const char* kForeground = "versionUpdate";
constexpr const char* kBackground = "versionUpdateInBackground";

// The object is a shared std::string, not a boolean, so an observer has to compare its text with
// "True".
void post(bool offer) {
    platform::NotificationCenter::defaultCenter().post(QNCheckVersionUpdateHandler::kNotification,
                                                       std::make_shared<std::string>(offer ? "True" : "False"));
}

}  // namespace

void QNCheckVersionUpdateHandler::start(const char* tag) {
    // A further check replaces the request held here. The handler must already be owned by a
    // shared_ptr, since shared_from_this throws otherwise.
    request_ = std::make_shared<QNVersionUpdateProtocol>();
    request_->setDelegate(shared_from_this());
    request_->setUserInfo(platform::Json{{"Request_Type", tag}});
    request_->startRequest(true);
}

void QNCheckVersionUpdateHandler::checkVersionUpdate(const platform::Json&) { start(kForeground); }

void QNCheckVersionUpdateHandler::checkVersionUpdateInBackground() { start(kBackground); }

bool QNCheckVersionUpdateHandler::isBackground(const QNHTTPRequest& reply) {
    // Reading a key with a default throws on JSON that is not an object, hence the test first. A
    // reply without the tag counts as a foreground one.
    return reply.userInfo.is_object() && reply.userInfo.value("Request_Type", std::string()) == kBackground;
}

std::optional<platform::Json> QNCheckVersionUpdateHandler::offerOf(const QNHTTPRequest& reply) {
    if (reply.responseStatusCode != 200) return std::nullopt;
    auto value = platform::parseJson(reply.responseString);
    if (!value || !value->is_object()) return std::nullopt;
    // Only "url" is required: {"url":"a"} is an offer even without a version name, while
    // {"url":1}, [] and an empty body are not.
    auto url = value->find("url");
    if (url == value->end() || !url->is_string()) return std::nullopt;
    return value;
}

void QNCheckVersionUpdateHandler::requestFinished(const std::shared_ptr<QNHTTPRequest>& reply) {
    auto offer = offerOf(*reply);
    if (isBackground(*reply)) {
        // In the background a failed check and an up-to-date version look the same to observers:
        // both post "False".
        post(offer.has_value());
        return;
    }
    if (offer) {
        Hud::dismiss();
        showUpdateView(*offer);
    } else if (reply->responseStatusCode == 200 && reply->responseString.empty()) {
        Hud::showSuccess("您使用的已是最新版！", 1.0);
    } else {
        // An error page or a reply that is not the server's offer: the
        // user learns that the check did not work, not that he is up to date.
        failed();
    }
}

void QNCheckVersionUpdateHandler::requestFailed(const std::shared_ptr<QNHTTPRequest>& reply) {
    if (isBackground(*reply)) {
        post(false);
        return;
    }
    failed();
}

void QNCheckVersionUpdateHandler::failed() {
    Hud::showError(platform::Localizer::shared().text("QNCheckVersionUpdateFailed"), 1.0);
}

void QNCheckVersionUpdateHandler::showUpdateView(const platform::Json& offer) {
    auto text = [&](const char* key) {
        auto it = offer.find(key);
        return it != offer.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The address is stored before the alert is shown, because the button callback gets only an
    // index and reads the address from here.
    urlStr_ = text("url");
    auto alert = AlertView::create("有新版本:" + text("versionName"), text("description"),
                                   std::weak_ptr<AlertViewDelegate>(shared_from_this()), std::string("取消"), {"升级"});
    // The alert holds the handler until it is answered.
    alert->setHandler([keep = shared_from_this()](int) {});
    alert->show();
}

void QNCheckVersionUpdateHandler::alertViewClickedButtonAtIndex(AlertView&, int index) {
    // Index 0 is the cancel button and 1 is "升级", the first of the other buttons.
    if (index == 1) screen_looks::openWebAddress(urlStr_);
}
