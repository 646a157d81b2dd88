#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The activity list, a bare JSON array; the argument is not read.
class QNActivityProtocol : public QNBaseProcotol {
public:
    explicit QNActivityProtocol(const platform::Json& info = nullptr);
};
