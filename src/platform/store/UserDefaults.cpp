#include "platform/store/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
};

std::atomic<size_t> liveStores{0};
std::atomic<uint64_t> storesMade{0};

// How deep a value may nest: the file holds it one level down, inside the
// store's object, and must stay within what the reader accepts.
constexpr size_t kMaxValueDepth = kMaxJsonDepth - 1;

// The nesting of arrays and objects in value, counted no further than limit
// + 1. A value read from outside is within kMaxJsonDepth already; a deeper
// one is only told apart, never walked to its bottom.
size_t nestingDepth(const Json& value, size_t limit) {
    if (!value.is_structured() || value.empty()) return value.is_structured() ? 1 : 0;
    if (limit == 0) return 1;
    size_t deepest = 0;
    for (const Json& child : value) {
        deepest = std::max(deepest, nestingDepth(child, limit - 1));
        if (deepest >= limit) break;
    }
    return deepest + 1;
}

enum class FileState { Missing, Read, Unopened, Damaged };

// Reads a settings file into values, and its size into bytes; otherwise says
// in why what was wrong.
FileState readStoreFile(const std::string& path, Json& values, size_t& bytes, std::string& why) {
    std::optional<std::string> text = readFile(path);
    if (!text) {
        if (errno == ENOENT) return FileState::Missing;
        if (errno == EFBIG) {
            why = "is larger than " + std::to_string(kMaxReadFileBytes) + " bytes";
            return FileState::Damaged;
        }
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
        return FileState::Unopened;
    }
    if (!jsonDepthWithin(*text)) {
        why = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return FileState::Damaged;
    }
    std::optional<Json> parsed = parseJson(*text);
    if (!parsed) {
        why = text->empty() ? "is empty" : "is not JSON";
        return FileState::Damaged;
    }
    if (!parsed->is_object()) {
        why = "holds JSON that is not an object";
        return FileState::Damaged;
    }
    values = std::move(*parsed);
    bytes = text->size();
    return FileState::Read;
}

// One change of a line of the journal: [key, value] or, for a key
// removed, [key]. Written from the stored value itself, with no copy of it.
void addJournalChange(std::string& line, const std::string& key, const Json* value) {
    line += '[';
    line += dumpJson(Json(key));
    if (value) {
        line += ',';
        line += dumpJson(*value);
    }
    line += ']';
}

// Applies the journal's lines to values in order, past any that does not
// read (an append cut short by a power cut). True when a change was applied.
bool applyJournal(const std::string& text, Json& values) {
    bool applied = false;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        const std::string lineText = text.substr(start, end - start);
        start = end + 1;
        if (lineText.empty()) continue;
        // A line holds each value two levels down, one more than the file.
        if (!jsonDepthWithin(lineText, kMaxJsonDepth + 1)) continue;
        const Json line = Json::parse(lineText, nullptr, /*allow_exceptions=*/false);
        if (!line.is_array()) continue;
        for (const Json& change : line) {
            if (!change.is_array() || change.empty() || change.size() > 2 || !change[0].is_string()) continue;
            const std::string key = change[0].get<std::string>();
            if (change.size() == 2) {
                values[key] = change[1];
            } else {
                values.erase(key);
            }
            applied = true;
        }
    }
    return applied;
}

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

struct UserDefaults::JournalFile {
    explicit JournalFile(int descriptor) : fd(descriptor) {}
    ~JournalFile() { ::close(fd); }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    const int fd;
};

UserDefaults::UserDefaults(std::string filePath)
    : path_(std::move(filePath)),
      id_(++storesMade),
      writer_(BurstWriter::Shared{}, std::chrono::milliseconds(kGatherMilliseconds), [this] { writeOutAndTell(); }) {
    load();
    ++liveStores;
}

UserDefaults::~UserDefaults() {
    stopWriter();
    synchronize();
    --liveStores;
}

size_t UserDefaults::liveCount() { return liveStores.load(); }

void UserDefaults::setWriteObserver(WriteObserver observer) {
    ObserverSlot& slot = observerSlot();
    std::lock_guard<std::mutex> lock(slot.mu);
    slot.observer = std::move(observer);
}

