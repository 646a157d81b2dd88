#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Background threads that run tasks. The process has one shared pool, on
// which Dispatch::global's tasks and Http::start's exchanges run.
//
// Tasks often block on the network, so a task never waits for a busy one to
// end: while no thread is idle the pool grows, up to maxThreads; past that,
// tasks wait their turn. A task goes to the thread that became idle last,
// whose caches (its HTTP handle with its open connections) are the warmest.
//
// shutdown() stops the pool in order: it takes no more tasks, drops those not
// started, tells the running ones to end (stopRequested(); network exchanges
// on the pool's threads abort by themselves) and joins its threads. The
// shared pool shuts down at process exit, before the main loop is destroyed,
// so that no exchange posts into a loop that is gone.
class ThreadPool {
public:
    static constexpr size_t kSharedMaxThreads = 64;
    // How long shutdown waits for running tasks before it leaves them.
    static constexpr double kShutdownWaitSeconds = 5.0;

    ThreadPool(std::string threadName, size_t maxThreads);
    ~ThreadPool();  // shutdown()
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static ThreadPool& shared();

    // Runs fn on one of the pool's threads, with threadName as the name of
    // its work while it runs (currentThreadName; the thread itself keeps the
    // pool's name); false (and fn dropped) once the pool is
    // shutting down.
    bool submit(std::function<void()> fn, std::string threadName = {});
    void shutdown();

    bool stopping() const;
    size_t threadCount() const;
    // Tasks waiting or running: 0 when the pool has nothing to do.
    size_t pendingTasks() const;

    // Whether the calling thread belongs to a pool that is shutting down:
    // long tasks look at it to end early.
    static bool stopRequested();
    // Waits on the clock for a while, as long as the calling thread's pool
    // is not shutting down: a quit ends the wait at once. False when the
    // pool is shutting down (the caller's work is cut short).
    static bool pauseUnlessStopped(double seconds);

private:
    // An idle thread, waiting to be handed a task. Each thread's lives as
    // long as the pool, so that a task's submitter may wake it after letting
    // go of the lock.
    struct Waiter {
        std::condition_variable cv;
        bool woken = false;
    };
    void work(Waiter& me);

    const std::string name_;
    const size_t maxThreads_;
    mutable std::mutex mu_;
    std::condition_variable exited_;  // a thread left work()
    mutable std::condition_variable stopped_;  // shutdown began
    struct Task {
        std::function<void()> fn;
        std::string threadName;
    };
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    std::vector<Waiter*> idle_;  // the one idle longest first
    std::deque<std::unique_ptr<Waiter>> waiters_;  // one per thread ever started
    size_t running_ = 0;  // threads inside work()
    size_t executing_ = 0;  // threads inside a task
    // Set under mu_; read without it by stopRequested(), which exchanges in
    // flight ask many times a second.
    std::atomic<bool> stopping_{false};
};

}  // namespace platform
