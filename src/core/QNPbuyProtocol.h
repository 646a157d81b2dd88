#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Buys a package with beans.
class QNPbuyProtocol : public QNBaseProcotol {
public:
    explicit QNPbuyProtocol(const std::optional<std::string>& pid);
};
