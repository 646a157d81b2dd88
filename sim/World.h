#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/NetworkEnvironment.h"
#include "platform/text/Json.h"
#include "sim/ChinaNetPortal.h"
#include "sim/CmccPortals.h"
#include "sim/HttpPeer.h"
#include "sim/IpLocationService.h"
#include "sim/MakerRoutesCore.h"
#include "sim/MakerRoutesR2.h"
#include "sim/MakerRoutesScreens.h"
#include "sim/MakerRoutesWeb.h"
#include "sim/MakerServer.h"
#include "sim/ProbeSite.h"
#include "sim/QuorelPortal.h"
#include "sim/WebSite.h"
#include "sim/WifiEnvironment.h"

namespace platform {
class BurstWriter;
}

namespace sim {

class CertAuthority;
class WorldControl;

// Loopback addresses of the world's peers. Several worlds share them; each
// takes its own free ports.
struct WorldAddresses {
    MakerServer::Addresses maker;
    std::vector<std::string> probeSites = {"127.0.0.30", "127.0.0.31"};
    std::string ipLocation = "127.0.0.40";
    std::string chinaNetPortal = "127.0.0.70";
    std::string wisprPortal = "127.0.0.71";
    std::string quorelPortal = "127.0.0.80";
    std::string webSite = "127.0.0.90";
    std::string forumSite = "127.0.0.91";
    CmccPortals::Addresses cmcc;  // 127.0.0.50 to .52
};

// The simulated world: the maker's server, the probe sites, the IP-location
// service and the Wi-Fi surroundings of the device, on loopback, with a CA
// of its own for the TLS hosts. It writes the configuration that reaches it.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Makes the CA and the certificates, starts every peer on a free port
    // and writes the configuration into a temporary directory of its own.
    // False (with the reason in error) when any of it fails; nothing is
    // left running then.
    bool start(std::string* error = nullptr);
    // Stops every peer and removes the temporary directory. Safe more than once.
    void stop();
    bool running() const { return running_; }

    // The AppConfig overlay that reaches this world.
    platform::Json configOverlay() const;
    bool writeConfig(const std::string& path) const;
    std::string configFile() const { return configFile_; }
    std::string caFile() const { return caFile_; }
    std::string tempDir() const { return tempDir_; }

    // Loads AppConfig with configOverlay() and makes this world the source
    // of platform::NetworkEnvironment::shared(). False with the reason in
    // error when the configuration is refused.
    bool install(std::string* error = nullptr);

    // Keeps what the server learnt (installations, users with their
    // passwords, beans, coupons and packages, lent sessions, texted codes)
    // in the file at path: read now, replacing what the world holds, and
    // written again (whole, atomically) soon after every request the
    // maker's server answers, and at stop. A file that cannot be read is
    // set aside as path + ".corrupt" (path + ".corrupt.1", ".2" and so on
    // when that name is taken) and the world starts anew; the message
    // returned then says so. Nothing when the file was read or did not exist.
    std::optional<std::string> keepStateIn(const std::string& path);
    // Writes the kept state now (when a file is kept).
    void saveState();
    // Writes the kept state at once, before start, and answers why the
    // file cannot be written; nothing when it was, or when no file is kept.
    // A world that cannot keep its state should not run: what it learns
    // would be lost without a word.
    std::optional<std::string> writeStateNow();
    // The account a newcomer signs in with, unless the server knows it
    // already: 13800138000, password 123456, 100 beans.
    void addDemoAccount();
    // Every carrier portal ends its sessions, as its time-out would: the
    // device is held again, and a logout of such a session is told it was
    // taken offline already.
    void timeOutPortals();

    // Starts the control address through which a front end in another
    // process acts on the world (WorldControl); configOverlay() names it as
    // "network.worldControl" from then on. Call after start.
    bool offerControl(std::string* error = nullptr);

    MakerServer& maker() { return *maker_; }
    // What the maker's routes keep: installations, users, configuration,
    // and the lent-account grants with their start and stop reports.
    MakerCoreData& makerData() { return *makerData_; }
    MakerR2Data& r2() { return *r2_; }
    // The messages, bean products and activity-page visits of the maker's
    // web routes.
    MakerWebData& makerWeb() { return *makerWeb_; }
    // Feedback reports, the version offer and the game list.
    MakerScreensData& screens() { return *screens_; }
    ProbeSite& probe() { return *probe_; }
    IpLocationService& ipLocation() { return *ipLocation_; }
    // The China Telecom portal (hotspot "ChinaNet") and the own-brand portal
    // (hotspot "QuorelWiFi").
    ChinaNetPortal& chinaNet() { return *chinaNet_; }
    QuorelPortal& quorel() { return *quorel_; }
    // The China Mobile portals: generic (hotspots "CMCC" and "CMCC-WEB"),
    // Zhejiang and Jiangxi.
    CmccPortals& cmcc() { return *cmcc_; }
    // The maker's web site with the pictures and pages its replies point at,
    // and the outside forum site.
    WebSite& web() { return *web_; }
    RequestLog& requests() { return *context_->log; }
    const WifiEnvironment& wifi() const { return *wifi_; }

    // The device's Wi-Fi surroundings; changes reach NetworkEnvironment once
    // installed, unless the device's Wi-Fi is told apart (a test of the
    // application's own Wi-Fi sets the device's state itself).
    void addHotspot(Hotspot h) { wifi_->addHotspot(std::move(h)); }
    void setWifiReachesDevice(bool on) { wifiReachesDevice_ = on; }
    bool joinNetwork(const std::string& ssid) { return wifi_->joinNetwork(ssid); }
    void leaveNetwork() { wifi_->leaveNetwork(); }
    void setCellular(bool on) { wifi_->setCellular(on); }
    bool letThrough(const std::string& ssid, bool open) { return wifi_->letThrough(ssid, open); }
    bool isLetThrough(const std::string& ssid) const { return wifi_->isLetThrough(ssid); }

private:
    bool fail(std::string* error, const std::string& what);
    void stateChanged();
    void writeState();
    // The kept state as the file holds it.
    std::string stateBytes() const;

    WorldAddresses addresses_;
    std::shared_ptr<PeerContext> context_;
    std::shared_ptr<WifiEnvironment> wifi_;
    std::shared_ptr<CertAuthority> ca_;
    std::unique_ptr<MakerServer> maker_;
    std::shared_ptr<MakerCoreData> makerData_;
    std::shared_ptr<MakerR2Data> r2_;
    std::shared_ptr<MakerWebData> makerWeb_;
    std::shared_ptr<MakerScreensData> screens_;
    std::unique_ptr<ProbeSite> probe_;
    std::unique_ptr<IpLocationService> ipLocation_;
    std::unique_ptr<ChinaNetPortal> chinaNet_;
    std::unique_ptr<QuorelPortal> quorel_;
    std::unique_ptr<CmccPortals> cmcc_;
    std::unique_ptr<WebSite> web_;
    std::string tempDir_;
    std::string caFile_;
    std::string configFile_;
    bool running_ = false;
    std::unique_ptr<WorldControl> control_;

    std::mutex stateMu_;  // guards the writer's presence
    std::string stateFile_;
    std::unique_ptr<platform::BurstWriter> stateWriter_;
    std::string lastWritten_;  // the writer's thread alone
    bool warnedWrite_ = false;  // the writer's thread alone
    std::atomic<bool> wifiReachesDevice_{true};
};

}  // namespace sim
