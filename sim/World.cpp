/*
 * Runs the simulated services as one unit and keeps what the maker's server learnt in a file. The
 * constructor wires the peers to shared data, start() brings them up and writes a configuration
 * with their addresses, install() points this process's platform layer at them, and stop() undoes
 * all of it. install() and offerControl() refuse to work before start(). State travels separately:
 * keepStateIn() reads the file and makes the writer, stateChanged() asks that writer for a write,
 * and writeState() does it. Until keepStateIn() has named a file, changes stay in memory.
 */
#include "sim/World.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/config/AppConfig.h"
#include "platform/loop/BurstWriter.h"
#include "platform/net/Http.h"
#include "platform/store/FileUtil.h"
#include "sim/CertAuthority.h"
#include "sim/WorldControl.h"

namespace sim {

namespace {

// The world that feeds platform::NetworkEnvironment; at most one at a time.
std::mutex gInstalledMu;
// Guarded by gInstalledMu and used for comparing addresses, never for reaching into the world.
// Installing a second world replaces the first, whose Wi-Fi changes then stop reaching the
// platform.
const World* gInstalled = nullptr;

bool isInstalled(const World* w) {
    std::lock_guard<std::mutex> lock(gInstalledMu);
    return gInstalled == w;
}

// An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the final name over the X
// characters, so it needs a writable, null-terminated buffer. An empty result means failure, which
// start() checks.
std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorelwifi-sim-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

// The layout of the world file; a file of another layout is set aside.
constexpr int kStateVersion = 1;

// Why a world file's version is not this world's; nothing when it is.
std::optional<std::string> versionFaultOf(const platform::Json& state) {
    platform::JsonFields fields(state);
    const int64_t version = fields.integer("version");
    // Checked before the comparison, so that a version that could not be read is reported as that
    // and not as another version.
    if (fields.fault()) return "its " + *fields.fault();
    if (version != kStateVersion) return std::string("written by another version");
    return std::nullopt;
}

// A burst of requests (a launch sends a dozen) is written once.
constexpr std::chrono::milliseconds kStateGather{100};

}  // namespace

// Peers that must agree hold the same shared objects: the China Telecom portal, for one, gets the
// very r2_ and makerData_ that the maker's routes serve from. Members are initialised in the order
// the class declares them, so context_, wifi_ and the data objects must stay declared ahead of the
// peers that take them.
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
      chinaNet_(std::make_unique<ChinaNetPortal>(context_, wifi_, r2_, makerData_)),
      quorel_(std::make_unique<QuorelPortal>(context_, wifi_, makerData_)),
      cmcc_(std::make_unique<CmccPortals>(context_, wifi_)),
      web_(std::make_unique<WebSite>(context_)) {
    installCoreRoutes(*maker_, makerData_);
    installR2Routes(*maker_, r2_);
    installWebRoutes(*maker_, makerData_, makerWeb_);
    installScreensRoutes(*maker_, screens_);
    maker_->setAfterRoute([this] { stateChanged(); });
    // The callback holds a bare pointer to this world, so the destructor has to clear it. Changes
    // in a world that is not installed, or whose Wi-Fi is told apart, stay inside that world.
    wifi_->setOnChange([this](const platform::WifiState& state) {
        if (isInstalled(this) && wifiReachesDevice_) platform::NetworkEnvironment::shared().setState(state);
    });
}

World::~World() {
    // Goes first because the last save in stop() still needs the writer, which is released at the
    // end.
    stop();
    wifi_->setOnChange(nullptr);
    std::lock_guard<std::mutex> lock(stateMu_);
    stateWriter_.reset();
}

// Ends a failed start(): stop() takes down whatever had come up by then, and the false result lets
// the caller return this call directly.
bool World::fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    stop();
    return false;
}

bool World::start(std::string* error) {
    if (running_) return true;
    // Set before anything is started, because stop() returns early when it is false and fail()
    // relies on stop() to clean up a start that got halfway.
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
        // Only an empty address is filled in, so a picture set before start() stays.
        if (share.value("shareImg", "").empty()) share["shareImg"] = web_->pictureUrl("share");
        if (share.value("activityImg", "").empty()) share["activityImg"] = web_->pictureUrl("activity");
        makerData_->setShareConfig(share);
    }
    platform::Json activities = makerData_->activities();
    for (platform::Json& a : activities) {
        if (!a.is_object()) continue;
        // An activity with id 7 gets the pictures activity7, activity7_icon and activity7_big; one
        // without an id is named activity0.
        const std::string name = "activity" + std::to_string(a.value("id", 0));
        for (const auto& [key, picture] : {std::pair{"promoteImgUrl", name}, std::pair{"iconImgUrl", name + "_icon"},
                                           std::pair{"promoteBigImgUrl", name + "_big"}}) {
            if (a.value(key, "").empty()) a[key] = web_->pictureUrl(picture);
        }
        // Unlike the pictures, the two page addresses are replaced whatever they held, since they
        // carry the port of this run's web site.
        a["targetUrl"] = web_->url() + "/pages/" + name + ".html";
        a["partakeUrl"] = web_->url() + "/pages/" + name + "_partake.html";
    }
    makerData_->setActivities(activities);

    // Written last because it names addresses whose ports are known only once the peers are up.
    configFile_ = tempDir_ + "/config.json";
    if (!writeConfig(configFile_)) return fail(error, "cannot write " + configFile_);
    return true;
}

