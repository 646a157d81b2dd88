#pragma once

#include <string>

namespace platform {

// An exclusive advisory lock (flock) on a file or a directory, held while
// the object lives and let go by the system when the process ends, however
// it ends. Another holder is another open of the same path, in this process
// or another.
class FileLock {
public:
    enum class Result {
        Locked,
        HeldElsewhere,
        Failed,  // the path cannot be opened or locked; error says why
    };

    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting. A directory is locked as it is; a file
    // is made (0600) when missing.
    Result tryLock(const std::string& path, std::string* error = nullptr);
    void unlock();
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
