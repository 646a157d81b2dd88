#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"

// Reports to the maker's server that a China Telecom portal login with a
// lent account succeeded ("ics/r2start"). The reply's "code" is read by the
// caller.
class QNChinaNetR2StartProtocol : public QNBaseProcotol {
public:
    using Text = std::optional<std::string>;

    // initWithSessionID:ssid: (ssid: the joined network's name)
    QNChinaNetR2StartProtocol(const Text& sessionID, const Text& ssid);
};
