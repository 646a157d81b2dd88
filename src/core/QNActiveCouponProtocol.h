#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Activates a coupon: info holds "couponId".
class QNActiveCouponProtocol : public QNBaseProcotol {
public:
    explicit QNActiveCouponProtocol(const platform::Json& info);
};
