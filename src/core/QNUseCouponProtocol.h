#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Spends a coupon on a session: info holds "couponId" and "sessionId".
class QNUseCouponProtocol : public QNBaseProcotol {
public:
    explicit QNUseCouponProtocol(const platform::Json& info);
};