void UserDefaults::writeOutAndTell() {
    const bool ok = writeBurst();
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
    removeStaleTemporaries(goodCopyPath());
    readBase();
    // Changes journaled after the file was last written. The file gets them
    // with the next write of the whole store, which also ends the journal;
    // until then the store's own appends follow them.
    if (std::optional<std::string> journal = readFile(journalPath())) {
        journalBytes_ = journal->size();
        if (applyJournal(*journal, values_)) version_ = journaledVersion_ = 1;
    }
}

void UserDefaults::readBase() {
    std::string why;
    const FileState state = readStoreFile(path_, values_, fileBytes_, why);
    if (state == FileState::Missing || state == FileState::Read) return;

    std::string told = path_ + " " + why;
    if (state == FileState::Damaged) {
        // Kept for inspection, and out of the way of the next write.
        std::string aside = path_ + ".corrupt";
        if (std::rename(path_.c_str(), aside.c_str()) != 0) std::remove(path_.c_str());
        told += "; moved aside to " + aside;
    }
    std::string unused;
    if (readStoreFile(goodCopyPath(), values_, fileBytes_, unused) == FileState::Read) {
        told += "; the settings of the last good copy " + goodCopyPath() + " are read instead";
        // Put back at once: a kill before the next write must not find the
        // file gone and start empty.
        if (state == FileState::Damaged) ::link(goodCopyPath().c_str(), path_.c_str());
    } else {
        values_ = Json::object();
        told += "; no good copy, the settings start empty";
    }
    std::fprintf(stderr, "UserDefaults: %s\n", told.c_str());
}

UserDefaultsHandle UserDefaults::standard() {
    Standard& s = standardState();
    uint64_t gen = AppPaths::generation();
    std::shared_ptr<UserDefaults> old;
    std::shared_ptr<UserDefaults> current;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (!s.current || s.generation != gen) {
            old = std::move(s.current);
            s.current = std::make_shared<UserDefaults>(AppPaths::preferences() + "/defaults.json");
            s.generation = gen;
        }
        current = s.current;
    }
    // Written out here, not whenever the last handle goes, so that the old
    // home's file is complete when the change of home returns.
    if (old) {
        old->stopWriter();
        old->synchronize();
    }
    return UserDefaultsHandle(std::move(current));
}

void UserDefaults::resetStandard() {
    Standard& s = standardState();
    std::shared_ptr<UserDefaults> old;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        old = std::move(s.current);
    }
    if (!old) return;
    old->stopWriter();
    old->synchronize();
}

UserDefaults::Stamp UserDefaults::stamp() const {
    std::lock_guard<std::mutex> lock(mu_);
    return {id_, version_};
}

std::optional<Json> UserDefaults::object(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    return read(key, [](const Json* v) -> std::string {
        if (!v) return {};
        if (v->is_string()) return v->get_ref<const std::string&>();
        if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
        if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
        if (v->is_number_float()) return dumpJson(*v);
        return {};
    });
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    return read(key, [](const Json* v) -> int64_t {
        if (!v) return 0;
        if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
        if (v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
        if (v->is_number_integer()) return v->get<int64_t>();
        if (v->is_number_float()) {
            double d = v->get<double>();
            if (!(d > -9.2e18 && d < 9.2e18)) return 0;
            return static_cast<int64_t>(d);
        }
        if (v->is_string()) return leadingInteger(v->get_ref<const std::string&>());
        return 0;
    });
}

bool UserDefaults::boolForKey(const std::string& key) const {
    return read(key, [](const Json* v) {
        if (!v) return false;
        if (v->is_boolean()) return v->get<bool>();
        if (v->is_number()) return v->get<double>() != 0.0;
        if (v->is_string()) {
            std::string s = asciiLower(v->get_ref<const std::string&>());
            if (s == "yes" || s == "true") return true;
            return leadingInteger(s) != 0;
        }
        return false;
    });
}

bool UserDefaults::set(const std::string& key, Json value) {
    if (nestingDepth(value, kMaxValueDepth) > kMaxValueDepth) {
        std::fprintf(stderr, "UserDefaults: %s not stored: its value nests deeper than the %zu levels the file can hold\n",
                     key.c_str(), kMaxValueDepth);
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    auto it = values_.find(key);
    if (it != values_.end() && *it == value) return true;  // nothing to write out
    values_[key] = std::move(value);
    unjournaled_[key] = ++version_;
    return true;
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mu_);
    if (values_.erase(key) > 0) unjournaled_[key] = ++version_;
}

std::vector<std::string> UserDefaults::allKeys() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (auto it = values_.begin(); it != values_.end(); ++it) keys.push_back(it.key());
    return keys;
}

