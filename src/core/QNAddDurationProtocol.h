#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Asks for more time on the running lent session.
class QNAddDurationProtocol : public QNBaseProcotol {
public:
    explicit QNAddDurationProtocol(const std::optional<std::string>& sessionId);
};
