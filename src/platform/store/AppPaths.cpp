#include "platform/store/AppPaths.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/store/FileUtil.h"

#ifndef QN_RESOURCES_DIR
#define QN_RESOURCES_DIR "resources"
#endif

namespace platform {

namespace {

struct State {
    std::mutex mu;
    std::string explicitHome;
    uint64_t generation = 1;
    // The home whose folders were made, and in which generation.
    std::string preparedHome;
    uint64_t preparedGeneration = 0;
    // The generation once its home is prepared and was given with setHome,
    // which the environment cannot change; 0 otherwise. Settings and the log
    // ask for the generation hundreds of times a login: this answers them
    // with no lock and no look at the environment.
    std::atomic<uint64_t> settled{0};
};

State& state() {
    static State s;
    return s;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string resolveHome(const std::string& explicitHome) {
    if (!explicitHome.empty()) return explicitHome;
    if (std::string h = env("QN_HOME"); !h.empty()) return h;
    // A relative $XDG_DATA_HOME is to be ignored, as the XDG rule says.
    if (std::string x = env("XDG_DATA_HOME"); x.starts_with('/')) return x + "/quorelwifi";
    std::string user = env("HOME");
    if (user.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) user = pw->pw_dir;
    }
    if (user.empty()) user = ".";
    return user + "/.local/share/quorelwifi";
}

// Whether home is dir + suffix, with no text made to tell.
bool joins(std::string_view home, std::string_view dir, std::string_view suffix) {
    return home.size() == dir.size() + suffix.size() && home.starts_with(dir) && home.ends_with(suffix);
}

// Whether the environment still gives home (as resolveHome would), read
// without making any text; false also when only the user database could
// tell, which resolveHome then asks.
bool environmentGives(std::string_view home) {
    if (const char* h = std::getenv("QN_HOME"); h && *h) return home == h;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return joins(home, x, "/quorelwifi");
    if (const char* u = std::getenv("HOME"); u && *u) return joins(home, u, "/.local/share/quorelwifi");
    return false;
}

// With the lock held: has the home's standard folders made once per
// generation. The environment is read every time no home was given, so a
// changed $QN_HOME also counts as a new home.
void prepareLocked(State& s) {
    if (s.preparedGeneration == s.generation &&
        (!s.explicitHome.empty() || environmentGives(s.preparedHome))) {
        return;
    }
    std::string home = resolveHome(s.explicitHome);
    if (home != s.preparedHome || s.preparedGeneration != s.generation) {
        if (home != s.preparedHome && s.preparedGeneration == s.generation) ++s.generation;
        for (const char* sub : {"/Documents", "/Library/Caches", "/Library/Preferences"}) {
            makeDirectories(home + sub, 0700);
        }
        s.preparedHome = std::move(home);
        s.preparedGeneration = s.generation;
    }
    s.settled.store(s.explicitHome.empty() ? 0 : s.generation, std::memory_order_release);
}

// The home, with its standard folders made once per generation.
std::string preparedHome() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    prepareLocked(s);
    return s.preparedHome;
}

}  // namespace

void AppPaths::setHome(const std::string& dir) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.explicitHome = dir;
    ++s.generation;
    s.settled.store(0, std::memory_order_release);
}

std::string AppPaths::home() { return preparedHome(); }
std::string AppPaths::documents() { return preparedHome() + "/Documents"; }
std::string AppPaths::library() { return preparedHome() + "/Library"; }
std::string AppPaths::caches() { return preparedHome() + "/Library/Caches"; }
std::string AppPaths::preferences() { return preparedHome() + "/Library/Preferences"; }

std::string AppPaths::path(const std::string& relative) {
    std::string home = preparedHome();
    if (relative.empty()) return home;
    if (relative.front() == '/') return home + relative;
    return home + "/" + relative;
}

std::optional<std::string> AppPaths::checkHome() {
    const std::string home = preparedHome();
    const auto fault = [&home](const std::string& what, int error) {
        return "the home directory " + home + " cannot be used: " + what + " (" + std::strerror(error) + ")";
    };
    for (const char* sub : {"", "/Documents", "/Library/Caches", "/Library/Preferences"}) {
        const std::string dir = home + sub;
        errno = 0;
        if (makeDirectories(dir, 0700)) continue;
        const int error = errno ? errno : ENOTDIR;
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0) return fault(dir + " is not a directory", ENOTDIR);
        return fault(dir + " cannot be made", error);
    }
    // The one sure test of writing is to write, in each folder the
    // application writes: the log and caches, the database, the settings.
    for (const char* sub : {"/Library/Caches", "/Documents", "/Library/Preferences"}) {
        const std::string dir = home + sub;
        std::string probe = dir + "/.write-checkXXXXXX";
        int fd = ::mkstemp(probe.data());
        if (fd < 0) return fault("nothing can be written in " + dir, errno);
        ::close(fd);
        ::unlink(probe.c_str());
    }
    // The settings are replaced by a rename, which only a file can take.
    const std::string settings = home + "/Library/Preferences/defaults.json";
    struct stat st {};
    if (::stat(settings.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return fault(settings + " is not a regular file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    return std::nullopt;
}

uint64_t AppPaths::generation() {
    State& s = state();
    if (uint64_t settled = s.settled.load(std::memory_order_acquire)) return settled;
    std::lock_guard<std::mutex> lock(s.mu);
    prepareLocked(s);  // notices a home changed through the environment
    return s.generation;
}

std::string AppPaths::resourcesDir() {
    if (std::string r = env("QN_RESOURCES"); !r.empty()) return r;
    return QN_RESOURCES_DIR;
}

}  // namespace platform
