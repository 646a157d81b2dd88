#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Looks one coupon up: info holds "couponId".
class QNQueryCouponProtocol : public QNBaseProcotol {
public:
    explicit QNQueryCouponProtocol(const platform::Json& info);
};
