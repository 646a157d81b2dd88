#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/loop/BurstWriter.h"
#include "platform/text/Json.h"

namespace platform {

class UserDefaultsHandle;

// The flat key-value store of settings: one JSON object in one file, values
// text, integer, Boolean, dictionary or array. Changes live in memory until
// they are saved. Saves go first to a journal beside the file
// ("<file>.journal", mode 0600, kept open), one appended line of the keys
// changed since the last, which is read over the file at start:
// writeThrough() appends before it returns, with no sync, so that a kill
// right after loses nothing; synchronizeSoon() has the store's writer thread
// append a whole burst of changes and sync the journal once (a
// write-through's append included). The whole store is written to the file
// (atomically, synced, mode 0600) and the journal removed only by
// synchronize(), by a store that is dropped or retired, and by the writer
// thread when there is no file for the journal to stand on or once the
// journal has grown past the file's size (and at least kMinJournalBytes), so
// that what start-up reads stays bounded.
//
// Thread-safe: every read sees every earlier write from any thread.
//
// Nothing is stored that would make the file unreadable: a value nested too
// deep for the reader is refused, and a file that grew too large to read is
// not written. Each write of the file also keeps a copy of it
// ("<file>.good"); a file that cannot be read at start is moved aside to
// "<file>.corrupt", with a message saying what was wrong, and the store
// starts from that copy and the journal instead, so a damaged file never
// costs the settings the copy still holds. A journal line cut short by a
// power cut is passed over.
class UserDefaults {
public:
    explicit UserDefaults(std::string filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The store of the current home: Library/Preferences/defaults.json.
    // Follows AppPaths::setHome: the first call after the home changed
    // writes out the old store and opens the new one. A handle keeps its
    // store alive (addressing the old home's file, after a change of home);
    // a store replaced here goes with the last handle to it.
    static UserDefaultsHandle standard();
    // Writes out and drops the standard store; the next standard() reads the
    // file again.
    static void resetStandard();
    // How many stores exist in the process, for leak checks.
    static size_t liveCount();

    // The stored value, or nothing when the key is absent.
    std::optional<Json> object(const std::string& key) const;
    // What reader makes of the stored value (nullptr when the key is
    // absent), read in place: for a caller that wants a part of a value, or
    // its text, and not a copy of all of it. The reader runs with the store
    // locked, so it must not use the store.
    template <typename Reader>
    auto read(std::string_view key, Reader&& reader) const {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = values_.find(key);
        return std::forward<Reader>(reader)(it == values_.end() ? static_cast<const Json*>(nullptr) : &*it);
    }
    // Text as stored, numbers as decimal text; the empty text otherwise.
    std::string stringForKey(const std::string& key) const;
    // Integers as stored, Booleans as 0 or 1, text by its leading decimal
    // number; 0 otherwise.
    int64_t integerForKey(const std::string& key) const;
    // Booleans as stored, numbers when not 0, text "YES"/"true" (any case) or
    // a non-zero number; false otherwise.
    bool boolForKey(const std::string& key) const;

    // False, with a message on stderr, when the value nests so deep that the
    // file holding it could not be read back; the key keeps its value then.
    bool set(const std::string& key, Json value);
    void remove(const std::string& key);
    std::vector<std::string> allKeys() const;

    // Writes the store to its file now when it changed since the last write,
    // syncs the file to the device, and removes the journal the file now
    // holds. False when the write failed (the changes stay in memory and are
    // tried again on the next call).
    bool synchronize();

    // Has the file's journal hold every change so far before it returns (an
    // append of the changed keys only, so that a kill right after loses
    // nothing and the caller pays neither a rewrite of the whole store nor a
    // rename), and leaves the journal's sync to the writer thread, so the
    // caller never waits for the disk itself. For the few settings whose
    // loss in a kill would strand something outside the process (an open
    // portal session). False when the append failed (the changes are tried
    // again by the next append or write).
    bool writeThrough();

    // Has the store's writer thread save the changes soon (within
    // kGatherMilliseconds), and returns at once: the changes of a burst go to
    // the journal in one append and one sync, and the caller never waits for
    // the disk. A save that fails keeps the changes for the next.
    void synchronizeSoon();
    static constexpr int kGatherMilliseconds = 50;
    // The journal is folded into the file once it is larger than this and
    // than the file.
    static constexpr size_t kMinJournalBytes = 64 * 1024;
    // Returns once every write-out asked for so far has been made.
    void waitForWrites();

    // Told of every save the writer threads make (true, or false and
    // the errno), on the writer's thread. One for the process.
    using WriteObserver = std::function<void(const UserDefaults& store, bool ok, int error)>;
    static void setWriteObserver(WriteObserver observer);

    // Which store this is and how many changes it has taken: two equal
    // stamps saw the same values, so a value worked out from the store may be
    // kept until the stamp moves on.
    struct Stamp {
        uint64_t store = 0;
        uint64_t version = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;

    const std::string& filePath() const { return path_; }
    // The copy of the last synced file, read at start when the file cannot be.
    std::string goodCopyPath() const { return path_ + ".good"; }

private:
    void load();
    // Reads the file, or its good copy when the file is damaged.
    void readBase();
    // Writes the store out when it changed (and, with sync, has the file on
    // the device and the good copy refreshed). False when that failed.
    bool writeOut(bool sync);
    // Has a file written without a sync reach the device, and refreshes the
    // good copy; called with renameMu_ held, which it lets go while the disk
    // works.
    bool syncFile(std::unique_lock<std::mutex>& renameLock);
    // Ends the writer thread once it has written out what was asked; later
    // synchronizeSoon() calls write at once on the caller's thread.
    void stopWriter();
    void writeOutAndTell();
    // A burst of the writer thread: the changes appended to the journal and
    // the journal synced, or the whole store written out when the file is
    // missing or the journal has grown past its bound.
    bool writeBurst();

    // The changes a write-through adds to the journal, as one append.
    struct JournalChanges {
        std::string line;  // the journal's line for them, written as they were taken
        std::vector<std::pair<std::string, uint64_t>> keys;  // each with the version of its change
        uint64_t version = 0;                                 // the store's then
    };
    std::string journalPath() const;
    // Appends every change not yet in the file or the journal to the journal.
    bool journalChanges();
    // With mu_ held: the changes not yet journaled, which are then let go.
    JournalChanges takeUnjournaled();
    // With journalMu_ held; on failure the changes are kept for the next try.
    bool appendJournal(const JournalChanges& taken);
    // Removes (and closes) the journal once the file holds all it says.
    void endJournalIfWritten();

    // The journal's descriptor, closed with the last hold on it: the writer
    // syncs through a hold of its own, with no lock held, while the journal
    // may be removed and a new one begun.
    struct JournalFile;

    std::string path_;
    const uint64_t id_;      // unique among the stores of the process
    mutable std::mutex mu_;  // guards values_, the versions and fileBytes_
    std::mutex renameMu_;    // held to replace the file or copy it, never across a write or sync
    std::mutex journalMu_;   // held to append to the journal or remove it; taken before mu_
    Json values_ = Json::object();
    uint64_t version_ = 0;        // counts the changes
    uint64_t fileVersion_ = 0;    // the version the file holds
    uint64_t syncedVersion_ = 0;  // the newest version known to be on the device
    // Keys changed since the file or the journal last took them, with the
    // version of their last change.
    std::map<std::string, uint64_t> unjournaled_;
    uint64_t journaledVersion_ = 0;  // the newest version the journal holds; 0: there is none
    size_t fileBytes_ = 0;           // the size of the file last read or written
    // Under journalMu_: the open journal (nothing until the first append),
    // its size, and whether an append since the last sync may not be on the
    // device yet.
    std::shared_ptr<JournalFile> journal_;
    size_t journalBytes_ = 0;
    bool journalUnsynced_ = false;

    // Writes the store out for synchronizeSoon(); made last, so that it
    // stops (in the destructor) before anything it writes goes.
    BurstWriter writer_;
};

// A hold on a store: it reads and writes like the store itself, and the
// store lives as long as a handle to it does. The standard store is handed
// out this way, so that one replaced by a change of home or a reset is freed
// once nothing uses it, and never while something does.
class UserDefaultsHandle {
public:
    explicit UserDefaultsHandle(std::shared_ptr<UserDefaults> store) : store_(std::move(store)) {}

    UserDefaults& operator*() const { return *store_; }
    UserDefaults* operator->() const { return store_.get(); }

    std::optional<Json> object(const std::string& key) const { return store_->object(key); }
    template <typename Reader>
    auto read(std::string_view key, Reader&& reader) const {
        return store_->read(key, std::forward<Reader>(reader));
    }
    std::string stringForKey(const std::string& key) const { return store_->stringForKey(key); }
    int64_t integerForKey(const std::string& key) const { return store_->integerForKey(key); }
    bool boolForKey(const std::string& key) const { return store_->boolForKey(key); }
    bool set(const std::string& key, Json value) const { return store_->set(key, std::move(value)); }
    void remove(const std::string& key) const { store_->remove(key); }
    std::vector<std::string> allKeys() const { return store_->allKeys(); }
    bool synchronize() const { return store_->synchronize(); }
    bool writeThrough() const { return store_->writeThrough(); }
    void synchronizeSoon() const { store_->synchronizeSoon(); }
    void waitForWrites() const { store_->waitForWrites(); }
    UserDefaults::Stamp stamp() const { return store_->stamp(); }
    const std::string& filePath() const { return store_->filePath(); }
    std::string goodCopyPath() const { return store_->goodCopyPath(); }

private:
    std::shared_ptr<UserDefaults> store_;
};

}  // namespace platform
