#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Signs the user in; the reply is read by QNLoginBean.
class QNLoginProtocol : public QNBaseProcotol {
public:
    QNLoginProtocol(const std::optional<std::string>& userPhone, const std::optional<std::string>& pass);
};
