#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/text/Json.h"

// Parameter values that several requests to the maker's server build alike.
namespace core::request {

// The text, or nothing when it is empty (the parameter is then left out).
inline std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// A member of a caller's dictionary as text: a text as it is, a number as
// its decimal text; nothing for anything else, so that the parameter is
// left out rather than sent with a placeholder.
inline std::optional<std::string> objectText(const platform::Json& info, const char* key) {
    if (!info.is_object()) return std::nullopt;
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return platform::dumpJson(*it);
    return std::nullopt;
}

// What the coupon host is told about the client with a scanned or typed code.
inline void addCouponClientParams(QNBaseProcotol& request) {
    request.addParamValue("cid", QNSettingData::getCID());
    request.addParamValue("uid", QNSettingData::getUserID());
    request.addParamValue("city", QNSettingData::getUserCity());
    request.addParamValue("province", QNSettingData::getUserProvinceCode());
    request.addParamValue("platform", "ios");
    request.addParamValue("appBuild", QNCommon::getAppBuild());
    request.addParamValue("location", QNSettingData::getUserLoactionByAcName());
}

}  // namespace core::request
