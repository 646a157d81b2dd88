#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The feedback form; nobody reads the reply.
class QNFeedbackProtocol : public QNBaseProcotol {
public:
    // The most characters of content one request carries. It goes as a GET,
    // and the server refuses a request line over 8 KiB (HTTP 414). Escaped,
    // a character takes up to 12 bytes (4 bytes of UTF-8, each "%XX"); the
    // other parameters and the signature take about 500 bytes, more with a
    // long e-mail address: 500 characters of any script fit with room to
    // spare (about 850 Chinese characters would).
    static constexpr size_t kMaxContentLength = 500;

    QNFeedbackProtocol(const std::optional<std::string>& content, const std::optional<std::string>& phoneNo,
                       const std::optional<std::string>& email, const std::optional<std::string>& feedbackType);
};
