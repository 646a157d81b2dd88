#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// Whether purchase features are shown; the reply text is "0" or "1".
class QNSettingProcol : public QNBaseProcotol {
public:
    QNSettingProcol();
};
