#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"

// Reports to the maker's server that a China Telecom session with a lent
// account ended ("ics/r2stop"); any reply counts as a confirmed stop.
class QNChinaNetR2StopProtocol : public QNBaseProcotol {
public:
    // initWithSessionID:isUserStop: (isUserStop: the user ended the session)
    QNChinaNetR2StopProtocol(const std::optional<std::string>& sessionID, bool isUserStop);
};
