#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/SettingNumbers.h"
#include "platform/loop/Clock.h"
#include "platform/loop/BurstWriter.h"
#include "platform/net/Http.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"

// The diagnostic log is appended to, never rewritten, so a line costs the
// same however long the file has grown; one lock keeps entries written from
// several threads whole and in order.

namespace {

constexpr const char* kLogRelativePath = "Library/Caches/log.log";
constexpr const char* kRedacted = "XXX";

std::mutex& logMutex() {
    static std::mutex mu;
    return mu;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

// Length of the line terminator at i (the ones a regular expression's dot
// stops at), 0 when there is none.
size_t terminatorAt(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3;
    return 0;
}

// One pass of "<input.*hidden.*KEYWORD.*>" (case-insensitive, the dot not
// crossing line ends) with every match replaced by "XXX". The leftmost match
// of a line runs from its first "<input" to its last ">", provided "hidden"
// and the keyword follow in that order; found by scanning, so that a page of
// any size costs linear time.
std::string replaceHiddenInputLines(const std::string& text, std::string_view keyword) {
    std::string lower = asciiLowerCopy(text);
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        size_t term = 0;
        while (end < text.size() && (term = terminatorAt(text, end)) == 0) ++end;
        std::string_view line(lower.data() + start, end - start);
        bool replaced = false;
        size_t input = line.find("<input");
        if (input != std::string_view::npos) {
            size_t hidden = line.find("hidden", input + 6);
            if (hidden != std::string_view::npos) {
                size_t key = line.find(keyword, hidden + 6);
                if (key != std::string_view::npos) {
                    size_t close = line.rfind('>');
                    if (close != std::string_view::npos && close >= key + keyword.size()) {
                        out.append(text, start, input);
                        out.append(kRedacted);
                        out.append(text, start + close + 1, end - (start + close + 1));
                        replaced = true;
                    }
                }
            }
        }
        if (!replaced) out.append(text, start, end - start);
        if (end >= text.size()) break;
        out.append(text, end, term);
        start = end + term;
    }
    return out;
}

bool isPasswordName(std::string_view lowerName) {
    return lowerName == "pwd" || lowerName == "userpwd" || lowerName == "bpssbuspwd" || lowerName == "password" ||
           lowerName == "password1";
}

// The carrier account's user-name fields of the portal forms ("USER",
// "userName", "UserName1", "Username", "bpssUSERNAME"), lower case.
constexpr std::string_view kUserNameFields[] = {"bpssusername", "username", "user"};

bool isUserNameField(std::string_view lowerName) {
    if (lowerName.size() > 1 && lowerName.back() == '1') lowerName.remove_suffix(1);
    for (std::string_view field : kUserNameFields)
        if (lowerName == field) return true;
    return false;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Password and user-name inputs, visible or hidden, with their attributes in
// any order: the value attribute's content becomes "XXX".
std::string redactPasswordInputs(const std::string& text) {
    std::string lower = asciiLowerCopy(text);
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    while ((pos = lower.find("<input", pos)) != std::string::npos) {
        size_t i = pos + 6;
        bool password = false;
        size_t valueBegin = std::string::npos, valueEnd = std::string::npos;
        // Attributes up to the tag's ">" outside quotes.
        while (i < text.size() && text[i] != '>') {
            if (isSpace(text[i]) || text[i] == '/') {
                ++i;
                continue;
            }
            size_t nameBegin = i;
            while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
            std::string_view name(lower.data() + nameBegin, i - nameBegin);
            size_t j = i;
            while (j < text.size() && isSpace(text[j])) ++j;
            if (j >= text.size() || text[j] != '=') continue;
            ++j;
            while (j < text.size() && isSpace(text[j])) ++j;
            size_t vBegin, vEnd;
            if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                char quote = text[j];
                vBegin = j + 1;
                vEnd = text.find(quote, vBegin);
                if (vEnd == std::string::npos) vEnd = text.size();
                i = vEnd < text.size() ? vEnd + 1 : vEnd;
            } else {
                vBegin = j;
                vEnd = j;
                while (vEnd < text.size() && !isSpace(text[vEnd]) && text[vEnd] != '>') ++vEnd;
                i = vEnd;
            }
            std::string_view value(lower.data() + vBegin, vEnd - vBegin);
            if ((name == "name" || name == "id") && (isPasswordName(value) || isUserNameField(value))) password = true;
            if (name == "type" && value == "password") password = true;
            if (name == "value") {
                valueBegin = vBegin;
                valueEnd = vEnd;
            }
        }
        if (password && valueBegin != std::string::npos && valueEnd > valueBegin) {
            out.append(text, copied, valueBegin - copied);
            out.append(kRedacted);
            copied = valueEnd;
        }
        pos = i;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// "name=value" and "name: value" pairs (addresses, form and dictionary
// dumps, JSON) whose name ends in one of the given words (is one of them,
// with wholeName): the value becomes "XXX". A value runs to its closing quote
// when quoted, else to the first delimiter in stopChars (or the end of the
// line when stopChars is empty). Where two words start at one place the
// first listed is tried, so longer words come first.
//
// One pass: each word's next occurrence is searched again only once the scan
// has passed it, so a page full of near-misses ("pwdpwdpwd...") costs linear
// time, not a search of the rest of the page per near-miss.
std::string redactNamedValues(const std::string& text, std::initializer_list<std::string_view> words,
                              std::string_view stopChars, bool allowDigitSuffix, bool wholeName = false) {
    std::string lower = asciiLowerCopy(text);
    const std::vector<std::string_view> list(words);
    std::vector<size_t> next(list.size(), 0);
    std::vector<bool> searched(list.size(), false);
    // Every match, in order, as [begin, end) of its value.
    std::vector<std::pair<size_t, size_t>> values;
    for (size_t pos = 0; pos < lower.size();) {
        size_t best = std::string::npos, bestLen = 0;
        for (size_t w = 0; w < list.size(); ++w) {
            if (!searched[w] || (next[w] != std::string::npos && next[w] < pos)) {
                next[w] = lower.find(list[w], pos);
                searched[w] = true;
            }
            if (next[w] < best) {
                best = next[w];
                bestLen = list[w].size();
            }
        }
        if (best == std::string::npos) break;
        size_t j = best + bestLen;
        pos = j;
        if (wholeName && best > 0 && isNameChar(text[best - 1])) continue;
        if (allowDigitSuffix && j < text.size() && text[j] == '1') ++j;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
        ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        size_t vBegin = j, vEnd = j;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            char quote = text[j];
            vBegin = j + 1;
            vEnd = vBegin;
            while (vEnd < text.size() && text[vEnd] != quote && text[vEnd] != '\n' && text[vEnd] != '\r') {
                if (text[vEnd] == '\\' && vEnd + 1 < text.size()) ++vEnd;
                ++vEnd;
            }
        } else {
            while (vEnd < text.size() && text[vEnd] != '\n' && text[vEnd] != '\r' &&
                   (stopChars.empty() || stopChars.find(text[vEnd]) == std::string_view::npos))
                ++vEnd;
        }
        if (vEnd > vBegin) values.emplace_back(vBegin, vEnd);
        pos = std::max(pos, std::min(vEnd, text.size()));
    }
    if (values.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (auto [b, e] : values) {
        out.append(text, copied, b - copied);
        out.append(kRedacted);
        copied = e;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Header and form dumps written as "key:NAME value:VALUE", one per line: the
// value of a cookie, password or user-name field becomes "XXX".
std::string redactKeyValueLines(const std::string& text) {
    std::string lower = asciiLowerCopy(text);
    std::string out;
    size_t copied = 0;
    for (size_t pos = 0; (pos = lower.find("key:", pos)) != std::string::npos;) {
        size_t lineEnd = lower.find_first_of("\r\n", pos);
        if (lineEnd == std::string::npos) lineEnd = lower.size();
        // Only this line: a search of the rest of the page per line would
        // make a page of "key:" lines cost quadratic time.
        std::string_view line(lower.data() + pos, lineEnd - pos);
        size_t valueAt = line.find(" value:");
        if (valueAt == std::string_view::npos) {
            pos = lineEnd;
            continue;
        }
        size_t value = pos + valueAt;
        std::string_view name(lower.data() + pos + 4, value - pos - 4);
        bool secret = name.find("cookie") != std::string_view::npos || name.find("password") != std::string_view::npos ||
                      name.find("pwd") != std::string_view::npos || isUserNameField(name);
        size_t vBegin = value + 7;
        if (secret && lineEnd > vBegin) {
            out.append(text, copied, vBegin - copied);
            out.append(kRedacted);
            copied = lineEnd;
        }
        pos = lineEnd;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// An entry's time as the log shows it, kept in the entry itself.
struct LogTime {
    char text[64];
    size_t size = 0;
    std::string_view view() const { return {text, size}; }
};

// The local wall-clock time labelled +0000, as the log has always shown it.
// A login logs dozens of lines within a second: each thread formats a second
// once, and again when the time zone was read anew (tzset) since.
LogTime logTimeStamp() {
    struct Formatted {
        time_t seconds = 0;
        const char* zone = nullptr;
        long offset = 0;
        bool valid = false;
        LogTime time;
    };
    thread_local Formatted last;
    const time_t seconds = static_cast<time_t>(std::floor(platform::Clock::current().now()));
    if (!last.valid || last.seconds != seconds || last.zone != ::tzname[0] || last.offset != ::timezone) {
        struct tm local {};
        localtime_r(&seconds, &local);
        last.time.size = strftime(last.time.text, sizeof last.time.text, "%Y-%m-%d %H:%M:%S +0000", &local);
        last.seconds = seconds;
        last.zone = ::tzname[0];
        last.offset = ::timezone;
        last.valid = true;
    }
    return last.time;
}

// The log's path in the current home, made once per generation of the home
// and shared by the entries that go to it.
std::shared_ptr<const std::string> currentLogPath() {
    struct Known {
        std::mutex mu;
        uint64_t generation = 0;
        std::shared_ptr<const std::string> path;
    };
    static Known* known = new Known;  // entries may be made while statics are destroyed
    // The generation is read before the path, so the path is never older
    // than the generation it is kept for.
    const uint64_t generation = platform::AppPaths::generation();
    std::lock_guard lock(known->mu);
    if (!known->path || known->generation != generation) {
        known->path = std::make_shared<const std::string>(QNCommon::logFilePath());
        known->generation = generation;
    }
    return known->path;
}

// A portal page can be any size; one entry keeps this much of it, so that a
// hostile portal cannot fill the disk through the whole-page dumps.
constexpr size_t kMaxLogEntryBytes = 256u * 1024u;

std::string boundedEntry(std::string text) {
    if (text.size() <= kMaxLogEntryBytes) return text;
    size_t cut = kMaxLogEntryBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // never inside a character
    const std::string total = std::to_string(text.size());
    text.resize(cut);
    text += "\n[... log entry cut: first " + std::to_string(cut) + " of " + total + " bytes kept]";
    return text;
}

// While an entry is being appended, "<log>.pending" holds the size the log
// had before it ("<size>\n"); otherwise it is empty, or not there. A process
// killed in the middle of a large entry leaves the mark behind, and the next
// process cuts the torn entry back before it writes its first one.
std::string pendingMarkPath(const std::string& path) { return path + ".pending"; }

void cutTornEntry(const std::string& path) {
    const std::string mark = pendingMarkPath(path);
    std::optional<std::string> text = platform::readFile(mark, 64);
    if (text && text->size() > 1 && text->back() == '\n') {
        // A mark torn itself (no line end) says nothing and is dropped.
        std::optional<int64_t> size = core::settings::parseInt64(text->substr(0, text->size() - 1));
        struct stat st {};
        if (size && *size >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_size > *size) {
            if (::truncate(path.c_str(), static_cast<off_t>(*size)) != 0) {
                // The log reports to nobody; the torn entry stays.
            }
        }
    }
    ::unlink(mark.c_str());
}

// Called with the log's lock held: the first time a process touches a log
// file, or touches it again after the home was set anew, counts as opening it.
void openLog(const std::string& path) {
    struct Opened {
        std::string path;
        uint64_t generation = 0;
    };
    static Opened* opened = new Opened;  // the log's writer may outlive static destructors
    const uint64_t generation = platform::AppPaths::generation();
    if (opened->path == path && opened->generation == generation) return;
    cutTornEntry(path);
    opened->path = path;
    opened->generation = generation;
}

// The mark is written in place and blanked after its entry, through a
// descriptor kept with the log's: a file made and removed for every large
// entry cost more than the entry's own write. Always the same width, so
// that blanking it is an overwrite, not a cut of the file and a new block
// for the next mark.
constexpr size_t kMarkWidth = 20;  // the digits of any file size

bool writeMark(int fd, std::optional<off_t> size) {
    std::string line = size ? std::to_string(*size) : std::string();
    line.resize(kMarkWidth, ' ');
    line += '\n';
    return ::pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
}

constexpr size_t kPageBytes = 4096;

// The log stays open between entries (a login writes dozens of them). It is
// opened anew when the home changes or the file at its path is no longer the
// one open: removed after a success, or by anyone else.
struct OpenLogFile {
    int fd = -1;
    int markFd = -1;  // the pending mark's, opened with the first large entry
    std::string path;
    uint64_t generation = 0;
    dev_t dev = 0;
    ino_t ino = 0;

    void close() {
        if (fd >= 0) ::close(fd);
        if (markFd >= 0) ::close(markFd);
        fd = markFd = -1;
    }
};

// Called with the log's lock held.
OpenLogFile& openLogFile() {
    static OpenLogFile* f = new OpenLogFile;
    return *f;
}

// The descriptor of the log at path, and in st the file's state.
int logDescriptor(const std::string& path, struct stat& st) {
    OpenLogFile& f = openLogFile();
    const uint64_t generation = platform::AppPaths::generation();
    if (f.fd >= 0 && f.path == path && f.generation == generation) {
        if (::stat(path.c_str(), &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino) return f.fd;
    }
    f.close();
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) platform::makeDirectories(path.substr(0, slash), 0700);
    openLog(path);
    int fd = platform::openForAppend(path, 0600);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    f.fd = fd;
    f.path = path;
    f.generation = generation;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    return fd;
}

// Removes the log at path; what is logged next makes it anew.
void deleteLog(const std::string& path) {
    openLogFile().close();
    openLog(path);
    ::unlink(path.c_str());
}

// Appends one entry, to an emptied log when fromEmpty; on a failed write the
// file is cut back to its old size.
void appendEntry(const std::string& path, std::string_view entry, bool fromEmpty) {
    struct stat st {};
    int fd = logDescriptor(path, st);
    // Emptied in place, the file keeps its inode and its descriptor: removed
    // and made anew, a log costs a new inode for every deletion.
    if (fromEmpty && fd >= 0 && st.st_size > 0) {
        if (::ftruncate(fd, 0) == 0) {
            st.st_size = 0;
        } else {
            deleteLog(path);
            fd = logDescriptor(path, st);
        }
    }
    if (fd < 0) return;
    // The kernel stops a killed writer only between pages, so an entry that
    // ends within the log's last page goes down whole; only the others need
    // the mark.
    const bool withinPage = static_cast<size_t>(st.st_size) % kPageBytes + entry.size() <= kPageBytes;
    OpenLogFile& f = openLogFile();
    if (!withinPage && f.markFd < 0)
        f.markFd = ::open(pendingMarkPath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool marked = !withinPage && f.markFd >= 0 && writeMark(f.markFd, st.st_size);
    if (!platform::writeFully(fd, entry)) {
        if (::ftruncate(fd, st.st_size) != 0) {
            // Nothing more can be done; the log reports to nobody.
        }
    }
    if (marked && !writeMark(f.markFd, std::nullopt)) {
        // Left marked, the next run cuts the log back to before this entry.
    }
}

// --- The writer: the process's writer thread puts the entries down in the
// order they were made, so that no caller (the main thread above all, which
// logs whole portal pages) waits for redaction or the disk.

struct LogItem {
    enum class Kind { Entry, Delete };
    Kind kind;
    std::shared_ptr<const std::string> path;
    LogTime time;
    std::string message;
};

// Consecutive entries for one file go down in one write. What a later
// deletion in the same batch removes is never written (nor redacted): the
// file ends up as if it had been.
void writeItems(const std::deque<LogItem>& items) {
    std::vector<bool> deletedLater(items.size(), false);
    std::vector<std::string_view> deleted;
    for (size_t i = items.size(); i-- > 0;) {
        const LogItem& item = items[i];
        deletedLater[i] = std::find(deleted.begin(), deleted.end(), *item.path) != deleted.end();
        if (item.kind == LogItem::Kind::Delete && !deletedLater[i]) deleted.push_back(*item.path);
    }
    std::lock_guard lock(logMutex());
    std::string path, text;
    bool fromEmpty = false;
    auto flush = [&] {
        if (!text.empty()) appendEntry(path, text, fromEmpty);
        text.clear();
        fromEmpty = false;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const LogItem& item = items[i];
        if (deletedLater[i]) continue;
        if (item.kind == LogItem::Kind::Delete) {
            flush();
            path = *item.path;
            // Entries for the file follow: it is emptied as they go down.
            const bool refilled = i + 1 < items.size() && items[i + 1].kind == LogItem::Kind::Entry &&
                                  *items[i + 1].path == *item.path;
            if (refilled) {
                fromEmpty = true;
            } else {
                deleteLog(*item.path);
            }
            continue;
        }
        if (*item.path != path) {
            flush();
            path = *item.path;
        }
        // Redacted whole before it is cut, so that no cut leaves half a secret.
        text.append("\n\n").append(item.time.view()).append(":");
        text.append(boundedEntry(QNCommon::redactForLog(item.message)));
    }
    flush();
}

// The entries made and not yet written, in call order. Any caller adds to
// it; the writer takes it all at once.
class LogWriter {
public:
    // Without the writer thread, every caller writes its entry itself.
    // Gathers as long as the settings and analytics, whose bursts come with
    // the log's: the shared thread then wakes once for all three.
    explicit LogWriter(bool threaded)
        : writer_(platform::BurstWriter::Shared{}, std::chrono::milliseconds(50), [this] { write(); }, threaded) {}

    void add(LogItem item) {
        {
            std::lock_guard lock(mu_);
            items_.push_back(std::move(item));
        }
        writer_.request();
    }

    // Returns once everything added before is on disk.
    void drain() { writer_.drain(); }

    // At exit: writes what is left, and leaves later entries to their
    // callers, so that the writer never runs while statics are destroyed.
    void close() { writer_.stop(); }

private:
    void write() {
        std::deque<LogItem> batch;
        {
            std::lock_guard lock(mu_);
            batch.swap(items_);
        }
        if (!batch.empty()) writeItems(batch);
    }

    std::mutex mu_;
    std::deque<LogItem> items_;
    // Entries come in bursts (a login writes dozens within a few
    // milliseconds): one write serves the whole burst.
    platform::BurstWriter writer_;
};

// Never freed, so that the thread never finds it gone. A forked child has
// no writer thread and may find the parent's waits under way: it starts
// over with a writer of its own that lets each caller write (a child of a
// threaded process must not start threads), and the parent's entries stay
// the parent's. The file's lock is held across the fork, so that the child
// never inherits it held by a writer it does not have.
LogWriter* gLogWriter = nullptr;

void closeAtExit() {
    if (gLogWriter) gLogWriter->close();
}

LogWriter& logWriter() {
    static const bool once = [] {
        gLogWriter = new LogWriter(true);
        ::pthread_atfork([] { logMutex().lock(); }, [] { logMutex().unlock(); },
                         [] {
                             logMutex().unlock();
                             gLogWriter = new LogWriter(false);
                         });
        // Registered after the statics the writer uses were made (those made
        // later are never destroyed), so the entries are down before any of
        // them is.
        std::atexit(closeAtExit);
        return true;
    }();
    (void)once;
    return *gLogWriter;
}

}  // namespace

std::string QNCommon::logFilePath() { return platform::AppPaths::path(kLogRelativePath); }

std::string QNCommon::replacePwd(const std::optional<std::string>& text) {
    if (!text) return "";
    std::string out = replaceHiddenInputLines(*text, "pwd");
    out = replaceHiddenInputLines(out, "userpwd");
    out = replaceHiddenInputLines(out, "bpssbuspwd");
    return out;
}

std::string QNCommon::redactForLog(const std::string& text) {
    // Each pass only puts "XXX" between parts of the text it was given, and
    // no word a pass looks for holds an "x": a word absent from the entry
    // cannot appear later, so most entries skip most passes.
    const std::string lower = asciiLowerCopy(text);
    auto has = [&lower](std::string_view word) { return lower.find(word) != std::string::npos; };
    std::string out = text;
    if (has("<input")) {
        if (has("hidden") && has("pwd")) out = replacePwd(out);
        out = redactPasswordInputs(out);
    }
    // Blanks and commas do not end a password value: better a longer stretch
    // blanked than the tail of a password left in the file.
    if (has("pwd") || has("password")) out = redactNamedValues(out, {"password", "pwd"}, "&;\"'<>{}", true);
    // The carrier account's user name is as private as its password; names
    // such as "userIp" or "User-Agent" are not user names, so only whole
    // field names count.
    if (has("user")) out = redactNamedValues(out, {"bpssusername", "username", "user"}, "&;\"'<>{}[], \t", true, true);
    if (has("cookie")) out = redactNamedValues(out, {"cookie"}, "", false);
    // The account's mobile number travels with its password in the sign-in
    // and sign-up requests.
    if (has("mobilenum")) out = redactNamedValues(out, {"mobilenum"}, "&;\"'<>{}, ", false);
    if (has("key:")) out = redactKeyValueLines(out);
    return out;
}

void QNCommon::addLog(std::optional<std::string> message) {
    if (!message) return;
    if (!QNSettingData::isLogOpen()) return;
    // The time and the file are those of the call; the writer does the rest.
    LogItem item{LogItem::Kind::Entry, currentLogPath(), logTimeStamp(), std::move(*message)};
    logWriter().add(std::move(item));
}

void QNCommon::deleteLogFile() {
    if (!QNSettingData::isLogOpen()) return;
    LogItem item{LogItem::Kind::Delete, currentLogPath(), {}, {}};
    logWriter().add(std::move(item));
}

void QNCommon::flushLog() { logWriter().drain(); }

bool QNCommon::isRequestErrorNeedLog(const std::optional<platform::HttpError>& error) {
    // The hotspot's own network troubles say nothing about the portal.
    return error && !platform::isPlainNetworkFailure(platform::classifyHttpError(*error));
}
