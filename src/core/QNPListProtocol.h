#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The package catalogue for the user's province; the reply is read by QNProductList.
class QNPListProtocol : public QNBaseProcotol {
public:
    QNPListProtocol();
};
