/*
 * Sorts the current Wi-Fi network by its SSID and finds the device's IPv4 addresses. The Wi-Fi
 * address comes from the network environment or, when that has none, from the configured
 * interfaces; the cellular address comes from the configured interfaces alone.
 * addressOfConfiguredInterfaces takes the system's list, lets ipv4OfInterfaces search it and frees
 * it.
 */
#include "core/QNWifiUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "core/Carrier.h"
#include "core/QNCommon.h"
#include "platform/config/AppConfig.h"
#include "platform/net/NetworkEnvironment.h"

namespace {

std::optional<std::string> addressOfConfiguredInterfaces(const char* configPath) {
    std::vector<std::string> names = platform::AppConfig::get().strings(configPath);
    if (names.empty()) return std::nullopt;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> address = QNWifiUtil::ipv4OfInterfaces(list, names);
    // The address is already a string of its own, so the list can go before it is returned.
    freeifaddrs(list);
    return address;
}

}  // namespace

int QNWifiUtil::netSSIDTypeOf(const std::string& ssid) { return core::carrierKindOfSsid(ssid); }

std::string QNWifiUtil::netSSIDNameOf(int kind) {
    const core::Carrier* carrier = core::carrierFor(kind);
    return carrier ? carrier->name : "UNKNOW";
}

int QNWifiUtil::getNetSSIDType() { return netSSIDTypeOf(QNCommon::getSSID()); }

std::string QNWifiUtil::getNetSSIDName() { return netSSIDNameOf(getNetSSIDType()); }

std::optional<std::string> QNWifiUtil::ipv4OfInterfaces(const struct ifaddrs* list,
                                                        const std::vector<std::string>& names) {
    // The names form the outer loop so that their order decides: for names "a", "b" and a list
    // with "b" first, the address of "a" still wins.
    for (const std::string& name : names) {
        for (const struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            // An interface can be listed without an address, so the pointer is tested before the
            // family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            if (entry->ifa_flags & IFF_LOOPBACK) continue;
            if (entry->ifa_name == nullptr || name != entry->ifa_name) continue;
            const auto* in = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
            return std::string(text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> QNWifiUtil::localWiFiIPAddress() {
    // The network environment knows the Wi-Fi address when its source is the
    // simulated world or a configured front end; a real machine falls back to
    // its own interfaces.
    std::string fromEnvironment = platform::NetworkEnvironment::shared().wifiIPv4();
    if (!fromEnvironment.empty()) return fromEnvironment;
    return addressOfConfiguredInterfaces("network.wifiInterfaces");
}

std::optional<std::string> QNWifiUtil::localCellularIPAddress() {
    return addressOfConfiguredInterfaces("network.cellularInterfaces");
}

// This is the address the device itself holds on the cellular interface; no outside service is
// asked.
std::optional<std::string> QNWifiUtil::remoteIPAddress() { return localCellularIPAddress(); }
