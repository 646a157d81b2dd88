/*
 * Holds the device's simulated network surroundings behind one mutex and derives two views from
 * them: state(), which the device's own network flags show, and probeView(), which the probe site
 * sees. Joining, leaving, switching cellular or replacing the current hotspot edits the fields in
 * a short locked scope, then calls changed(), which hands a fresh state() to the registered
 * callback. The mutex is not recursive, so changed() has to run after that scope has closed.
 */
#include "sim/WifiEnvironment.h"

namespace sim {

WifiEnvironment::WifiEnvironment() {
    Hotspot home;
    home.ssid = kHomeSsid;
    home.kind = HotspotKind::OpenInternet;
    home.bssid = "a0:b1:c2:d3:e4:f5";
    home.deviceAddress = "192.168.1.23";
    hotspots_[home.ssid] = home;
}

void WifiEnvironment::addHotspot(Hotspot h) {
    bool isCurrent;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Compared before the move below, which leaves h.ssid unspecified.
        isCurrent = h.ssid == current_;
        hotspots_[h.ssid] = std::move(h);
    }
    if (isCurrent) changed();
}

std::optional<Hotspot> WifiEnvironment::hotspot(const std::string& ssid) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hotspots_.find(ssid);
    if (it == hotspots_.end()) return std::nullopt;
    return it->second;
}

std::vector<Hotspot> WifiEnvironment::hotspots() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Hotspot> out;
    for (const auto& [ssid, h] : hotspots_) out.push_back(h);
    return out;
}

bool WifiEnvironment::joinNetwork(const std::string& ssid) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // An unknown SSID leaves the device where it was and notifies nobody.
        if (!hotspots_.count(ssid)) return false;
        current_ = ssid;
    }
    changed();
    return true;
}

void WifiEnvironment::leaveNetwork() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        current_.clear();
    }
    changed();
}

void WifiEnvironment::setCellular(bool on) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        cellular_ = on;
    }
    changed();
}

// There is no changed() here: state() carries nothing about the portal, so the callback would see
// the same values. probeView() picks up the new flag at its next call.
bool WifiEnvironment::letThrough(const std::string& ssid, bool open) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hotspots_.find(ssid);
    if (it == hotspots_.end()) return false;
    it->second.letThrough = open;
    return true;
}

bool WifiEnvironment::isLetThrough(const std::string& ssid) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hotspots_.find(ssid);
    return it != hotspots_.end() && it->second.letThrough;
}

std::optional<Hotspot> WifiEnvironment::currentHotspot() const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hotspots_.find(current_);
    // An empty name means no network, even if the map held a hotspot with an empty SSID.
    if (current_.empty() || it == hotspots_.end()) return std::nullopt;
    return it->second;
}

bool WifiEnvironment::cellular() const {
    std::lock_guard<std::mutex> lock(mu_);
    return cellular_;
}

// Wi-Fi wins over cellular: with a hotspot joined and cellular_ on, viaWifi is set and viaCellular
// is not.
platform::WifiState WifiEnvironment::state() const {
    std::optional<Hotspot> h;
    bool cell;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = hotspots_.find(current_);
        if (!current_.empty() && it != hotspots_.end()) h = it->second;
        cell = cellular_;
    }
    platform::WifiState s;
    if (h) {
        s.ssid = h->ssid;
        s.bssid = h->bssid;
        s.ipv4 = h->deviceAddress;
        // A captive portal does not show in the reachability flags: the
        // Wi-Fi link itself is up.
        s.reachable = true;
        s.viaWifi = true;
    } else if (cell) {
        s.reachable = true;
        s.viaCellular = true;
    }
    return s;
}

ProbeView WifiEnvironment::probeView(std::string* portalLoginUrl) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hotspots_.find(current_);
    // Cellular counts only while no hotspot is joined; a portal that holds the device gives
    // HeldByPortal even with cellular_ on.
    if (current_.empty() || it == hotspots_.end()) return cellular_ ? ProbeView::Online : ProbeView::Offline;
    const Hotspot& h = it->second;
    if (h.hasPortal() && !h.letThrough) {
        if (portalLoginUrl) *portalLoginUrl = h.portalLoginUrl;
        return ProbeView::HeldByPortal;
    }
    return ProbeView::Online;
}

void WifiEnvironment::setOnChange(std::function<void(const platform::WifiState&)> fn) {
    std::lock_guard<std::mutex> lock(mu_);
    onChange_ = std::move(fn);
}

void WifiEnvironment::changed() {
    std::function<void(const platform::WifiState&)> fn;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Calling a copy outside the lock lets the callback use this object again without
        // deadlock.
        fn = onChange_;
    }
    if (fn) fn(state());
}

}  // namespace sim
