#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Takes a coupon of a kind: info holds "couponDefId".
class QNGetCouponProtocol : public QNBaseProcotol {
public:
    explicit QNGetCouponProtocol(const platform::Json& info);
};
