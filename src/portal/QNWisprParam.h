#pragma once

#include <optional>
#include <string>

// A WISPr message of a China Telecom portal, as far as the portal engines
// read it. Every text field is absent until the message sets it.
struct QNWisprParam {
    // 1 the message holds a Redirect, 2 an AuthenticationReply, 3 a
    // LogoffReply; 0 none of them.
    int replyType = 0;
    std::optional<std::string> loginURL;  // completed to an https address
    std::optional<std::string> logoffURL;
    std::optional<std::string> messageType;
    std::optional<std::string> replyMessage;
    std::optional<std::string> responseCode;  // "50" logged in, "150" logged off
    std::optional<std::string> abortLoginURL;
};
