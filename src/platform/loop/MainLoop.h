#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/loop/Clock.h"

namespace platform {

class MainLoop;

// Handle of a timer started with postAfter. Cancelling is safe from any
// thread, more than once, and after the timer fired; a cancelled timer never
// runs. Dropping the handle does not cancel the timer.
class TimerToken {
public:
    TimerToken() = default;
    void cancel();
    bool valid() const { return state_ != nullptr; }
    bool cancelled() const;

private:
    friend class MainLoop;
    struct State {
        std::atomic<bool> cancelled{false};
    };
    explicit TimerToken(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// The event loop of the main thread: screens, request callbacks, timers and
// the portal logins all run here. post and postAfter may be called from any
// thread; everything else belongs to the thread that runs the loop.
class MainLoop {
public:
    explicit MainLoop(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The loop of the process. Created on first use with the real clock
    // unless a test or the program installed one with setMain.
    static MainLoop& main();
    // The same loop, held: another thread can post into it while a test
    // replaces the loop, without the old one going away mid-post.
    static std::shared_ptr<MainLoop> mainShared();
    static void setMain(std::shared_ptr<MainLoop> loop);

    Clock& clock() { return *clock_; }
    std::shared_ptr<Clock> clockPtr() { return clock_; }

    void post(std::function<void()> fn);
    TimerToken postAfter(double seconds, std::function<void()> fn);
    // A repeating timer: fn runs every interval seconds (at least 0.1 ms),
    // the first time one interval from now, until the token is cancelled.
    // Each run is due one interval after the previous one was due, so a
    // late run does not shift the ones after it.
    TimerToken postEvery(double interval, std::function<void()> fn);

    // Runs posted tasks and the timers already due until none is left;
    // returns the number of tasks run.
    int runUntilIdle();
    // Runs until quit(); waits for work in between.
    void run();
    // Run by run() each time it has done some work and is about to wait:
    // for what shows the outcome of a burst of work once (a screen to
    // draw), without waking up when nothing happened.
    void setBeforeWait(std::function<void()> fn);
    // Run after each task and each timer, on the loop's thread: for a test
    // that looks at what every step leaves on the screen, where a frame is
    // drawn only once a burst of them has run.
    void setAfterTask(std::function<void()> fn);
    void quit();

    // Manual clock only: moves time forward by seconds, running every timer
    // that falls due in the order of its due time (with the clock set to
    // that time), and the posted tasks in between.
    void advance(double seconds);

    // Runs the loop until pred() holds or timeoutSeconds of real time have
    // passed, waiting for work posted by other threads; returns pred().
    // For tests and synchronous bridges.
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds = 10.0);
    // The same, with pred() asked before and after every task, so that it
    // stops at the very task that made pred() hold: what that task posted
    // has not run yet. For measurements that end at one event: pred() must
    // turn true through the loop's own work, since the loop sleeps until work
    // comes instead of waking every few milliseconds to ask it.
    bool runUntilTaskMakes(const std::function<bool()>& pred, double timeoutSeconds = 10.0);
    // Runs the loop for `seconds` of real time, asleep whenever no work is
    // there: woken only by a post, a due timer or the end. For measurements
    // that must not count the loop's own waking.
    void runFor(double seconds);

    // Whether the calling thread is the one that runs (or last ran) the loop.
    bool isLoopThread() const;
    // Binds the loop to the calling thread (done by run/runUntilIdle too).
    void bindToCurrentThread();

    size_t pendingTimers() const;
    // Tasks posted and not yet run.
    size_t pendingTasks() const;

private:
    // Waits on cv_ (at most seconds, when not negative); lock holds mu_.
    void waitForWork(std::unique_lock<std::mutex>& lock, double seconds = -1);
    struct Timer {
        double due;
        uint64_t seq;
        std::function<void()> fn;
        std::shared_ptr<TimerToken::State> state;
        double interval = 0;  // repeating timers only
    };
    TimerToken schedule(double due, double interval, std::function<void()> fn);
    // Runs the first posted task, or else the first timer due by now; false
    // when there is neither.
    bool runNext(double now);
    // With mu_ held: takes the first live timer due by now out of the queue.
    bool takeDueTimer(double now, Timer& t);
    void runTimer(Timer& t);
    // With mu_ held: sleeps until a post, the next timer due by a real clock,
    // or `deadline`.
    void sleepUntilWork(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);
    bool runOneDueTimer(double now);
    double nextDue() const;  // clock-time of the next live timer, or +inf
    double nextDueLocked() const;  // the same, with mu_ held

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    int waiters_ = 0;  // threads in waitForWork, under mu_
    std::deque<std::function<void()>> tasks_;
    std::multimap<std::pair<double, uint64_t>, Timer> timers_;
    static constexpr size_t kFirstSweep = 64;
    size_t sweepAt_ = kFirstSweep;  // queue size that sweeps out cancelled timers
    uint64_t seq_ = 0;
    bool quit_ = false;
    std::atomic<std::thread::id> thread_;
    std::function<void()> beforeWait_;  // loop thread only
    std::function<void()> afterTask_;   // loop thread only
};

}  // namespace platform
