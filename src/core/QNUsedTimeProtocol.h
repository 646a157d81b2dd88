#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The user's time records (initWithInfo); the payload is JSON text under "response".
class QNUsedTimeProtocol : public QNBaseProcotol {
public:
    QNUsedTimeProtocol();
};