// The world is uninstalled before its peers go down, and the platform is left with a default,
// unconnected state. Later calls find running_ false and return early, which makes repeated calls
// and the one from the destructor harmless.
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
    // The control address closes before the portals, because its time-out callback works on them.
    if (control_) control_->stop();
    control_.reset();
    ipLocation_->stop();
    chinaNet_->stop();
    quorel_->stop();
    cmcc_->stop();
    web_->stop();
    probe_->stop();
    maker_->stop();
    // What changed outside the routes (a test's or the program's own
    // changes) is kept too.
    saveState();
    if (!tempDir_.empty()) {
        // The error_code form keeps a failed removal from throwing, which matters because the
        // destructor also comes through here.
        std::error_code ec;
        std::filesystem::remove_all(tempDir_, ec);
    }
    tempDir_.clear();
    caFile_.clear();
    configFile_.clear();
}

// Put together afresh on each call from the peers' current addresses, so it describes a reachable
// world only after start().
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
    // This whitelist is read from AppConfig as loaded at this moment. install() builds the overlay
    // before loading it, so there the list comes from the configuration that was in force until
    // then.
    portal.update(chinaNet_->configOverlay(platform::AppConfig::get().strings("portal.chinaNetWhitelist")));
    portal.update(quorel_->configOverlay());
    portal.update(cmcc_->configOverlay());
    if (control_) overlay["network"]["worldControl"] = control_->url();
    return overlay;
}

bool World::writeConfig(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << platform::dumpJson(configOverlay(), 2) << "\n";
    // Closing flushes the buffer, so a write that fails only at that point, as on a full disk,
    // still makes the result false.
    out.close();
    return static_cast<bool>(out);
}

bool World::install(std::string* error) {
    if (!running_) {
        if (error) *error = "the world is not running";
        return false;
    }
    // Loaded before the world is made the installed one, so a refused configuration leaves the
    // previously installed world in place.
    if (auto refused = platform::AppConfig::loadWithOverlay(configOverlay())) {
        if (error) *error = *refused;
        return false;
    }
    // Follow the configured CA file, whatever an earlier caller set.
    platform::Http::setExtraCaFile("");
    {
        std::lock_guard<std::mutex> lock(gInstalledMu);
        // Set before the state is pushed below: a Wi-Fi change arriving in between already passes
        // the isInstalled() check and is not lost.
        gInstalled = this;
    }
    platform::NetworkEnvironment::shared().setState(wifi_->state());
    return true;
}

bool World::offerControl(std::string* error) {
    if (!running_) {
        if (error) *error = "the world is not running";
        return false;
    }
    if (control_) return true;
    auto control = std::make_unique<WorldControl>(context_, wifi_, makerData_, [this] { timeOutPortals(); });
    if (!control->start()) {
        if (error) *error = std::string("cannot bind the control address on ") + WorldControl::kAddress;
        return false;
    }
    // Stored only once it has started, so a failed attempt can be repeated. configOverlay() looks
    // at control_, so the file has to be rewritten after this line.
    control_ = std::move(control);
    // The configuration file names the control address too.
    if (!configFile_.empty()) writeConfig(configFile_);
    return true;
}

// Covers the three China Mobile portals and the China Telecom one; the own-brand portal keeps its
// sessions.
void World::timeOutPortals() {
    cmcc_->generic().endSessions();
    cmcc_->zhejiang().endSessions();
    cmcc_->jiangxi().endSessions();
    chinaNet_->endSessions();
}

void World::addDemoAccount() {
    if (!makerData_->userByMobile("13800138000")) {
        makerData_->addUser("13800138000", "123456", 100);
        // The user was added without passing through a route, so the after-route hook does not ask
        // for this write.
        stateChanged();
    }
}

