#include "platform/loop/BurstWriter.h"

#include <utility>

#include "platform/loop/Thread.h"

namespace platform {

BurstWriter::BurstWriter(std::string threadName, std::chrono::milliseconds gather, std::function<void()> work,
                         bool threaded)
    : threadName_(std::move(threadName)), gather_(gather), work_(std::move(work)), stopped_(!threaded) {}

BurstWriter::~BurstWriter() { stop(); }

void BurstWriter::request() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!stopped_) {
            wanted_ = true;
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            // A busy thread looks again before it waits.
            if (idle_) cv_.notify_all();
            return;
        }
    }
    work_();
}

void BurstWriter::run() {
    setCurrentThreadName(threadName_);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        idle_ = true;
        cv_.wait(lock, [this] { return wanted_ || stopped_; });
        idle_ = false;
        if (!wanted_) return;  // stopped, and everything asked for has run
        cv_.wait_for(lock, gather_, [this] { return hurry_ || stopped_; });
        hurry_ = false;
        wanted_ = false;
        running_ = true;
        lock.unlock();
        work_();
        lock.lock();
        running_ = false;
        cv_.notify_all();
    }
}

void BurstWriter::drain() {
    std::unique_lock<std::mutex> lock(mu_);
    if (wanted_) {
        hurry_ = true;
        cv_.notify_all();
    }
    cv_.wait(lock, [this] { return !wanted_ && !running_; });
}

void BurstWriter::stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = true;
        cv_.notify_all();
        thread = std::move(thread_);
    }
    // No lock is held while waiting: the work may call back into its owner.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace platform
