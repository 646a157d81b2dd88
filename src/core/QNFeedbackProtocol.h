#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The feedback form; nobody reads the reply.
class QNFeedbackProtocol : public QNBaseProcotol {
public:
    QNFeedbackProtocol(const std::optional<std::string>& content, const std::optional<std::string>& phoneNo,
                       const std::optional<std::string>& email, const std::optional<std::string>& feedbackType);
};
