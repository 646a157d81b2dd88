#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The usage-analytics client. Events are appended as JSON lines to
// Library/Caches/analytics.jsonl under the current home (the oldest lines go
// when it grows past kFileLimit) and the most recent ones are kept in
// memory, where tests read them. Thread-safe.
class Analytics {
public:
    struct Event {
        double time = 0;  // seconds since 1970, from the process clock
        std::string name;
        std::map<std::string, std::string> attributes;
    };

    static Analytics& shared();

    // The key stays in memory only; it never reaches the file.
    void start(const std::string& appKey, int policy, const std::string& channel);
    bool isStarted() const;
    std::string channel() const;
    int policy() const;

    void event(const std::string& name, std::map<std::string, std::string> attributes = {});

    // The events since the last clearForTests, oldest first (at most the
    // last kMemoryLimit).
    std::vector<Event> events() const;
    void clearForTests();

    static constexpr size_t kMemoryLimit = 1000;
    static constexpr size_t kFileLimit = 256 * 1024;  // bytes

private:
    void trimFile(const std::string& path);

    mutable std::mutex mu_;
    bool started_ = false;
    std::string appKey_;
    std::string channel_;
    int policy_ = 0;
    std::deque<Event> events_;
    uint64_t fileGeneration_ = 0;      // the home fileBytes_ belongs to
    std::optional<size_t> fileBytes_;  // the file's size, once looked at
};

}  // namespace platform
