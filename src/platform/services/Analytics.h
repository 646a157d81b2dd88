#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/BurstWriter.h"

namespace platform {

// The usage-analytics client. Events are appended as JSON lines to
// Library/Caches/analytics.jsonl under the current home (the oldest lines go
// when it grows past kFileLimit) and the most recent ones are kept in
// memory, where tests read them. Thread-safe.
//
// event() never waits on the disk: the lines go to the file from the
// process's writer thread, in order, one write per burst. A kill loses at most
// the burst not yet written; waitForWrites() returns once the lines of the
// events before it are in the file.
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
    void waitForWrites();

    // The events since the last clearForTests, oldest first (at most the
    // last kMemoryLimit).
    std::vector<Event> events() const;
    void clearForTests();

    // Only tests read the events in memory, a few at a time; a user's
    // process keeps them for as long as it runs, a cycle's worth per join.
    static constexpr size_t kMemoryLimit = 100;
    static constexpr size_t kFileLimit = 256 * 1024;  // bytes

private:
    Analytics();
    static void closeAtExit();
    // On the writer's thread (on the callers' once it is stopped).
    void writeOut();
    void trimFile(const std::string& path);
    // The file of the given home held open, and its size; nothing when it
    // cannot be opened.
    std::optional<size_t> openFile(const std::string& path, uint64_t generation);
    void closeFile();

    mutable std::mutex mu_;
    bool started_ = false;
    std::string appKey_;
    std::string channel_;
    int policy_ = 0;
    // Shared by the memory and the line that is yet to be written: the
    // writer makes the line's text, off the caller's thread.
    std::deque<std::shared_ptr<const Event>> events_;
    struct Line {
        std::string path;  // the file of the home current at the event
        uint64_t generation = 0;
        std::shared_ptr<const Event> event;
    };
    std::vector<Line> unwritten_;
    // The writer's own: the file, kept open between bursts (an open and a
    // close per burst cost more than the write).
    std::mutex writeMu_;
    int fd_ = -1;
    uint64_t fdGeneration_ = 0;
    bool keepOpen_ = false;
    // Events come in bursts (a join sends several within milliseconds).
    BurstWriter writer_;
};

}  // namespace platform
