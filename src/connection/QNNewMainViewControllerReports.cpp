// The requests the connection screen sends to the maker's server with
// itself as delegate, told apart by their "RequestType" tag.

#include "connection/QNNewMainViewController.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/ui/Hud.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;

namespace {

int requestTag(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!request || !request->userInfo.is_object()) return 0;
    auto it = request->userInfo.find("RequestType");
    if (it == request->userInfo.end()) return 0;
    return static_cast<int>(core::reply::integerValue(*it).value_or(0));
}

}  // namespace

std::shared_ptr<QNHTTPRequestDelegate> QNNewMainViewController::requestDelegate() {
    return std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this());
}

void QNNewMainViewController::updateData(int tag) {
    if (QNSettingData::getUserID().empty()) return;
    auto request = std::make_shared<QNPfsyncProtocol>(std::string("[]"));
    request->setDelegate(requestDelegate());
    request->setUserInfo(platform::Json{{"RequestType", platform::formatText("%d", tag)}});
    request->startRequest(true);
}

void QNNewMainViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = requestTag(request);
    Hud::dismiss();
    if (tag == REQUEST_TYPE_PACKAGE_SYNC) pfsyncList_ = QNPfsyncList::fromSyncReply(request->responseString);
}

void QNNewMainViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    // A failed package sync keeps the list it had and shows nothing.
    if (requestTag(request) == REQUEST_TYPE_PACKAGE_FLUSH) Hud::dismiss();
}
