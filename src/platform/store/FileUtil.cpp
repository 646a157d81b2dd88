/*
 * Reads, replaces, appends and copies files by direct system calls, reporting failure through the
 * return value, with errno saved across cleanup where that could overwrite it. Replacement goes in
 * two steps: writeTemporaryFile() fills a neighbour of the target, then replaceWithTemporary()
 * renames it into place, so readers see the old file or the new one. The temporary names share one
 * pattern, by which removeStaleTemporaries() finds leftovers.
 */
#include "platform/store/FileUtil.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// One write() may take only part of the bytes, so the loop goes on from where it stopped; a signal
// before any byte was written just repeats the call.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// For "a.json" a temporary is "a.json.tmp" plus six characters. Writers and
// removeStaleTemporaries() must agree on this form.
constexpr std::string_view kTemporaryInfix = ".tmp";
constexpr size_t kTemporarySuffixLength = 6;  // the XXXXXX of mkostemp

std::optional<std::string> writeTemporaryFile(const std::string& path, std::string_view bytes, mode_t mode,
                                              bool syncData) {
    std::string tmpl = path + std::string(kTemporaryInfix) + std::string(kTemporarySuffixLength, 'X');
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // mkostemp creates 0600; fchmod sets the caller's mode whatever the umask.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && (!syncData || ::fsync(fd) == 0);
    // Kept now, as close() and unlink() may change errno before the caller sees it.
    int error = ok ? 0 : errno;
    // Some file systems report a failed write only at close, so an error here also fails the whole
    // call.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) return std::string(name.data());
    ::unlink(name.data());
    errno = error;
    return std::nullopt;
}

bool replaceWithTemporary(const std::string& temporary, const std::string& path) {
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
    // The data reaches the disk before the rename makes it the file, so that
    // a power cut never leaves an empty file in the old one's place.
    std::optional<std::string> temporary = writeTemporaryFile(path, bytes, mode, true);
    return temporary && replaceWithTemporary(*temporary, path);
}

// The copy is a second name for the same file, not a duplicate of its bytes. It keeps the old
// content when path is replaced by a rename, but a write in place would show in both.
bool keepCopy(const std::string& path, const std::string& copy) {
    // Linked under a temporary name first: link() never replaces, and the
    // rename makes the switch atomic, so copy never goes missing. The name
    // is found by link() itself, which fails on a name in use: no file is
    // made and removed just to reserve one.
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    std::string name = copy + std::string(kTemporaryInfix) + std::string(kTemporarySuffixLength, 'X');
    const size_t suffix = name.size() - kTemporarySuffixLength;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = std::random_device{}() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                        static_cast<uint64_t>(::getpid());
        for (size_t i = 0; i < kTemporarySuffixLength; ++i) {
            // The size of kLetters counts its closing zero, hence the minus one, leaving 62
            // letters. Bits of 64 give 64 % 62 = 2, "C", then 64 / 62 = 1, "B", then "A" four
            // times.
            name[suffix + i] = kLetters[bits % (sizeof kLetters - 1)];
            bits /= sizeof kLetters - 1;
        }
        if (::link(path.c_str(), name.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::rename(name.c_str(), copy.c_str()) == 0) return true;
        int error = errno;
        ::unlink(name.c_str());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

void removeStaleTemporaries(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "d/a.json" gives "d", "/a.json" gives "/" and a bare "a.json" gives ".".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(kTemporaryInfix);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* entry = ::readdir(d)) {
        std::string_view name(entry->d_name);
        // The exact length protects similar names: for "a.json" a match has 10 + 6 = 16
        // characters, so "a.json.tmp.bak" with 14 is left alone.
        if (name.size() != prefix.size() + kTemporarySuffixLength || name.substr(0, prefix.size()) != prefix) continue;
        ::unlinkat(::dirfd(d), entry->d_name, 0);
    }
    ::closedir(d);
}

int openForAppend(const std::string& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
}

bool writeFully(int fd, std::string_view bytes) { return writeAll(fd, bytes); }

// A failure halfway does not take back the bytes already appended.
bool appendFile(const std::string& path, std::string_view bytes, mode_t mode) {
    int fd = openForAppend(path, mode);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    if (::close(fd) != 0) ok = false;
    return ok;
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) break;
        // Since out never exceeds maxBytes, the subtraction cannot wrap. With a limit of 10 and 8
        // bytes held, 2 more fit and 3 fail with EFBIG.
        if (static_cast<size_t>(n) > maxBytes - out.size()) {
            ::close(fd);
            errno = EFBIG;
            return std::nullopt;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool makeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    struct stat st {};
    // A directory that exists keeps its mode; anything else at the path is a failure.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    // Parents come first: for "/a/b" the call makes "/a", then "/a/b", both with mode. A slash at
    // position 0 is the root and ends the recursion.
    if (slash != std::string::npos && slash > 0) {
        if (!makeDirectories(path.substr(0, slash), mode)) return false;
    }
    if (::mkdir(path.c_str(), mode) == 0) {
        // The umask may have taken bits away; the directory gets exactly mode.
        ::chmod(path.c_str(), mode);
        return true;
    }
    // Another thread or process may have made it meanwhile.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Directories count too. stat() follows links, so a link to nothing counts as missing, as does a
// path that cannot be reached.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace platform