bool UserDefaults::synchronize() { return writeOut(true); }

bool UserDefaults::writeThrough() {
    const bool ok = journalChanges();
    const int error = errno;
    writer_.request();  // the journal's sync
    errno = error;
    return ok;
}

std::string UserDefaults::journalPath() const { return path_ + ".journal"; }

bool UserDefaults::journalChanges() {
    std::lock_guard<std::mutex> journalLock(journalMu_);
    JournalChanges changes;
    {
        std::lock_guard<std::mutex> lock(mu_);
        changes = takeUnjournaled();
    }
    return appendJournal(changes);
}

UserDefaults::JournalChanges UserDefaults::takeUnjournaled() {
    JournalChanges taken;
    taken.version = version_;
    if (unjournaled_.empty()) return taken;
    // One line: the changes of one append, in order. It starts a line of
    // its own even after an append cut short by a power cut.
    taken.line = "\n[";
    for (const auto& [key, version] : unjournaled_) {
        if (!taken.keys.empty()) taken.line += ',';
        auto it = values_.find(key);
        addJournalChange(taken.line, key, it == values_.end() ? nullptr : &*it);
        taken.keys.emplace_back(key, version);
    }
    taken.line += "]\n";
    unjournaled_.clear();
    return taken;
}

bool UserDefaults::appendJournal(const JournalChanges& taken) {
    if (taken.keys.empty()) return true;
    const std::string& line = taken.line;
    bool ok = false;
    if (journalBytes_ + line.size() > kMaxReadFileBytes) {
        errno = EFBIG;  // start-up would not read it
    } else {
        if (!journal_) {
            const int fd = openForAppend(journalPath(), 0600);
            if (fd >= 0) journal_ = std::make_shared<JournalFile>(fd);
        }
        if (journal_) {
            ok = writeFully(journal_->fd, line);
            // Even a failed write may have put part of it there.
            journalBytes_ += line.size();
            journalUnsynced_ = true;
        }
    }
    if (ok) {
        std::lock_guard<std::mutex> lock(mu_);
        journaledVersion_ = std::max(journaledVersion_, taken.version);
        return true;
    }
    // Not journaled after all: the next append or write carries them.
    const int error = errno;
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [key, version] : taken.keys) unjournaled_.emplace(key, version);
    errno = error;
    return false;
}

void UserDefaults::endJournalIfWritten() {
    std::lock_guard<std::mutex> journalLock(journalMu_);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (journaledVersion_ > fileVersion_) return;
        if (journaledVersion_ == 0 && !journal_ && journalBytes_ == 0) return;  // there is none
        journaledVersion_ = 0;
    }
    ::unlink(journalPath().c_str());
    journal_.reset();
    journalBytes_ = 0;
    journalUnsynced_ = false;
}

