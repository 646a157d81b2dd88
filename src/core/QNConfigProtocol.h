#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The client configuration fetched at start-up (initConfig).
class QNConfigProtocol : public QNBaseProcotol {
public:
    QNConfigProtocol();
};
