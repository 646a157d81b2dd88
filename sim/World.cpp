#include "sim/World.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/config/AppConfig.h"
#include "platform/net/Http.h"
#include "sim/CertAuthority.h"

namespace sim {

namespace {

// The world that feeds platform::NetworkEnvironment; at most one at a time.
std::mutex gInstalledMu;
const World* gInstalled = nullptr;

bool isInstalled(const World* w) {
    std::lock_guard<std::mutex> lock(gInstalledMu);
    return gInstalled == w;
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorelwifi-sim-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

}  // namespace

World::World()
    : context_(std::make_shared<PeerContext>()),
      wifi_(std::make_shared<WifiEnvironment>()),
      maker_(std::make_unique<MakerServer>(context_)),
      makerData_(std::make_shared<MakerCoreData>()),
      r2_(std::make_shared<MakerR2Data>()),
      makerWeb_(std::make_shared<MakerWebData>()),
      screens_(std::make_shared<MakerScreensData>()),
      probe_(std::make_unique<ProbeSite>(context_, wifi_)),
      ipLocation_(std::make_unique<IpLocationService>(context_)),
      chinaNet_(std::make_unique<ChinaNetPortal>(context_, wifi_, r2_)),
      quorel_(std::make_unique<QuorelPortal>(context_, wifi_, makerData_)),
      cmcc_(std::make_unique<CmccPortals>(context_, wifi_)),
      web_(std::make_unique<WebSite>(context_)) {
    installCoreRoutes(*maker_, makerData_);
    installR2Routes(*maker_, r2_);
    installWebRoutes(*maker_, makerData_, makerWeb_);
    installScreensRoutes(*maker_, screens_);
    wifi_->setOnChange([this](const platform::WifiState& state) {
        if (isInstalled(this)) platform::NetworkEnvironment::shared().setState(state);
    });
}

World::~World() {
    stop();
    wifi_->setOnChange(nullptr);
}

bool World::fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    stop();
    return false;
}

bool World::start(std::string* error) {
    if (running_) return true;
    running_ = true;
    // The last stop released its held connections for good; no peer runs now.
    context_->stop = std::make_shared<StopSignal>();

    tempDir_ = makeTempDir();
    if (tempDir_.empty()) return fail(error, "cannot make a temporary directory");

    ca_ = CertAuthority::create();
    if (!ca_) return fail(error, "cannot make the certificate authority");
    const auto& m = addresses_.maker;
    auto issued = ca_->issue({"localhost"}, {m.api, m.backup, m.account, m.pay});
    if (issued.certPem.empty()) return fail(error, "cannot issue the server certificate");
    auto files = ca_->writeFiles(tempDir_, issued);
    if (files.caFile.empty() || files.certFile.empty() || files.keyFile.empty()) {
        return fail(error, "cannot write the certificates into " + tempDir_);
    }
    caFile_ = files.caFile;

    std::string why;
    if (!maker_->start(m, TlsFiles{files.certFile, files.keyFile}, &why)) return fail(error, why);
    if (!probe_->start(addresses_.probeSites)) return fail(error, "cannot bind the probe sites");
    if (!ipLocation_->start(addresses_.ipLocation)) {
        return fail(error, "cannot bind the IP-location service on " + addresses_.ipLocation);
    }
    if (!chinaNet_->start(*ca_, tempDir_, addresses_.chinaNetPortal, addresses_.wisprPortal)) {
        return fail(error, "cannot start the China Telecom portal");
    }
    if (!quorel_->start(addresses_.quorelPortal)) return fail(error, "cannot start the own-brand portal");
    wifi_->addHotspot(chinaNet_->hotspot());
    wifi_->addHotspot(quorel_->hotspot());
    if (!cmcc_->start(addresses_.cmcc)) return fail(error, "cannot start the China Mobile portals");
    if (!web_->start(addresses_.webSite, addresses_.forumSite)) {
        return fail(error, "cannot bind the web site on " + addresses_.webSite + " and " + addresses_.forumSite);
    }
    // The server's replies point at the pictures of this run's web site.
    makerData_->setCouponIconUrl(web_->pictureUrl("coupon_icon"));
    platform::Json share = makerData_->shareConfig();
    if (share.is_object()) {
        if (share.value("shareImg", "").empty()) share["shareImg"] = web_->pictureUrl("share");
        if (share.value("activityImg", "").empty()) share["activityImg"] = web_->pictureUrl("activity");
        makerData_->setShareConfig(share);
    }
    platform::Json activities = makerData_->activities();
    for (platform::Json& a : activities) {
        if (!a.is_object()) continue;
        const std::string name = "activity" + std::to_string(a.value("id", 0));
        for (const auto& [key, picture] : {std::pair{"promoteImgUrl", name}, std::pair{"iconImgUrl", name + "_icon"},
                                           std::pair{"promoteBigImgUrl", name + "_big"}}) {
            if (a.value(key, "").empty()) a[key] = web_->pictureUrl(picture);
        }
        a["targetUrl"] = web_->url() + "/pages/" + name + ".html";
        a["partakeUrl"] = web_->url() + "/pages/" + name + "_partake.html";
    }
    makerData_->setActivities(activities);

    configFile_ = tempDir_ + "/config.json";
    if (!writeConfig(configFile_)) return fail(error, "cannot write " + configFile_);
    return true;
}

void World::stop() {
    bool wasInstalled = false;
    {
        std::lock_guard<std::mutex> lock(gInstalledMu);
        wasInstalled = gInstalled == this;
        if (wasInstalled) gInstalled = nullptr;
    }
    // Observers run inside setState; they must not find our lock held.
    if (wasInstalled) platform::NetworkEnvironment::shared().setState(platform::WifiState{});
    if (!running_) return;
    running_ = false;
    // Let held connections go first: stopping a server waits for its threads.
    context_->stop->raise();
    ipLocation_->stop();
    chinaNet_->stop();
    quorel_->stop();
    cmcc_->stop();
    web_->stop();
    probe_->stop();
    maker_->stop();
    if (!tempDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempDir_, ec);
    }
    tempDir_.clear();
    caFile_.clear();
    configFile_.clear();
}

