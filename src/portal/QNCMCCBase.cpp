#include "portal/QNCMCCBase.h"

std::optional<std::string> QNCMCCBase::getRequestLoginUrlBy302Status(const QNHTTPResult& result) {
    return result.header("Location");
}

std::string QNCMCCBase::getRequestLoginUrlBy200Status(const QNHTTPResult& result) {
    if (result.header("Content-Type") == "image/x-icon") return "0";
    if (result.responseString && !result.responseString->empty()) return *result.responseString;
    return "-1";
}