bool UserDefaults::writeBurst() {
    // The journal is read over the file: with the file gone or not a file
    // (or the journal removed under the store), only a write of the whole
    // store leaves the settings readable.
    struct stat st {};
    bool fold = ::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    std::shared_ptr<JournalFile> toSync;
    {
        std::lock_guard<std::mutex> journalLock(journalMu_);
        if (!fold && journal_) fold = ::fstat(journal_->fd, &st) != 0 || st.st_nlink == 0;
        if (!fold) {
            JournalChanges changes;
            size_t bound;
            {
                std::lock_guard<std::mutex> lock(mu_);
                changes = takeUnjournaled();
                bound = std::max(kMinJournalBytes, fileBytes_);
            }
            // A journal that cannot take the burst without growing past what
            // start-up reads is folded: the file then holds the burst.
            const bool appended = appendJournal(changes);
            const bool tooLarge = !appended && errno == EFBIG;
            if (!appended && !tooLarge) return false;
            fold = tooLarge || journalBytes_ > bound;
        }
        if (!fold && journalUnsynced_) {
            toSync = journal_;
            journalUnsynced_ = false;
        }
    }
    if (fold) return synchronize();
    if (!toSync) return true;
    // With nothing held: write-throughs go on appending meanwhile.
    if (::fdatasync(toSync->fd) == 0) return true;
    const int error = errno;
    {
        std::lock_guard<std::mutex> journalLock(journalMu_);
        if (journal_ == toSync) journalUnsynced_ = true;
    }
    errno = error;
    return false;
}

bool UserDefaults::writeOut(bool sync) {
    // No lock is held while the disk works: a write that must survive a kill
    // never waits for a sync. Each writer snapshots the store, writes it to a
    // temporary file, and renames it over the file only when no newer
    // snapshot got there first, so the file always ends with the newest state.
    std::string text;
    uint64_t version = 0;
    std::unique_lock<std::mutex> journalLock(journalMu_);
    JournalChanges changes;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (version_ == fileVersion_) {
            if (!sync || syncedVersion_ == fileVersion_) return true;
        } else {
            text = dumpJson(values_);
            version = version_;
            // While a journal is there, it is read over the file at start:
            // it gets these changes first, or an older value of a key it
            // holds would undo the newer one the file is about to hold.
            if (journaledVersion_ != 0) changes = takeUnjournaled();
        }
    }
    // A journal with no room left for them cannot be kept in step; the file
    // takes them all and the journal goes, or nothing could be saved again.
    if (!appendJournal(changes) && errno != EFBIG) return false;
    journalLock.unlock();
    if (text.empty()) {
        std::unique_lock<std::mutex> renameLock(renameMu_);
        return syncFile(renameLock);
    }
    // Values are refused before they nest too deep; what is left is a store
    // grown past what the reader takes, which must not replace a file that
    // can still be read.
    if (text.size() > kMaxReadFileBytes) {
        errno = EFBIG;
        return false;
    }
    std::optional<std::string> temporary = writeTemporaryFile(path_, text, 0600, sync);
    if (!temporary) return false;
    std::unique_lock<std::mutex> renameLock(renameMu_);
    bool superseded;
    {
        std::lock_guard<std::mutex> lock(mu_);
        superseded = fileVersion_ >= version;
    }
    if (superseded) {
        ::unlink(temporary->c_str());
        return !sync || syncFile(renameLock);
    }
    if (!replaceWithTemporary(*temporary, path_)) return false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        fileVersion_ = version;
        fileBytes_ = text.size();
        if (sync) syncedVersion_ = version;
        // In the file now: a write-through need not journal them.
        std::erase_if(unjournaled_, [version](const auto& entry) { return entry.second <= version; });
    }
    endJournalIfWritten();
    // The copy is only ever a file that is on the device; failing to make it
    // costs nothing now.
    if (sync) keepCopy(path_, goodCopyPath());
    return true;
}

bool UserDefaults::syncFile(std::unique_lock<std::mutex>& renameLock) {
    // Held by the caller so that the file opened is the version read; the
    // sync itself runs with nothing held, as the disk may take long.
    uint64_t version;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (syncedVersion_ == fileVersion_) return true;
        version = fileVersion_;
    }
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    renameLock.unlock();
    const bool ok = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    renameLock.lock();
    if (!ok) {
        errno = error;
        return false;
    }
    bool current;
    {
        std::lock_guard<std::mutex> lock(mu_);
        syncedVersion_ = std::max(syncedVersion_, version);
        current = fileVersion_ == version;
    }
    if (current) keepCopy(path_, goodCopyPath());
    return true;
}

}  // namespace platform
