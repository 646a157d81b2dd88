#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The general pasteboard: the text the user copied last, which other
// applications (and the terminal front end) can read. One per process;
// thread-safe.
class Pasteboard {
public:
    static Pasteboard& general();

    void setString(std::string text);
    // Nothing until something was copied.
    std::optional<std::string> string() const;
    // Grows by one with every copy.
    uint64_t changeCount() const;
    // Empties it (a new process, in tests).
    void clear();

private:
    mutable std::mutex mu_;
    std::optional<std::string> text_;
    uint64_t changes_ = 0;
};

}  // namespace platform
