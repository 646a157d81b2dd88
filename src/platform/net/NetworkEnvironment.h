#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// What the device knows of its Wi-Fi: the network name, the access point's
// address, the Wi-Fi IPv4 address and the reachability flags.
struct WifiState {
    std::string ssid;      // empty when not on Wi-Fi
    std::string bssid;     // "aa:bb:cc:dd:ee:ff" as the platform gives it
    std::string ipv4;      // Wi-Fi interface address, empty when none
    bool reachable = false;      // some route to the internet exists
    bool viaWifi = false;        // that route is the Wi-Fi interface
    bool viaCellular = false;    // that route is the cellular interface

    bool operator==(const WifiState&) const = default;
};

// Name of the notification posted on NotificationCenter::defaultCenter()
// whenever the state changes (reachability, network joined or left).
inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

// The device's network environment. Its source is settable: the simulated
// world in tests and in the default run, a file or command in the terminal
// front end.
class NetworkEnvironment {
public:
    using Source = std::function<WifiState()>;

    static NetworkEnvironment& shared();

    WifiState state() const;
    std::string ssid() const { return state().ssid; }
    std::string bssid() const { return state().bssid; }
    std::string wifiIPv4() const { return state().ipv4; }

    // Replaces the state and posts the change notification when it differs.
    void setState(const WifiState& s);
    // Reads the state from a function from now on (called on every read).
    void setSource(Source source);
    // Tells observers that the source's state changed.
    void notifyChanged();

private:
    mutable std::mutex mu_;
    WifiState state_;
    Source source_;
};

}  // namespace platform
