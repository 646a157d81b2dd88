#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"

// Reports to the maker's server that a China Mobile portal login with a
// lent (or package) account succeeded ("ics/r2start"). The reply's "code"
// is read by the caller.
class QNCMCCR2StartProtocol : public QNBaseProcotol {
public:
    using Text = std::optional<std::string>;

    // initWithSessionID:r1LogoutUrl:ssid:r1rid: (ssid: the joined network's name)
    QNCMCCR2StartProtocol(const Text& sessionID, const Text& r1LogoutUrl, const Text& ssid, const Text& r1rid);
};
