#include "platform/device/DeviceInfo.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include <openssl/rand.h>
#include <sys/utsname.h>

#include "platform/config/AppConfig.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"

#ifndef QN_APP_VERSION
#define QN_APP_VERSION "0"
#endif
#ifndef QN_APP_BUILD
#define QN_APP_BUILD "0"
#endif

namespace platform {

namespace {

constexpr size_t kOpenIdLength = 40;

// A configured text, empty when not set (or not text).
std::string configured(const char* path) {
    const Json* v = AppConfig::get().find(path);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::vector<unsigned char> randomBytes(size_t n) {
    std::vector<unsigned char> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    return bytes;
}

std::string hex(const std::vector<unsigned char>& bytes, const char* digits) {
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string makeOpenId() { return hex(randomBytes(kOpenIdLength / 2), "0123456789abcdef"); }

// A version 4 UUID, upper case.
std::string makeUuid() {
    std::vector<unsigned char> b = randomBytes(16);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    std::string h = hex(b, "0123456789ABCDEF");
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string keptText(const Json& kept, const char* key) {
    auto it = kept.find(key);
    return it != kept.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string osReleaseVersion() {
    std::optional<std::string> text = readFile("/etc/os-release");
    if (!text) return {};
    size_t pos = 0;
    while (pos < text->size()) {
        size_t end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string v = line.substr(11);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        return v;
    }
    return {};
}

struct Current {
    std::mutex mu;
    std::unique_ptr<DeviceInfo> info;
    uint64_t generation = 0;
    std::vector<std::unique_ptr<DeviceInfo>> retired;  // earlier homes', kept for old references
};

Current& currentState() {
    static Current* c = new Current;
    return *c;
}

// Two instances on one file in this process must agree on the identifiers.
std::mutex& fileMutex() {
    static std::mutex mu;
    return mu;
}

}  // namespace

std::string DeviceInfo::systemVersion() {
    if (std::string v = configured("device.systemVersion"); !v.empty()) return v;
    // Read once: it is asked for on every request's way out, and the
    // system's version does not change under a running process.
    static const std::string release = osReleaseVersion();
    if (!release.empty()) return release;
    utsname u {};
    if (::uname(&u) == 0) return u.release;
    return "0";
}

std::string DeviceInfo::model() {
    if (std::string v = configured("device.model"); !v.empty()) return v;
    utsname u {};
    if (::uname(&u) == 0) return std::string(u.sysname) + " " + u.machine;
    return "Linux";
}

std::optional<std::string> DeviceInfo::carrierName() {
    std::string v = configured("device.carrierName");
    if (v.empty()) return std::nullopt;
    return v;
}

std::string DeviceInfo::appVersion() {
    if (std::string v = configured("app.version"); !v.empty()) return v;
    return QN_APP_VERSION;
}

std::string DeviceInfo::appBuild() {
    if (std::string v = configured("app.build"); !v.empty()) return v;
    return QN_APP_BUILD;
}

const DeviceInfo& DeviceInfo::current() {
    Current& c = currentState();
    uint64_t gen = AppPaths::generation();
    std::lock_guard<std::mutex> lock(c.mu);
    if (!c.info || c.generation != gen) {
        if (c.info) c.retired.push_back(std::move(c.info));
        c.info = std::make_unique<DeviceInfo>(AppPaths::library() + "/identifiers.json");
        c.generation = gen;
    }
    return *c.info;
}

DeviceInfo::DeviceInfo(std::string identifiersFile) {
    std::lock_guard<std::mutex> lock(fileMutex());
    Json kept = Json::object();
    removeStaleTemporaries(identifiersFile);
    if (std::optional<std::string> text = readFile(identifiersFile)) {
        if (std::optional<Json> parsed = parseJson(*text); parsed && parsed->is_object()) kept = std::move(*parsed);
    }
    openId_ = keptText(kept, "openDeviceIdentifier");
    advertisingId_ = keptText(kept, "advertisingIdentifier");
    vendorId_ = keptText(kept, "vendorIdentifier");
    bool changed = false;
    if (openId_.size() < kOpenIdLength) {
        openId_ = makeOpenId();
        changed = true;
    }
    if (advertisingId_.empty()) {
        advertisingId_ = makeUuid();
        changed = true;
    }
    if (vendorId_.empty()) {
        vendorId_ = makeUuid();
        changed = true;
    }
    if (!changed) return;
    Json out = {{"openDeviceIdentifier", openId_},
                {"advertisingIdentifier", advertisingId_},
                {"vendorIdentifier", vendorId_}};
    if (!writeFileAtomic(identifiersFile, dumpJson(out, 2), 0600)) {
        // The identifiers still serve this run; the next one makes new ones.
        std::fprintf(stderr, "DeviceInfo: cannot write %s\n", identifiersFile.c_str());
    }
}

}  // namespace platform
