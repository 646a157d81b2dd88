#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The user's purchased packages (callers give the feature "[]").
class QNPfsyncProtocol : public QNBaseProcotol {
public:
    explicit QNPfsyncProtocol(const std::optional<std::string>& feature);
};
