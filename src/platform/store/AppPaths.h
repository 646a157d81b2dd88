#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The application's home directory and the folders under it.
//
// The home is the one given with setHome (--home), else $QN_HOME, else
// $XDG_DATA_HOME/quorelwifi, else $HOME/.local/share/quorelwifi. The folder
// accessors create what is missing with mode 0700, so a caller can write at
// once. Thread-safe.
class AppPaths {
public:
    // An empty dir returns to the environment's choice. Every call, even with
    // the same dir, starts a new generation, so that stores opened on the old
    // home are opened again (tests switch homes between cases).
    static void setHome(const std::string& dir);

    static std::string home();
    static std::string documents();    // home/Documents
    static std::string library();      // home/Library
    static std::string caches();       // home/Library/Caches
    static std::string preferences();  // home/Library/Preferences
    // home joined with a relative path such as "Library/Caches/log.log";
    // creates the standard folders but not the file's own directory.
    static std::string path(const std::string& relative);

    // Checks that the home can hold the application's files: its standard
    // folders exist (made when missing), a file can be written in each of
    // them, and the settings file is a regular file or absent.
    // Nothing when it can; otherwise a message naming the home and the fault.
    static std::optional<std::string> checkHome();

    // Changes whenever the home may have changed.
    static uint64_t generation();

    // The read-only resources: $QN_RESOURCES, else the folder the build was
    // configured with.
    static std::string resourcesDir();
};

}  // namespace platform
