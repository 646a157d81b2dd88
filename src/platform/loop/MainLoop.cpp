#include "platform/loop/MainLoop.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace platform {

namespace {
std::mutex gMainMu;
std::shared_ptr<MainLoop> gMain;
}  // namespace

void TimerToken::cancel() {
    if (state_) state_->cancelled.store(true);
}

bool TimerToken::cancelled() const { return state_ && state_->cancelled.load(); }

MainLoop::MainLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    thread_.store(std::this_thread::get_id());
}

MainLoop::~MainLoop() = default;

MainLoop& MainLoop::main() { return *mainShared(); }

std::shared_ptr<MainLoop> MainLoop::mainShared() {
    std::lock_guard<std::mutex> lock(gMainMu);
    if (!gMain) gMain = std::make_shared<MainLoop>();
    return gMain;
}

void MainLoop::setMain(std::shared_ptr<MainLoop> loop) {
    std::shared_ptr<MainLoop> old;
    {
        std::lock_guard<std::mutex> lock(gMainMu);
        old = std::move(gMain);
        gMain = std::move(loop);
    }
    // The old loop (and the tasks it still holds) is released outside the lock.
}

void MainLoop::post(std::function<void()> fn) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mu_);
        tasks_.push_back(std::move(fn));
        wake = waiters_ > 0;
    }
    if (wake) cv_.notify_all();
}

TimerToken MainLoop::postAfter(double seconds, std::function<void()> fn) {
    return schedule(clock_->monotonic() + (seconds > 0 ? seconds : 0), 0, std::move(fn));
}

TimerToken MainLoop::postEvery(double interval, std::function<void()> fn) {
    // A shorter interval would keep runUntilIdle busy for ever.
    constexpr double kMinimumInterval = 0.0001;
    interval = std::max(interval, kMinimumInterval);
    return schedule(clock_->monotonic() + interval, interval, std::move(fn));
}

TimerToken MainLoop::schedule(double due, double interval, std::function<void()> fn) {
    auto state = std::make_shared<TimerToken::State>();
    bool wake;
    // Released after the lock: a callback may hold what posts on release.
    std::vector<Timer> swept;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A cancelled timer stays queued until its time; one set again and
        // again for a far end (a session's) would pile up its copies. They
        // are swept out whenever the queue has doubled since the last sweep.
        if (timers_.size() >= sweepAt_) {
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->second.state->cancelled.load()) {
                    swept.push_back(std::move(it->second));
                    it = timers_.erase(it);
                } else {
                    ++it;
                }
            }
            sweepAt_ = std::max(kFirstSweep, 2 * timers_.size());
        }
        uint64_t seq = ++seq_;
        timers_.emplace(std::make_pair(due, seq), Timer{due, seq, std::move(fn), state, interval});
        wake = waiters_ > 0;
    }
    if (wake) cv_.notify_all();
    return TimerToken(state);
}

bool MainLoop::runNext(double now) {
    // One look under the lock for a task or else a due timer: every taking
    // of the lock is a chance to meet another thread's post and sleep on it.
    std::function<void()> fn;
    Timer t;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!tasks_.empty()) {
            fn = std::move(tasks_.front());
            tasks_.pop_front();
        } else if (!takeDueTimer(now, t)) {
            return false;
        }
    }
    if (t.state) {
        runTimer(t);
    } else if (fn) {
        fn();
        if (afterTask_) afterTask_();
    }
    return true;
}

bool MainLoop::takeDueTimer(double now, Timer& t) {
    for (;;) {
        if (timers_.empty()) return false;
        auto it = timers_.begin();
        if (it->second.state->cancelled.load()) {
            timers_.erase(it);
            continue;
        }
        if (it->first.first > now) return false;
        t = std::move(it->second);
        timers_.erase(it);
        return true;
    }
}

bool MainLoop::runOneDueTimer(double now) {
    Timer t;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!takeDueTimer(now, t)) return false;
    }
    runTimer(t);
    return true;
}

void MainLoop::runTimer(Timer& t) {
    if (!t.state->cancelled.load() && t.fn) {
        t.fn();
        if (afterTask_) afterTask_();
    }
    if (t.interval > 0 && !t.state->cancelled.load()) {
        // Due again one interval after this run was due; the run itself may
        // have cancelled the timer.
        std::lock_guard<std::mutex> lock(mu_);
        const double due = t.due + t.interval;
        const uint64_t seq = ++seq_;
        t.seq = seq;
        t.due = due;
        timers_.emplace(std::make_pair(due, seq), std::move(t));
    }
}

