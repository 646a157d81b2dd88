#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The share configuration; the argument is not read.
class QNSocialShareProtocol : public QNBaseProcotol {
public:
    explicit QNSocialShareProtocol(const platform::Json& info = nullptr);
};
