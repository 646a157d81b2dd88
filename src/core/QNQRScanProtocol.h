#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Creates and binds the coupon or package of a scanned code.
class QNQRScanProtocol : public QNBaseProcotol {
public:
    explicit QNQRScanProtocol(const std::optional<std::string>& info);
};