double MainLoop::nextDue() const {
    std::lock_guard<std::mutex> lock(mu_);
    return nextDueLocked();
}

double MainLoop::nextDueLocked() const {
    for (const auto& [key, t] : timers_) {
        if (!t.state->cancelled.load()) return key.first;
    }
    return std::numeric_limits<double>::infinity();
}

int MainLoop::runUntilIdle() {
    bindToCurrentThread();
    int ran = 0;
    while (runNext(clock_->monotonic())) ++ran;
    return ran;
}

void MainLoop::run() {
    bindToCurrentThread();
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = false;
    }
    for (;;) {
        if (runUntilIdle() > 0 && beforeWait_) beforeWait_();
        std::unique_lock<std::mutex> lock(mu_);
        if (quit_) return;
        if (!tasks_.empty()) continue;
        const double due = nextDueLocked();
        if (due == std::numeric_limits<double>::infinity()) {
            waitForWork(lock);
        } else {
            double wait = due - clock_->monotonic();
            if (wait > 0) {
                if (clock_->isManual()) {
                    // A manual clock never moves by itself: wait for work only.
                    waitForWork(lock);
                } else {
                    waitForWork(lock, wait);
                }
            }
        }
    }
}

void MainLoop::waitForWork(std::unique_lock<std::mutex>& lock, double seconds) {
    // Only a waiting loop is woken: a post costs no system call otherwise.
    ++waiters_;
    if (seconds < 0) {
        cv_.wait(lock);
    } else {
        cv_.wait_for(lock, std::chrono::duration<double>(seconds));
    }
    --waiters_;
}

void MainLoop::setBeforeWait(std::function<void()> fn) { beforeWait_ = std::move(fn); }

void MainLoop::setAfterTask(std::function<void()> fn) { afterTask_ = std::move(fn); }

void MainLoop::quit() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
    }
    cv_.notify_all();
}

void MainLoop::advance(double seconds) {
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    if (!manual) {
        clock_->sleepFor(seconds);
        runUntilIdle();
        return;
    }
    const double target = manual->monotonic() + seconds;
    for (;;) {
        runUntilIdle();
        double due = nextDue();
        if (due > target) break;
        double now = manual->monotonic();
        if (due > now) manual->add(due - now);
        runOneDueTimer(due);
    }
    double now = manual->monotonic();
    if (target > now) manual->add(target - now);
    runUntilIdle();
}

bool MainLoop::runUntilTaskMakes(const std::function<bool()>& pred, double timeoutSeconds) {
    bindToCurrentThread();
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    for (;;) {
        if (pred()) return true;
        if (runNext(clock_->monotonic())) continue;
        if (steady_clock::now() >= deadline) return pred();
        std::unique_lock<std::mutex> lock(mu_);
        if (tasks_.empty()) sleepUntilWork(lock, deadline);
    }
}

void MainLoop::runFor(double seconds) {
    bindToCurrentThread();
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    for (;;) {
        runUntilIdle();
        if (steady_clock::now() >= deadline) return;
        std::unique_lock<std::mutex> lock(mu_);
        if (tasks_.empty()) sleepUntilWork(lock, deadline);
    }
}

void MainLoop::sleepUntilWork(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    double wait = duration<double>(deadline - steady_clock::now()).count();
    if (!clock_->isManual()) {
        // A real clock's timer falls due by time alone.
        wait = std::min(wait, nextDueLocked() - clock_->monotonic());
    }
    if (wait > 0) waitForWork(lock, wait);
}

bool MainLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    bindToCurrentThread();
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    for (;;) {
        runUntilIdle();
        if (pred()) return true;
        if (steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mu_);
        if (!tasks_.empty()) continue;
        // Wake at least every few milliseconds: the predicate may turn true
        // through work done off the loop, and real timers fall due by time.
        waitForWork(lock, 0.005);
    }
}

bool MainLoop::isLoopThread() const { return thread_.load() == std::this_thread::get_id(); }

void MainLoop::bindToCurrentThread() { thread_.store(std::this_thread::get_id()); }

size_t MainLoop::pendingTimers() const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const auto& [key, t] : timers_) {
        if (!t.state->cancelled.load()) ++n;
    }
    return n;
}

size_t MainLoop::pendingTasks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return tasks_.size();
}

}  // namespace platform
