#pragma once

#include <optional>
#include <string>
#include <vector>

struct ifaddrs;

// Network kind of the current Wi-Fi network, and the device's interface
// addresses. Stateless: every call reads the current network anew.
class QNWifiUtil {
public:
    // QN_NET_KIND_*: 0 other or no Wi-Fi, else the carrier whose SSID it is.
    static int getNetSSIDType();
    // The carrier's name (core/Carrier.h), "UNKNOW" off the carriers'
    // hotspots: the kind's name, never the SSID.
    static std::string getNetSSIDName();

    // The kind of a given SSID, by the same rules as getNetSSIDType.
    static int netSSIDTypeOf(const std::string& ssid);
    static std::string netSSIDNameOf(int kind);

    // IPv4 address of the Wi-Fi interface, nothing when it has none.
    static std::optional<std::string> localWiFiIPAddress();
    // IPv4 address of the cellular interface, nothing when it has none.
    static std::optional<std::string> localCellularIPAddress();
    // The address requests send as the device's outside address.
    static std::optional<std::string> remoteIPAddress();

    // The first IPv4 address in an interface list that belongs to one of the
    // named interfaces (names in order of preference), skipping loopback and
    // entries without an IPv4 address.
    static std::optional<std::string> ipv4OfInterfaces(const struct ifaddrs* list,
                                                       const std::vector<std::string>& names);
};
