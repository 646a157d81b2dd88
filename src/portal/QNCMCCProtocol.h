#pragma once

#include <string>

// The China Mobile portal engine. Its probe is the model of every probe:
// whether the internet is reachable ("0"), a portal intercepts the traffic
// (its login address, or the page it answered with) or nothing answers ("1").
class QNCMCCProtocol {
public:
    // The HTTP fetch of the public site's icon, then the raw-socket fetch when
    // that gave nothing usable. Blocks the calling thread for the whole probe.
    static std::string isNetworkAuthentication();
    // The HTTP fetch alone: "0", the redirect target, the page text, or "-1".
    static std::string initNetworkRequestBD();
    // The raw-socket fetch alone: "0", the redirect target, the page text, or "-1".
    static std::string initNetworkRequestBDBySocket();
};
