/*
 * Builds the configuration from the default JSON file and an optional overlay, and answers reads
 * by dotted path. Loading parses the defaults, merges the overlay into that copy, and only then
 * publishes the result through an atomic pointer, so a failed load leaves the current
 * configuration in force. Readers take the pointer without locking; the mutex serialises only
 * publication. The typed reads all go through one path walk and turn a missing or mistyped value
 * into an empty one with a line on stderr.
 */
#include "platform/config/AppConfig.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <mutex>

#include <sys/stat.h>

#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"

namespace platform {

namespace {

struct Current {
    std::mutex mu;
    // Points at an element of all; stored only after that element is in place, so a lock-free
    // reader sees either null or a complete configuration.
    std::atomic<const AppConfig*> config{nullptr};
    // Every configuration ever installed stays alive, so that a reference
    // from get() never dangles; loads happen a few times per process.
    std::vector<std::unique_ptr<AppConfig>> all;
};

Current& current() {
    // Allocated once and never deleted, so that code running during static destruction can still
    // read the configuration.
    static Current* c = new Current;
    return *c;
}


// The rule is one-sided: a default of 1.5 accepts 3, but a default of 3 refuses 1.5. Both integer
// kinds must pass for each other because the JSON library gives signed and unsigned integers
// different types.
bool compatible(const Json& def, const Json& value) {
    if (def.is_null()) return true;
    if (def.is_number_integer()) return value.is_number_integer();  // signed or unsigned
    if (def.is_number_float()) return value.is_number();
    return def.type() == value.type();
}

std::string keyText(const std::string& prefix, const std::string& key) {
    return prefix.empty() ? key : prefix + "." + key;
}

// Merges overlay into target (a copy of the defaults) after checking it
// against the defaults' shape. Returns the first fault.
std::optional<std::string> merge(Json& target, const Json& overlay, const std::string& prefix,
                                 const std::string& source) {
    // Taken before the loop, because the first key added makes the target non-empty and a second
    // one would then be refused as unknown.
    bool openTable = target.empty();
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const std::string key = keyText(prefix, it.key());
        auto found = target.find(it.key());
        if (found == target.end()) {
            if (openTable) {
                target[it.key()] = it.value();
                continue;
            }
            return source + ": unknown key \"" + key + "\"";
        }
        Json& def = *found;
        const Json& value = it.value();
        if (!compatible(def, value)) {
            return source + ": key \"" + key + "\" is " + jsonTypeName(value) + ", expected " + jsonTypeName(def);
        }
        if (def.is_object()) {
            // An object is merged, not replaced, so defaults the overlay leaves out survive. The
            // longer prefix gives a nested fault its full path, such as "hosts.api".
            if (auto err = merge(def, value, key, source)) return err;
            continue;
        }
        // The first default element is the model for each overlay element, by type only: the
        // inside of an element that is itself an object or array is not compared. An empty default
        // array sets no element type.
        if (def.is_array() && !def.empty()) {
            const Json& model = def.front();
            for (size_t i = 0; i < value.size(); ++i) {
                if (!compatible(model, value[i])) {
                    return source + ": key \"" + key + "." + std::to_string(i) + "\" is " + jsonTypeName(value[i]) +
                           ", expected " + jsonTypeName(model);
                }
            }
        }
        def = value;
    }
    return std::nullopt;
}

// Reads a JSON object from a file; the error names the file.
std::optional<std::string> readObject(const std::string& path, Json& out) {
    // Opening a FIFO would wait for a writer, and a device may never end:
    // only a plain file (or a link to one) is read.
    struct stat st {};
    // When stat itself fails, control goes on to the read below, which reports the reason through
    // errno.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return path + ": cannot be read (" + (S_ISDIR(st.st_mode) ? "a directory" : "not a regular file") + ")";
    }
    std::optional<std::string> text = readFile(path);
    if (!text) return path + ": cannot be read (" + std::strerror(errno) + ")";
    if (!jsonDepthWithin(*text)) {
        return path + ": not valid JSON (nested deeper than " + std::to_string(kMaxJsonDepth) + " levels)";
    }
    // The parser throws on bad text; the exception is turned into a message here, so that loading
    // reports its faults by return value.
    try {
        out = Json::parse(*text);
    } catch (const Json::exception& e) {
        return path + ": not valid JSON (" + e.what() + ")";
    }
    if (!out.is_object()) return path + ": the top level is " + jsonTypeName(out) + ", expected an object";
    return std::nullopt;
}

