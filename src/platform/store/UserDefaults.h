#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/BurstWriter.h"
#include "platform/text/Json.h"

namespace platform {

// The flat key-value store of settings: one JSON object in one file, values
// text, integer, Boolean, dictionary or array. Changes live in memory until
// synchronize() writes the whole store out (atomically, mode 0600), or
// synchronizeSoon() has the store's writer thread do it; a store that is
// dropped or retired with unsaved changes writes them out too.
//
// Thread-safe: every read sees every earlier write from any thread.
//
// A file that does not hold a JSON object is moved aside to "<file>.corrupt"
// and the store starts empty, so a damaged file never stops the application
// and the next synchronize() writes a sound one.
class UserDefaults {
public:
    explicit UserDefaults(std::string filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The store of the current home: Library/Preferences/defaults.json.
    // Follows AppPaths::setHome: the first call after the home changed
    // writes out the old store and opens the new one. References handed out
    // earlier stay valid (they keep addressing the old home's store).
    static UserDefaults& standard();
    // Writes out and drops the standard store; the next standard() reads the
    // file again.
    static void resetStandard();

    // The stored value, or nothing when the key is absent.
    std::optional<Json> object(const std::string& key) const;
    // Text as stored, numbers as decimal text; the empty text otherwise.
    std::string stringForKey(const std::string& key) const;
    // Integers as stored, Booleans as 0 or 1, text by its leading decimal
    // number; 0 otherwise.
    int64_t integerForKey(const std::string& key) const;
    // Booleans as stored, numbers when not 0, text "YES"/"true" (any case) or
    // a non-zero number; false otherwise.
    bool boolForKey(const std::string& key) const;

    void set(const std::string& key, Json value);
    void remove(const std::string& key);
    std::vector<std::string> allKeys() const;

    // Writes the store to its file now when it changed since the last write.
    // False when the write failed (the changes stay in memory and are tried
    // again on the next call).
    bool synchronize();

    // Has the store's writer thread write it out soon (within
    // kGatherMilliseconds), and returns at once: the changes of a burst go out in
    // one write, and the caller never waits for the disk. A write that fails
    // keeps the changes for the next.
    void synchronizeSoon();
    static constexpr int kGatherMilliseconds = 50;
    // Returns once every write-out asked for so far has been made.
    void waitForWrites();

    // Told of every write-out the writer threads make (true, or false and
    // the errno), on the writer's thread. One for the process.
    using WriteObserver = std::function<void(const UserDefaults& store, bool ok, int error)>;
    static void setWriteObserver(WriteObserver observer);

    const std::string& filePath() const { return path_; }

private:
    void load();
    // Ends the writer thread once it has written out what was asked; later
    // synchronizeSoon() calls write at once on the caller's thread.
    void stopWriter();
    void writeOutAndTell();

    std::string path_;
    mutable std::mutex mu_;   // guards values_, dirty_, version_
    std::mutex writeMu_;      // one write-out at a time, the newest last
    Json values_ = Json::object();
    bool dirty_ = false;
    uint64_t version_ = 0;

    // Writes the store out for synchronizeSoon(); made last, so that it
    // stops (in the destructor) before anything it writes goes.
    BurstWriter writer_;
};

}  // namespace platform
