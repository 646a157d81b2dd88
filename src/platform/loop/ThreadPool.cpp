#include "platform/loop/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/loop/Clock.h"
#include "platform/loop/Thread.h"

namespace platform {

namespace {

thread_local const ThreadPool* tPool = nullptr;

// Destroyed at exit before anything constructed earlier, the main loop
// included: the pool is made on first use, long after the loop's holder.
// The pool itself is never freed, so that a thread it had to leave behind
// never finds it gone.
struct SharedPool {
    ThreadPool* pool = new ThreadPool("qn-global", ThreadPool::kSharedMaxThreads);
    ~SharedPool() { pool->shutdown(); }
};

}  // namespace

ThreadPool::ThreadPool(std::string threadName, size_t maxThreads)
    : name_(std::move(threadName)), maxThreads_(maxThreads > 0 ? maxThreads : 1) {}

ThreadPool::~ThreadPool() { shutdown(); }

ThreadPool& ThreadPool::shared() {
    static SharedPool s;
    return *s.pool;
}

bool ThreadPool::submit(std::function<void()> fn, std::string threadName) {
    if (!fn) return true;
    Waiter* wake = nullptr;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) return false;
        tasks_.push_back({std::move(fn), std::move(threadName)});
        if (!idle_.empty()) {
            wake = idle_.back();
            idle_.pop_back();
            wake->woken = true;
        } else if (threads_.size() < maxThreads_) {
            ++running_;
            Waiter& w = *waiters_.emplace_back(std::make_unique<Waiter>());
            threads_.emplace_back([this, &w] { work(w); });
        }
    }
    // Woken with the lock free: woken under it, the thread would find the
    // lock held and sleep again at once, a wake-up more for every task.
    if (wake) wake->cv.notify_one();
    return true;
}

void ThreadPool::work(Waiter& me) {
    tPool = this;
    setCurrentThreadName(name_);
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_) {
        if (tasks_.empty()) {
            idle_.push_back(&me);
            me.cv.wait(lock, [&] { return me.woken || stopping_.load(); });
            if (!me.woken) idle_.erase(std::find(idle_.begin(), idle_.end(), &me));
            me.woken = false;
            continue;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++executing_;
        lock.unlock();
        // The thread keeps the pool's name; the task's is known to the
        // thread alone (see setCurrentTaskName).
        setCurrentTaskName(task.threadName);
        runGuarded(task.fn);
        task.fn = nullptr;  // what the task holds goes before the pool may be
        lock.lock();
        --executing_;
    }
    --running_;
    exited_.notify_all();
}

void ThreadPool::shutdown() {
    std::vector<std::thread> threads;
    std::deque<Task> dropped;
    {
        std::unique_lock<std::mutex> lock(mu_);
        stopping_ = true;
        stopped_.notify_all();
        dropped.swap(tasks_);
        for (Waiter* w : idle_) w->cv.notify_one();
        // A task that ends the process from a pool thread lands here on that
        // thread, which cannot wait for itself.
        const size_t self = tPool == this ? 1 : 0;
        const bool allExited = exited_.wait_for(lock, std::chrono::duration<double>(kShutdownWaitSeconds),
                                                [&] { return running_ <= self; });
        threads.swap(threads_);
        if (!allExited) {
            std::fprintf(stderr, "%s: %zu task(s) still running at shutdown, left behind\n", name_.c_str(),
                         running_ - self);
        }
        for (std::thread& t : threads) {
            if (t.get_id() == std::this_thread::get_id() || !allExited) t.detach();
        }
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    // The dropped tasks are destroyed here, outside the lock.
}

bool ThreadPool::stopping() const { return stopping_.load(); }

size_t ThreadPool::threadCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return threads_.size();
}

size_t ThreadPool::pendingTasks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return tasks_.size() + executing_;
}

bool ThreadPool::stopRequested() { return tPool != nullptr && tPool->stopping(); }

bool ThreadPool::pauseUnlessStopped(double seconds) {
    const ThreadPool* pool = tPool;
    Clock& clock = Clock::current();
    // A manual clock only moves forward; off the pool nothing can stop.
    if (pool == nullptr || clock.isManual()) {
        clock.sleepFor(seconds);
        return !stopRequested();
    }
    std::unique_lock<std::mutex> lock(pool->mu_);
    if (seconds > 0) {
        pool->stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [pool] { return pool->stopping_.load(); });
    }
    return !pool->stopping_.load();
}

}  // namespace platform
