/*
 * Brings the three portals up and down as one unit over a shared WifiEnvironment and reports their
 * addresses for the client's configuration; configOverlay() belongs after start(), which is where
 * the addresses are handed over.
 */
#include "sim/CmccPortals.h"

namespace sim {

CmccPortals::CmccPortals(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi)
    : wifi_(wifi), generic_(context, wifi), zhejiang_(context, wifi), jiangxi_(context, wifi) {}

bool CmccPortals::start(const Addresses& addresses) {
    if (!generic_.start(addresses.generic) || !zhejiang_.start(addresses.zhejiang) ||
        !jiangxi_.start(addresses.jiangxi)) {
        stop();
        return false;
    }
    // Registered only once all three portals listen, so a failed start adds no hotspot.
    wifi_->addHotspot({"CMCC", HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4", generic_.loginUrl(), false});
    wifi_->addHotspot(
        {"CMCC-WEB", HotspotKind::ChinaMobile, "00:11:22:33:44:56", "10.2.3.4", generic_.loginUrl(), false});
    return true;
}

void CmccPortals::stop() {
    generic_.stop();
    zhejiang_.stop();
    jiangxi_.stop();
}

platform::Json CmccPortals::configOverlay() const {
    return platform::Json{
        {"cmccWhitelist", platform::Json::array({generic_.address(), zhejiang_.address(), jiangxi_.address()})},
        {"cmccZjHosts", platform::Json::array({zhejiang_.address()})},
        {"cmccJxHosts", platform::Json::array({jiangxi_.address()})},
    };
}

}  // namespace sim
