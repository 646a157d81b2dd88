#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Reports that a purchased package's session started; nobody reads the reply.
class QNPstartProtocol : public QNBaseProcotol {
public:
    QNPstartProtocol(const std::optional<std::string>& ssid, const std::optional<std::string>& tradeId);
};
