#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Reports a share the server rewards: info holds "shareEventId".
class QNShareSuccessProtocol : public QNBaseProcotol {
public:
    explicit QNShareSuccessProtocol(const platform::Json& info);
};
