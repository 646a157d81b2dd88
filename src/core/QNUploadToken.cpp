/*
 * Stores the push token and uploads it. UploadTokenWithToken saves the token with its delivered
 * flag cleared, UploadToken starts a request that reads the token back from the settings, and an
 * accepting reply sets the flag, which lets later calls with the same token return early.
 */
#include "core/QNUploadToken.h"

#include "core/QNDetachedWork.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"

QNUploadToken::QNUploadToken() {
    setBaseUrlWithHostPath(QNHostKind::Api, "ics/pushToken");
    addParamValue("pushToken", QNSettingData::getPushToken());
}

void QNUploadToken::UploadTokenWithToken(const std::optional<std::string>& token) {
    if (token == QNSettingData::getPushToken() && QNSettingData::getPushTokenFlag()) return;
    QNSettingData::savePushToken(token);
    // Cleared before sending, so that after a failed upload the next call with this token tries
    // again.
    QNSettingData::savePushTokenFlag(false);
    UploadToken();
}

void QNUploadToken::UploadToken() {
    std::optional<std::string> token = QNSettingData::getPushToken();
    if (QNSettingData::getCID().empty() || !token || token->empty()) return;
    auto request = std::make_shared<QNUploadToken>();
    request->setDelegate(request);
    QNDetachedWork::keep(request);
    request->startRequest(true);
}

void QNUploadToken::requestFailed(const std::shared_ptr<QNHTTPRequest>&) { QNDetachedWork::release(this); }

void QNUploadToken::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    QNDetachedWork::release(this);
    if (request->responseStatusCode != 200) return;
    std::optional<platform::Json> body = platform::parseJson(request->responseString);
    // A code that is null or an object reads as 0 and counts as refused; a body that is no JSON
    // object passes on status 200 alone.
    if (body && body->is_object() && body->contains("code") &&
        core::reply::integerOf(*body, "code").value_or(0) != 100) {
        return;
    }
    QNSettingData::savePushTokenFlag(true);
}