platform::Json World::configOverlay() const {
    std::vector<std::string> probes = probe_->urls();
    platform::Json overlay = platform::Json{
        {"hosts",
         {{"api", maker_->apiUrl()},
          {"apiTls", maker_->apiTlsUrl()},
          {"account", maker_->accountUrl()},
          {"coupon", maker_->couponUrl()},
          {"info", maker_->infoUrl()},
          {"pay", maker_->payUrl()},
          {"game", maker_->gameUrl()},
          {"backupIPv4", maker_->backupAddress()}}},
        {"services",
         {{"ipLocation", ipLocation_->url()},
          {"probeSites", probes},
          {"originatingServer", probes.empty() ? std::string() : probes.front()}}},
        {"product", {{"sitePage", web_->url() + "/"}, {"forumPage", web_->forumPageUrl()}}},
        {"tls", {{"caFile", caFile_}}},
    };
    // Each portal adds its own entries to "portal".
    platform::Json& portal = overlay["portal"];
    portal.update(chinaNet_->configOverlay(platform::AppConfig::get().strings("portal.chinaNetWhitelist")));
    portal.update(quorel_->configOverlay());
    portal.update(cmcc_->configOverlay());
    return overlay;
}

bool World::writeConfig(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << platform::dumpJson(configOverlay(), 2) << "\n";
    out.close();
    return static_cast<bool>(out);
}

bool World::install(std::string* error) {
    if (!running_) {
        if (error) *error = "the world is not running";
        return false;
    }
    if (auto refused = platform::AppConfig::loadWithOverlay(configOverlay())) {
        if (error) *error = *refused;
        return false;
    }
    // Follow the configured CA file, whatever an earlier caller set.
    platform::Http::setExtraCaFile("");
    {
        std::lock_guard<std::mutex> lock(gInstalledMu);
        gInstalled = this;
    }
    platform::NetworkEnvironment::shared().setState(wifi_->state());
    return true;
}

}  // namespace sim