// The path is a view with no terminating zero, hence the explicit length in the format.
void complain(std::string_view path, const char* what) {
    std::fprintf(stderr, "AppConfig: key \"%.*s\" %s\n", static_cast<int>(path.size()), path.data(), what);
}

}  // namespace

std::optional<std::string> AppConfig::install(const Json* overlay, const std::string& source) {
    const std::string defaultsPath = AppPaths::resourcesDir() + "/config/default.json";
    Json root;
    if (auto err = readObject(defaultsPath, root)) return err;
    if (overlay) {
        if (!overlay->is_object()) return source + ": the top level is " + jsonTypeName(*overlay) + ", expected an object";
        // A fault may leave root half merged; that is harmless because root is local and is
        // dropped here.
        if (auto err = merge(root, *overlay, "", source)) return err;
    }
    Current& c = current();
    std::lock_guard<std::mutex> lock(c.mu);
    // Each configuration has its own allocation, so growth of the vector moves the pointers and
    // not the objects that readers refer to.
    c.all.push_back(std::make_unique<AppConfig>(std::move(root)));
    c.config.store(c.all.back().get());
    return std::nullopt;
}

std::optional<std::string> AppConfig::load(const std::string& overlayPath) {
    if (overlayPath.empty()) return install(nullptr, "");
    Json overlay;
    if (auto err = readObject(overlayPath, overlay)) return err;
    return install(&overlay, overlayPath);
}

std::optional<std::string> AppConfig::loadWithOverlay(const Json& overlay) {
    return install(&overlay, "configuration overlay");
}

const AppConfig& AppConfig::get() {
    Current& c = current();
    if (const AppConfig* cfg = c.config.load()) return *cfg;
    // Must run before the lock below is taken: install locks the same mutex, which is not
    // recursive.
    if (auto err = install(nullptr, "")) {
        std::fprintf(stderr, "AppConfig: %s\n", err->c_str());
        std::lock_guard<std::mutex> lock(c.mu);
        // Another thread may have installed a configuration since the failed attempt; it must not
        // be replaced by this empty one. The empty object gives later reads something to search,
        // so they report missing keys.
        if (!c.config.load()) {
            c.all.push_back(std::make_unique<AppConfig>(Json::object()));
            c.config.store(c.all.back().get());
        }
    }
    return *c.config.load();
}

const Json* AppConfig::find(std::string_view path) const {
    const Json* node = &root_;
    size_t start = 0;
    // The equality lets a path that ends in a dot, or an empty path, be looked up with an empty
    // last part instead of being cut short.
    while (start <= path.size()) {
        size_t dot = path.find('.', start);
        std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (node->is_object()) {
            auto it = node->find(part);
            if (it == node->end()) return nullptr;
            node = &*it;
        } else if (node->is_array()) {
            // At most nine digits are taken, so the index stays at or below 999999999 and the
            // conversion can neither overflow nor throw.
            if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos || part.size() > 9) {
                return nullptr;
            }
            size_t index = std::stoul(std::string(part));
            if (index >= node->size()) return nullptr;
            node = &(*node)[index];
        } else {
            return nullptr;
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return node;
}

std::string AppConfig::string(std::string_view path) const {
    const Json* v = find(path);
    if (v && v->is_string()) return v->get<std::string>();
    complain(path, v ? "is not text" : "is missing");
    return {};
}

int64_t AppConfig::integer(std::string_view path) const {
    const Json* v = find(path);
    // Asked first, because the library's integer test is also true for unsigned values.
    if (v && v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
    if (v && v->is_number_integer()) return v->get<int64_t>();
    complain(path, v ? "is not an integer" : "is missing");
    return 0;
}

bool AppConfig::boolean(std::string_view path) const {
    const Json* v = find(path);
    if (v && v->is_boolean()) return v->get<bool>();
    complain(path, v ? "is not a Boolean" : "is missing");
    return false;
}

std::vector<std::string> AppConfig::strings(std::string_view path) const {
    const Json* v = find(path);
    std::vector<std::string> out;
    if (!v || !v->is_array()) {
        complain(path, v ? "is not an array" : "is missing");
        return out;
    }
    for (const Json& item : *v) {
        if (!item.is_string()) {
            complain(path, "holds an element that is not text");
            // One wrong element discards the whole list, so a caller does not work with part of
            // it.
            return {};
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

Json AppConfig::value(std::string_view path) const {
    const Json* v = find(path);
    // A stored null and a missing key look alike here; has tells them apart, since it is true for
    // a stored null.
    return v ? *v : Json();
}

bool AppConfig::has(std::string_view path) const { return find(path) != nullptr; }

}  // namespace platform
