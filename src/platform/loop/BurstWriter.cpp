#include "platform/loop/BurstWriter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <utility>

#include "platform/loop/Thread.h"

namespace platform {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* futexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

BurstWriter::BurstWriter(std::string threadName, std::chrono::milliseconds gather, std::function<void()> work,
                         bool threaded)
    : threadName_(std::move(threadName)), gather_(gather), work_(std::move(work)), stopped_(!threaded) {}

BurstWriter::~BurstWriter() { stop(); }

void BurstWriter::markWake() { wakeups_.fetch_add(1, std::memory_order_relaxed); }

void BurstWriter::wakeSleeper() {
    ::syscall(SYS_futex, futexWord(wakeups_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void BurstWriter::sleep(std::unique_lock<std::mutex>& lock, bool& asleep,
                        std::optional<std::chrono::nanoseconds> limit) {
    asleep = true;
    // A wake marked after this reading makes the sleep return at once.
    const uint32_t seen = wakeups_.load(std::memory_order_relaxed);
    lock.unlock();
    timespec timeout{};
    if (limit) {
        timeout.tv_sec = static_cast<time_t>(limit->count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(limit->count() % 1000000000);
    }
    // Returns early on a signal or a wake meant for an earlier sleep; the
    // callers look at their conditions again.
    ::syscall(SYS_futex, futexWord(wakeups_), FUTEX_WAIT_PRIVATE, seen, limit ? &timeout : nullptr, nullptr, 0);
    lock.lock();
    asleep = false;
}

void BurstWriter::request() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!stopped_) {
            wanted_ = true;
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            // A busy or gathering thread looks again before it sleeps. One
            // wake serves every request until the thread has run: the
            // requests made before it is back on the processor find it no
            // longer idle, and cost no system call of their own.
            wake = idle_;
            if (!wake) return;
            idle_ = false;
            markWake();
        }
    }
    if (wake) {
        wakeSleeper();
    } else {
        work_();
    }
}

void BurstWriter::run() {
    setCurrentThreadName(threadName_);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        while (!wanted_ && !stopped_) sleep(lock, idle_, std::nullopt);
        if (!wanted_) return;  // stopped, and everything asked for has run
        const auto until = std::chrono::steady_clock::now() + gather_;
        while (!hurry_ && !stopped_) {
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero()) break;
            sleep(lock, gathering_, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
        }
        hurry_ = false;
        wanted_ = false;
        running_ = true;
        lock.unlock();
        work_();
        lock.lock();
        running_ = false;
        done_.notify_all();
    }
}

void BurstWriter::drain() {
    std::unique_lock<std::mutex> lock(mu_);
    if (wanted_) {
        hurry_ = true;
        markWake();
        lock.unlock();
        wakeSleeper();
        lock.lock();
    }
    done_.wait(lock, [this] { return !wanted_ && !running_; });
}

void BurstWriter::stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = true;
        markWake();
        thread = std::move(thread_);
    }
    wakeSleeper();
    // No lock is held while waiting: the work may call back into its owner.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace platform
