#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The user's coupons (initWithInfo); the payload is JSON text under "response".
class QNUserCouponQueryProtocol : public QNBaseProcotol {
public:
    QNUserCouponQueryProtocol();
};
