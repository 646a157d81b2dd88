#pragma once

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A thread of its own for work asked for in bursts (log entries, settings
// changes): the callers never wait for it, and one run of the work serves a
// whole burst. The thread starts with the first request and is woken only
// when it waits, so a request costs no system call while it is busy; it
// waits `gather` after the first request of a burst for the rest of it.
// Once stopped (or made without a thread), each request runs the work on
// the caller's thread before it returns.
//
// The thread sleeps on a word of its own rather than on a condition
// variable: a condition variable's lock, taken back after a wait, costs a
// wake-up call at every unlock, two more system calls per burst than the
// sleeps themselves.
class BurstWriter {
public:
    BurstWriter(std::string threadName, std::chrono::milliseconds gather, std::function<void()> work,
                bool threaded = true);
    // Stops it (see stop()).
    ~BurstWriter();

    BurstWriter(const BurstWriter&) = delete;
    BurstWriter& operator=(const BurstWriter&) = delete;

    // Has the work run soon, after everything requested before.
    void request();
    // Returns once the work asked for so far has run, with no gathering.
    void drain();
    // Lets the work asked for so far run, then ends the thread; later
    // requests run the work on their callers' threads. From the thread's
    // own work the thread is let go instead of waited for.
    void stop();

private:
    void run();
    // Called with lock held on mu_: marks the thread asleep in `asleep` and
    // sleeps until woken or for at most `limit`.
    void sleep(std::unique_lock<std::mutex>& lock, bool& asleep, std::optional<std::chrono::nanoseconds> limit);
    // Called with mu_ held: ends the thread's sleep; wakeSleeper() after
    // unlocking makes the system call.
    void markWake();
    void wakeSleeper();

    const std::string threadName_;
    const std::chrono::milliseconds gather_;
    const std::function<void()> work_;
    std::mutex mu_;
    std::condition_variable done_;     // for drain(): a run has ended
    std::atomic<uint32_t> wakeups_{0};  // the word the thread sleeps on
    std::thread thread_;
    bool wanted_ = false;     // a run is asked for and not yet begun
    bool running_ = false;    // the thread is in the work
    bool idle_ = false;       // the thread waits for a request
    bool gathering_ = false;  // the thread waits for the rest of a burst
    bool hurry_ = false;      // a caller waits: no gathering
    bool stopped_;
};

}  // namespace platform
