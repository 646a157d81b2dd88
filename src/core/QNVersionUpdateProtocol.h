#pragma once

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Whether a newer version of the application exists: "msg/iosUpdate" on
// the API host over TLS. The argument is not sent.
class QNVersionUpdateProtocol : public QNBaseProcotol {
public:
    explicit QNVersionUpdateProtocol(const platform::Json& info = nullptr);
};
