#pragma once

#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"

// Readers of a probe reply: a redirect's target, or the icon test of a
// direct reply.
class QNCMCCBase {
public:
    // The reply's "Location" exactly as sent; nothing without one.
    static std::optional<std::string> getRequestLoginUrlBy302Status(const QNHTTPResult& result);
    // "0" when the reply is the icon (Content-Type exactly "image/x-icon"),
    // else the page text when there is one, else "-1".
    static std::string getRequestLoginUrlBy200Status(const QNHTTPResult& result);
};
