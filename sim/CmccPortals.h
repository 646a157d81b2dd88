#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/CmccJxPortal.h"
#include "sim/CmccPortal.h"
#include "sim/CmccZjPortal.h"
#include "sim/WifiEnvironment.h"

namespace sim {

// The world's three China Mobile portals, each on its own loopback address,
// and what the configuration must say of them.
class CmccPortals {
public:
    struct Addresses {
        std::string generic = "127.0.0.50";
        std::string zhejiang = "127.0.0.51";
        std::string jiangxi = "127.0.0.52";
    };

    CmccPortals(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi);

    // Starts the three portals and registers the hotspots "CMCC" and
    // "CMCC-WEB", both held by the generic portal. False when an address
    // cannot be bound.
    bool start(const Addresses& addresses);
    void stop();

    // "cmccWhitelist", "cmccZjHosts" and "cmccJxHosts" of the "portal"
    // configuration: the three portals' addresses.
    platform::Json configOverlay() const;

    CmccPortal& generic() { return generic_; }
    CmccZjPortal& zhejiang() { return zhejiang_; }
    CmccJxPortal& jiangxi() { return jiangxi_; }

private:
    std::shared_ptr<WifiEnvironment> wifi_;
    CmccPortal generic_;
    CmccZjPortal zhejiang_;
    CmccJxPortal jiangxi_;
};

}  // namespace sim
