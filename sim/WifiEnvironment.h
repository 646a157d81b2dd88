#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/NetworkEnvironment.h"

namespace sim {

enum class HotspotKind {
    OpenInternet,  // home Wi-Fi: no portal, always online
    ChinaMobile,
    ChinaTelecom,
    OwnBrand,
};

struct Hotspot {
    std::string ssid;
    HotspotKind kind = HotspotKind::OpenInternet;
    std::string bssid;           // "aa:bb:cc:dd:ee:ff"
    std::string deviceAddress;   // the Wi-Fi IPv4 address the hotspot gives the device
    std::string portalLoginUrl;  // where the portal sends a held device; empty: no portal
    bool letThrough = false;     // the portal lets the device reach the internet

    bool hasPortal() const { return kind != HotspotKind::OpenInternet && !portalLoginUrl.empty(); }
};

// What the probe site sees of the device.
enum class ProbeView {
    Offline,       // no network at all
    Online,        // reaches the internet
    HeldByPortal,  // on a hotspot whose portal has not let it through
};

// The device's simulated surroundings: known hotspots, the one it is on,
// and whether it has a cellular connection. Read from server threads, so
// every access takes the lock.
class WifiEnvironment {
public:
    static constexpr const char* kHomeSsid = "HomeWiFi";

    WifiEnvironment();

    // Adds or replaces the hotspot of that SSID.
    void addHotspot(Hotspot h);
    std::optional<Hotspot> hotspot(const std::string& ssid) const;
    std::vector<Hotspot> hotspots() const;

    // False when no hotspot of that SSID is known.
    bool joinNetwork(const std::string& ssid);
    void leaveNetwork();
    void setCellular(bool on);
    // False when no hotspot of that SSID is known.
    bool letThrough(const std::string& ssid, bool open);
    bool isLetThrough(const std::string& ssid) const;

    std::optional<Hotspot> currentHotspot() const;
    bool cellular() const;
    platform::WifiState state() const;
    // The probe site's verdict, with the held device's portal address.
    ProbeView probeView(std::string* portalLoginUrl = nullptr) const;

    // Called after every change of the device's network state, outside the lock.
    void setOnChange(std::function<void(const platform::WifiState&)> fn);

private:
    void changed();

    mutable std::mutex mu_;
    std::map<std::string, Hotspot> hotspots_;
    std::string current_;
    bool cellular_ = false;
    std::function<void(const platform::WifiState&)> onChange_;
};

}  // namespace sim