// Reads the file in stages: it must be a regular file, readable, a JSON object, of the right
// version, and accepted part by part. The first stage that fails fills why and leads to
// setAside(); an empty why means the file was taken over. A path with no file gives no notice, and
// the file appears with the first write.
std::optional<std::string> World::keepStateIn(const std::string& path) {
    std::optional<std::string> notice;
    auto setAside = [&](const std::string& why) {
        // Every file set aside is kept: the first as path.corrupt, later
        // ones as path.corrupt.1, .2 and so on, never one over another.
        std::string aside = path + ".corrupt";
        int moved = -1;
        for (int n = 1; n <= 1000; ++n) {
            // RENAME_NOREPLACE makes the check for a taken name and the rename one step. With
            // path.corrupt taken, the first round fails with EEXIST and the second tries
            // path.corrupt.1; the thousandth would try path.corrupt.999. A different error ends
            // the loop at once.
            moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
            if (moved == 0 || errno != EEXIST) break;
            aside = path + ".corrupt." + std::to_string(n);
        }
        if (moved != 0) {
            return "the world file " + path + " cannot be read (" + why + ") nor set aside as " + aside + " (" +
                   std::strerror(errno) + "); the world starts anew and keeps nothing";
        }
        return "the world file " + path + " cannot be read (" + why + "); it is set aside as " + aside +
               " and the world starts anew";
    };
    bool keep = true;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        std::string why;
        std::optional<platform::Json> state;
        // A FIFO would hold the open; anything but a plain file is set aside.
        std::optional<std::string> text = S_ISREG(st.st_mode) ? platform::readFile(path) : std::nullopt;
        if (!S_ISREG(st.st_mode)) {
            why = "not a regular file";
        } else if (!text) {
            why = std::strerror(errno);
        } else if (!(state = platform::parseJson(*text)) || !state->is_object()) {
            why = "not a JSON object";
        } else if (std::optional<std::string> versionFault = versionFaultOf(*state)) {
            why = *versionFault;
        } else {
            // Each part is read in full by a scratch copy first, so that a
            // file that holds together in part changes nothing.
            MakerServer scratchMaker(context_);
            MakerCoreData scratchCore;
            MakerR2Data scratchR2;
            const platform::Json none;
            // A part the file lacks is passed to restore() as a null value. The reference returned
            // may be to none, which therefore has to outlive these calls.
            auto part = [&](const char* name) -> const platform::Json& {
                auto it = state->find(name);
                return it == state->end() ? none : *it;
            };
            std::optional<std::string> refused = scratchMaker.restore(part("installations"));
            if (!refused) refused = scratchCore.restore(part("maker"));
            if (!refused) refused = scratchR2.restore(part("lentSessions"));
            if (refused) {
                why = *refused;
            } else {
                // The results are not looked at, as the scratch copies have just accepted the same
                // parts.
                maker_->restore(part("installations"));
                makerData_->restore(part("maker"));
                r2_->restore(part("lentSessions"));
            }
        }
        if (!why.empty()) {
            notice = setAside(why);
            // If the unreadable file is still at path, keeping state there would overwrite it, so
            // nothing is kept; once it has been moved away, the path is free for a new file.
            keep = ::stat(path.c_str(), &st) != 0;
        }
    }
    platform::removeStaleTemporaries(path);
    std::lock_guard<std::mutex> lock(stateMu_);
    // An empty name switches writing off: writeState() and writeStateNow() both return early on
    // it.
    stateFile_ = keep ? path : std::string();
    // Made once and held until the destructor; a later call changes just the file name, which
    // writeState() looks up at each write.
    if (keep && !stateWriter_) {
        stateWriter_ = std::make_unique<platform::BurstWriter>("world-state", kStateGather, [this] { writeState(); });
    }
    return notice;
}

void World::stateChanged() {
    // Not under the lock: once the writers' threads have ended (a quit), a
    // request writes at once, and the write takes the lock itself.
    platform::BurstWriter* writer = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMu_);
        writer = stateWriter_.get();
    }
    if (writer) writer->request();
}

void World::saveState() {
    platform::BurstWriter* writer = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMu_);
        writer = stateWriter_.get();
    }
    // The writer lives as long as the world once made.
    if (!writer) return;
    // Requested even if nothing is pending, since data changed directly through makerData() or
    // r2() has asked for no write. Draining then waits for the writer to finish.
    writer->request();
    writer->drain();
}

// Goes past the writer and leaves lastWritten_ alone, since that belongs to the writer's thread;
// the next writeState() may therefore write the same bytes once more. Mode 0600 limits the file to
// its owner because it holds users' passwords.
std::optional<std::string> World::writeStateNow() {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(stateMu_);
        path = stateFile_;
    }
    if (path.empty()) return std::nullopt;
    if (platform::writeFileAtomic(path, stateBytes(), 0600)) return std::nullopt;
    return "the world file " + path + " cannot be written (" + std::strerror(errno) + ")";
}

// The keys must match those keepStateIn() looks up, and a change of layout calls for a new
// kStateVersion. writeState() compares this text with the last one written, so equal state should
// give equal bytes.
std::string World::stateBytes() const {
    const platform::Json state{{"version", kStateVersion},
                               {"installations", maker_->state()},
                               {"maker", makerData_->state()},
                               {"lentSessions", r2_->state()}};
    return platform::dumpJson(state, 1) + "\n";
}

void World::writeState() {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(stateMu_);
        path = stateFile_;
    }
    if (path.empty()) return;
    std::string bytes = stateBytes();
    // The after-route hook asks for a write even when a request changed nothing; this comparison
    // spares the disk then.
    if (bytes == lastWritten_) return;
    if (!platform::writeFileAtomic(path, bytes, 0600)) {
        // One warning covers a run of failures, and the next success arms it again. lastWritten_
        // keeps its old value on failure, so a later request tries the same bytes again.
        if (!warnedWrite_) {
            std::fprintf(stderr, "world: cannot write %s (%s); what changes from now on may be lost\n", path.c_str(),
                         std::strerror(errno));
        }
        warnedWrite_ = true;
        return;
    }
    warnedWrite_ = false;
    lastWritten_ = std::move(bytes);
}

}  // namespace sim
