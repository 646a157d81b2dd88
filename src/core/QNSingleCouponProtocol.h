#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Binds a coupon code to the user.
class QNSingleCouponProtocol : public QNBaseProcotol {
public:
    explicit QNSingleCouponProtocol(const std::optional<std::string>& info);
};
