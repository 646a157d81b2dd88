/*
 * Sends two kinds of request and receives both answers through one pair of callbacks, telling them
 * apart by the "Request_Type" tag. A check reply with code 100 is stored on a background queue and
 * announced by a notification, while a share reply ends as a yes or no to the share delegate. Each
 * protocol object stays in a member so that its delegate can be cleared once its answer is in.
 */
#include "screens/QNCheckShareInfoHandler.h"

#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/loop/Dispatch.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Hud.h"

using platform::Json;

namespace {

// The integer "code" of a reply text; nothing when it has none.
std::optional<int64_t> replyCode(const std::string& text) {
    std::optional<Json> reply = platform::parseJson(text);
    if (!reply) return std::nullopt;
    return core::reply::integerOf(*reply, "code");
}

// A null request or user info that is not an object gives "", which matches neither tag, so the
// callbacks ignore such a request.
std::string tagOf(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!request || !request->userInfo.is_object()) return "";
    return request->userInfo.value("Request_Type", "");
}

}  // namespace

// Works byte by byte: {'a':'b'} becomes {"a":"b"}. Raw tabs and line feeds are replaced because
// JSON forbids them inside strings. The reserved size is only a starting point, since each line
// feed grows to four characters.
std::string QNCheckShareInfoHandler::rewriteConfigValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\'') {
            out += '"';
        } else if (c == '\t') {
            out += ' ';
        } else if (c == '\n') {
            out += "<br>";
        } else {
            out += c;
        }
    }
    return out;
}

void QNCheckShareInfoHandler::checkShareInfoInBackground() {
    socialShareProtocol_ = std::make_shared<QNSocialShareProtocol>(nullptr);
    // shared_from_this needs the handler to be owned by a shared_ptr already, which create()
    // ensures.
    socialShareProtocol_->setDelegate(shared_from_this());
    socialShareProtocol_->setUserInfo(Json{{"Request_Type", kTagCheck}});
    socialShareProtocol_->startRequest(true);
}

void QNCheckShareInfoHandler::sendShareSuccessInfo() {
    shareSuccessProtocol_ = std::make_shared<QNShareSuccessProtocol>(QNSettingData::getShareInfo());
    shareSuccessProtocol_->setDelegate(shared_from_this());
    shareSuccessProtocol_->setUserInfo(Json{{"Request_Type", kTagSuccess}});
    shareSuccessProtocol_->startRequest(true);
}

void QNCheckShareInfoHandler::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    std::string tag = tagOf(request);
    if (tag == kTagCheck) {
        checkReply(request->responseString);
        if (socialShareProtocol_) socialShareProtocol_->setDelegate(nullptr);
    } else if (tag == kTagSuccess) {
        successReply(request->responseString);
        if (shareSuccessProtocol_) shareSuccessProtocol_->setDelegate(nullptr);
    }
}

void QNCheckShareInfoHandler::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    std::string tag = tagOf(request);
    if (tag == kTagCheck) {
        if (socialShareProtocol_) socialShareProtocol_->setDelegate(nullptr);
    } else if (tag == kTagSuccess) {
        platform::ui::Hud::dismiss();
        if (shareSuccessProtocol_) shareSuccessProtocol_->setDelegate(nullptr);
    }
}

void QNCheckShareInfoHandler::checkReply(const std::string& text) {
    // An empty optional also differs from 100, so unreadable text and a missing code stop here.
    // Passing this line means the text parsed once, which is why the second parse below is used
    // without a test.
    if (replyCode(text) != 100) return;
    QNSettingData::saveGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME);

    // Stays empty unless the first list entry holds a string that decodes to an object. The empty
    // value is still handed to the store.
    std::optional<Json> config;
    std::optional<Json> reply = platform::parseJson(text);
    const Json* list = reply->contains("configList") ? &reply->at("configList") : nullptr;
    if (list && list->is_array() && !list->empty() && list->at(0).is_object()) {
        const Json& first = list->at(0);
        auto value = first.find("value");
        if (value != first.end() && value->is_string()) {
            std::optional<Json> decoded = platform::parseJson(rewriteConfigValue(value->get<std::string>()));
            if (decoded && decoded->is_object()) config = std::move(decoded);
        }
    }

    // The store downloads the two pictures; that waits on the network, so
    // it runs off the main thread while the interface hears of the event.
    platform::Dispatch::global([config] { QNSettingData::saveShareInfo(config); });

    std::shared_ptr<void> eventId;
    if (config) {
        auto it = config->find("shareEventId");
        if (it != config->end() && it->is_string() && !it->get<std::string>().empty()) {
            eventId = std::make_shared<std::string>(it->get<std::string>());
        }
    }
    // The save may still be running when observers are called, so they cannot count on the
    // pictures being there yet.
    platform::NotificationCenter::defaultCenter().post(kQNNotificationCheckShareInfoInBack, eventId);
}

void QNCheckShareInfoHandler::successReply(const std::string& text) {
    // A reply without a readable code compares unequal to 100 and so counts as not granted.
    bool granted = replyCode(text) == 100;
    if (shareDelegate_) shareDelegate_->sendShareSuccessInfoDone(granted);
}
