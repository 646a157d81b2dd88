/*
 * Builds the whole feedback request in its constructor: the address first, then the form's texts
 * beside the user's stored province, city and id and the app version.
 */
#include "core/QNFeedbackProtocol.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"

QNFeedbackProtocol::QNFeedbackProtocol(const std::optional<std::string>& content, const std::optional<std::string>& phoneNo,
                       const std::optional<std::string>& email, const std::optional<std::string>& feedbackType) {
    setBaseUrlWithHostPath(QNHostKind::Info, "msg/feedback");
    // An absent text goes out as an empty value, while feedbackType below is handed on as the
    // optional it is.
    addParamValue("content", content.value_or(""));
    addParamValue("phoneNo", phoneNo.value_or(""));
    addParamValue("email", email.value_or(""));
    addParamValue("province", QNSettingData::getUserProvinceCode());
    addParamValue("city", QNSettingData::getUserCity());
    addParamValue("feedbackType", feedbackType);
    addParamValue("uid", QNSettingData::getUserID());
    addParamValue("appVersion", QNCommon::getAppVersion());
    addParamValue("platform", "ios");
}
