/*
 * Answers reachability questions from the platform's shared network state, which is read again on
 * each call.
 */
#include "portal/Reachability.h"

#include "core/QNHTTPUtil.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/text/Url.h"

Reachability::NetworkStatus Reachability::currentReachabilityStatusForHost(const std::string& /*host*/) {
    // The platform reports one route for every host: the device's own.
    platform::WifiState state = platform::NetworkEnvironment::shared().state();
    if (!state.reachable) return NotReachable;
    // Wi-Fi is tested first, so a device with both links up counts as being on Wi-Fi.
    if (state.viaWifi) return ReachableViaWiFi;
    if (state.viaCellular) return ReachableViaWWAN;
    // A route that is neither Wi-Fi nor cellular ends here, although connectedToNetWork reports
    // true for it.
    return NotReachable;
}

Reachability::NetworkStatus Reachability::localWiFiStatus() {
    platform::WifiState state = platform::NetworkEnvironment::shared().state();
    return state.reachable && state.viaWifi ? ReachableViaWiFi : NotReachable;
}

bool Reachability::connectedToNetWork() const { return platform::NetworkEnvironment::shared().state().reachable; }

int Reachability::checkNetworktype() const {
    if (!connectedToNetWork()) return 0;
    // An address that does not parse gives an empty host, which changes nothing because the lookup
    // ignores its argument.
    std::optional<platform::Url> site = platform::Url::parse(QNHTTPUtil::publicSiteIconUrl());
    return currentReachabilityStatusForHost(site ? site->host : std::string()) == ReachableViaWiFi ? 2 : 0;
}
