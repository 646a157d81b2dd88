/*
 * Stateless helpers for text, analytics attributes, request tags, alerts and object lifetimes. A
 * tag written by sendTagged into a request's user information is read back by requestTag, so both
 * depend on the same key. The lifetime helpers work through shared_ptr ownership: what matters is
 * when the last reference goes, not an explicit call.
 */
#include "connection/ConnectionHelpers.h"

#include "core/QNBaseProcotol.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "screens/QNActivityDataHandler.h"
#include "shell/UIHelpers.h"
#include "wallet/QNPfsyncBean.h"

namespace connection {

std::string packageSummary(const std::shared_ptr<QNPfsyncBean>& package) {
    if (!package) return "";
    const std::string name = package->productName.value_or("");
    // Zero or a negative time counts as no expiry, so the name stands alone without a date.
    if (package->expireTime <= 0) return name;
    return platform::formatText("%@ 有效期至%@", name, QNCommon::getStringDateWithTimestamp(package->expireTime));
}

std::map<std::string, std::string> locationAttributes(const std::string& carrier,
                                                      const std::optional<std::string>& wlanHost) {
    const std::string location = QNCommon::getLocation(QNSettingData::getUserProvince());
    const std::string city = QNSettingData::getUserCity();
    std::map<std::string, std::string> attributes{
        {"ssid", carrier},
        {"location", location},
        {"city", city},
        {"ssid_location", platform::formatText("%@_%@", carrier, location)},
        {"ssid_city", platform::formatText("%@_%@", carrier, city)},
    };
    // The key is absent, not empty, when no host is given.
    if (wlanHost) attributes["wlanHost_location"] = platform::formatText("%@_%@", *wlanHost, location);
    return attributes;
}

platform::Json connectedPageActivity() {
    return QNActivityDataHandler::create()->queryActivityInfoInConnectedPage().value_or(platform::Json::object());
}

void releaseOnMain(std::shared_ptr<void> object) {
    // Moving the parameter into the task leaves this thread no reference of its own; a caller that
    // keeps a copy could still be the last holder.
    if (object) platform::MainLoop::main().post([keep = std::move(object)] {});
}

std::shared_ptr<void> countedIn(const std::shared_ptr<std::atomic<int>>& pending) {
    ++*pending;
    // A shared_ptr runs its deleter even for a null pointer, so the count drops once, when the
    // last copy of the token goes. The token itself tests false, so releaseOnMain would ignore it.
    return std::shared_ptr<void>(nullptr, [pending](void*) { --*pending; });
}

int requestTag(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!request || !request->userInfo.is_object()) return 0;
    auto it = request->userInfo.find("RequestType");
    if (it == request->userInfo.end()) return 0;
    // A tag that can't be read as an integer gives 0, the same as no tag.
    return static_cast<int>(core::reply::integerValue(*it).value_or(0));
}

void sendTagged(const std::shared_ptr<QNBaseProcotol>& request, std::shared_ptr<QNHTTPRequestDelegate> delegate, int tag,
                bool backupHost) {
    // Delegate, tag and host are all set before the request starts; request must not be null.
    request->setDelegate(std::move(delegate));
    request->setUserInfo(platform::Json{{"RequestType", platform::formatText("%d", tag)}});
    if (backupHost) request->changeHostToBak();
    request->startRequest(true);
}

void showLocalizedAlert(const std::string& key) { showAlertMessage(platform::Localizer::shared().text(key)); }

void showAlertMessage(const std::string& message) {
    UIHelpers::showAlertWithTitleMsg(platform::Localizer::shared().text("QNAlertTitle"), message);
}

std::optional<int64_t> lentTimeOutMinutes(std::optional<int64_t> grantedSeconds) {
    if (!grantedSeconds) return std::nullopt;
    // Whole minutes less five: 3600 seconds give 55, 360 give 1, and 359 give 0, which counts as
    // nothing.
    const int64_t timeOut = *grantedSeconds / 60 - 5;
    if (timeOut <= 0) return std::nullopt;
    return timeOut;
}

}  // namespace connection
