#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The lent session's heartbeat, sent synchronously by background fetch.
class QNHeartbeatProtocol : public QNBaseProcotol {
public:
    explicit QNHeartbeatProtocol(const std::optional<std::string>& sessionId);
};
