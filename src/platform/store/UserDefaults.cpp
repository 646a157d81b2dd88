#include "platform/store/UserDefaults.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Strings.h"

namespace platform {

namespace {

int64_t leadingInteger(const std::string& s) {
    errno = 0;
    const char* begin = s.c_str();
    char* end = nullptr;
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return 0;
    return static_cast<int64_t>(v);
}

struct Standard {
    std::mutex mu;
    std::shared_ptr<UserDefaults> current;
    uint64_t generation = 0;
    // Stores replaced after a change of home; kept so that references handed
    // out by standard() never dangle. Only tests switch homes.
    std::vector<std::shared_ptr<UserDefaults>> retired;
};

Standard& standardState() {
    static Standard* s = new Standard;  // outlives every static destructor
    return *s;
}

struct ObserverSlot {
    std::mutex mu;
    UserDefaults::WriteObserver observer;
};

ObserverSlot& observerSlot() {
    static ObserverSlot* s = new ObserverSlot;
    return *s;
}

}  // namespace

UserDefaults::UserDefaults(std::string filePath)
    : path_(std::move(filePath)),
      writer_("qn-settings", std::chrono::milliseconds(kGatherMilliseconds), [this] { writeOutAndTell(); }) {
    load();
}

UserDefaults::~UserDefaults() {
    stopWriter();
    synchronize();
}

void UserDefaults::setWriteObserver(WriteObserver observer) {
    ObserverSlot& slot = observerSlot();
    std::lock_guard<std::mutex> lock(slot.mu);
    slot.observer = std::move(observer);
}

void UserDefaults::writeOutAndTell() {
    const bool ok = synchronize();
    const int error = ok ? 0 : errno;
    WriteObserver observer;
    {
        ObserverSlot& slot = observerSlot();
        std::lock_guard<std::mutex> lock(slot.mu);
        observer = slot.observer;
    }
    if (observer) observer(*this, ok, error);
}

void UserDefaults::synchronizeSoon() { writer_.request(); }

void UserDefaults::waitForWrites() { writer_.drain(); }

void UserDefaults::stopWriter() { writer_.stop(); }

void UserDefaults::load() {
    removeStaleTemporaries(path_);
    std::optional<std::string> text = readFile(path_);
    if (!text) return;  // no file yet: an empty store
    std::optional<Json> parsed = parseJson(*text);
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return;
    }
    // Keep the damaged file for inspection and start afresh; the next write
    // must not fail because of it.
    std::string aside = path_ + ".corrupt";
    if (std::rename(path_.c_str(), aside.c_str()) != 0) std::remove(path_.c_str());
    std::fprintf(stderr, "UserDefaults: %s is not a JSON object; moved aside to %s\n", path_.c_str(),
                 aside.c_str());
}

UserDefaults& UserDefaults::standard() {
    Standard& s = standardState();
    uint64_t gen = AppPaths::generation();
    std::shared_ptr<UserDefaults> old;
    UserDefaults* current = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (!s.current || s.generation != gen) {
            if (s.current) {
                old = s.current;
                s.retired.push_back(std::move(s.current));
            }
            s.current = std::make_shared<UserDefaults>(AppPaths::preferences() + "/defaults.json");
            s.generation = gen;
        }
        current = s.current.get();
    }
    if (old) {
        old->stopWriter();
        old->synchronize();
    }
    return *current;
}

void UserDefaults::resetStandard() {
    Standard& s = standardState();
    std::shared_ptr<UserDefaults> old;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (!s.current) return;
        old = s.current;
        s.retired.push_back(std::move(s.current));
    }
    old->stopWriter();
    old->synchronize();
}

std::optional<Json> UserDefaults::object(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    std::optional<Json> v = object(key);
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
    if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
    if (v->is_number_float()) return dumpJson(*v);
    return {};
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::optional<Json> v = object(key);
    if (!v) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (!(d > -9.2e18 && d < 9.2e18)) return 0;
        return static_cast<int64_t>(d);
    }
    if (v->is_string()) return leadingInteger(v->get<std::string>());
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::optional<Json> v = object(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    if (v->is_string()) {
        std::string s = asciiLower(v->get<std::string>());
        if (s == "yes" || s == "true") return true;
        return leadingInteger(s) != 0;
    }
    return false;
}

void UserDefaults::set(const std::string& key, Json value) {
    std::lock_guard<std::mutex> lock(mu_);
    values_[key] = std::move(value);
    dirty_ = true;
    ++version_;
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mu_);
    if (values_.erase(key) > 0) {
        dirty_ = true;
        ++version_;
    }
}

std::vector<std::string> UserDefaults::allKeys() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (auto it = values_.begin(); it != values_.end(); ++it) keys.push_back(it.key());
    return keys;
}

bool UserDefaults::synchronize() {
    // Writers queue here, and each takes its snapshot only once it holds the
    // lock, so the file always ends with the newest state.
    std::lock_guard<std::mutex> writeLock(writeMu_);
    std::string text;
    uint64_t version;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!dirty_) return true;
        text = dumpJson(values_);
        version = version_;
    }
    if (!writeFileAtomic(path_, text, 0600)) return false;
    std::lock_guard<std::mutex> lock(mu_);
    if (version_ == version) dirty_ = false;
    return true;
}

}  // namespace platform
