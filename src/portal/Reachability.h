#pragma once

#include <string>

// The device's reachability as the platform reports it, with the two
// questions the connection screen asks of it.
class Reachability {
public:
    enum NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    // How the given host would be reached now.
    static NetworkStatus currentReachabilityStatusForHost(const std::string& host);
    // The local Wi-Fi link alone: ReachableViaWiFi while the device is on a
    // Wi-Fi network, whatever lies behind it.
    static NetworkStatus localWiFiStatus();

    // Whether any route to the internet exists that needs no connection to be
    // set up first.
    bool connectedToNetWork() const;
    // 2 when the public web site is reachable through Wi-Fi, 0 otherwise.
    int checkNetworktype() const;
};
