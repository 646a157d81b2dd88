/*
 * Wraps one reusable request and turns its delegate callbacks into a single call of the success or
 * the failure block. Starting it stores the pair, the callbacks choose between them, and a reply,
 * a failure or a stop clears both.
 */
#include "screens/QNActivityProtocolHandler.h"

void QNActivityProtocolHandler::finishGetActivityListHandlerFailGetActivityListHandler(Block success, Block fail) {
    if (!activityProtocolRequest_) {
        activityProtocolRequest_ = std::make_shared<QNActivityProtocol>();
        activityProtocolRequest_->setUserInfo(platform::Json{{"Request_Type", kRequestType}});
    }
    // shared_from_this needs this handler to be owned by a shared_ptr already.
    activityProtocolRequest_->setDelegate(shared_from_this());
    activityProtocolRequest_->startRequestWithTimeOutSeconds(kTimeoutSeconds);
    successHandler_ = std::move(success);
    failHandler_ = std::move(fail);
}

void QNActivityProtocolHandler::stopRequestActivityList() {
    if (activityProtocolRequest_) activityProtocolRequest_->stopRequest();
    // The blocks may hold their owner; a stopped request lets go of it.
    successHandler_ = nullptr;
    failHandler_ = nullptr;
}

void QNActivityProtocolHandler::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const platform::Json& info = request->userInfo;
    const bool ours = info.is_object() && info.value("Request_Type", "") == kRequestType;
    std::optional<platform::Json> list = ours ? platform::parseJson(request->responseString) : std::nullopt;
    // Valid JSON that is not an array fails too, as does a reply without the request mark, so the
    // success block can rely on an array.
    if (!list || !list->is_array()) {
        fail();
        return;
    }
    // Take the blocks first: a block may start the next request.
    Block success = std::move(successHandler_);
    // A moved-from std::function has an unspecified state, hence the explicit clearing.
    successHandler_ = nullptr;
    failHandler_ = nullptr;
    if (success) success(list);
}

void QNActivityProtocolHandler::requestFailed(const std::shared_ptr<QNHTTPRequest>&) { fail(); }

void QNActivityProtocolHandler::fail() {
    Block failed = std::move(failHandler_);
    successHandler_ = nullptr;
    failHandler_ = nullptr;
    if (failed) failed(std::nullopt);
}
