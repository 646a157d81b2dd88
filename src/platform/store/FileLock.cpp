/*
 * Holds a lock by holding an open descriptor: fd_ is 0 or more exactly while the lock is held, and
 * closing it is the whole release.
 */
#include "platform/store/FileLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::Result FileLock::tryLock(const std::string& path, std::string* error) {
    // An earlier lock goes first, so a call that fails leaves the object holding nothing.
    unlock();
    struct stat st {};
    const bool directory = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // O_NONBLOCK: a FIFO at the path must not hold the open.
    int fd = directory ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved because close() may overwrite errno, which decides between a lock held elsewhere
        // and a real failure.
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) return Result::HeldElsewhere;
        if (error) *error = std::strerror(why);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

void FileLock::unlock() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the last descriptor lets the lock go
    fd_ = -1;
}

}  // namespace platform
