#include "platform/loop/OperationQueue.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/loop/Thread.h"
#include "platform/loop/ThreadPool.h"

namespace platform {

// State the worker threads share with the queue; they hold it, so that a
// queue dropped while operations run leaves them something to finish on.
struct OperationQueue::Shared {
    std::string name;
    mutable std::mutex mu;
    std::condition_variable idle;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> running;
    int maxCount = kDefaultMaxConcurrentOperationCount;
    int workers = 0;

    int width() const {
        if (maxCount > 0) return maxCount;
        // Asked once: the library reads it from a system file each time.
        static const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? static_cast<int>(n) : 2;
    }
};

void Operation::setCompletionBlock(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(completionMu_);
    completionBlock_ = std::move(fn);
}

void Operation::runCompletionBlock() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(completionMu_);
        fn.swap(completionBlock_);
    }
    if (fn) runGuarded(fn);
}

OperationQueue::OperationQueue(std::string name) : shared_(std::make_shared<Shared>()) {
    shared_->name = std::move(name);
}

OperationQueue::~OperationQueue() = default;

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        shared_->maxCount = count > 0 ? count : kDefaultMaxConcurrentOperationCount;
    }
    startWorkers(shared_);
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(shared_->mu);
    return shared_->maxCount;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    if (!op) return;
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        shared_->waiting.push_back(std::move(op));
    }
    startWorkers(shared_);
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void()> fn) {
    auto op = std::make_shared<BlockOperation>(std::move(fn));
    addOperation(op);
    return op;
}

void OperationQueue::cancelAll() {
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        for (auto& op : shared_->running) op->cancel();
        dropped.swap(shared_->waiting);
        for (auto& op : dropped) {
            op->cancel();
            op->finished_ = true;
        }
    }
    for (auto& op : dropped) op->runCompletionBlock();
    shared_->idle.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock<std::mutex> lock(shared_->mu);
    shared_->idle.wait(lock, [this] { return shared_->waiting.empty() && shared_->running.empty(); });
}

size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(shared_->mu);
    return shared_->waiting.size() + shared_->running.size();
}

void OperationQueue::startWorkers(const std::shared_ptr<Shared>& shared) {
    std::string name;
    int toStart = 0;
    {
        std::lock_guard<std::mutex> lock(shared->mu);
        int wanted = std::min<int>(shared->width(), static_cast<int>(shared->waiting.size()) +
                                                        static_cast<int>(shared->running.size()));
        toStart = wanted - shared->workers;
        if (toStart <= 0) return;
        shared->workers += toStart;
        name = shared->name;
    }
    // The queue's workers are tasks of the shared pool, so that they end
    // with it when the process exits; a pool that takes no more tasks leaves
    // the waiting operations unrun.
    for (int i = 0; i < toStart; ++i) {
        // Its work goes by the queue's name, as the queue's own threads
        // would.
        if (ThreadPool::shared().submit([shared] { work(shared); }, name)) continue;
        std::lock_guard<std::mutex> lock(shared->mu);
        --shared->workers;
    }
}

void OperationQueue::work(std::shared_ptr<Shared> shared) {
    for (;;) {
        std::shared_ptr<Operation> op;
        {
            std::lock_guard<std::mutex> lock(shared->mu);
            // A worker above the width (the width was lowered) or without
            // work leaves.
            if (shared->waiting.empty() || static_cast<int>(shared->running.size()) >= shared->width()) {
                --shared->workers;
                break;
            }
            op = std::move(shared->waiting.front());
            shared->waiting.pop_front();
            shared->running.push_back(op);
            op->executing_ = true;
        }
        if (!op->isCancelled()) runGuarded([&] { op->main(); });
        {
            std::lock_guard<std::mutex> lock(shared->mu);
            op->executing_ = false;
            op->finished_ = true;
            std::erase(shared->running, op);
        }
        op->runCompletionBlock();
        shared->idle.notify_all();
    }
    shared->idle.notify_all();
}

}  // namespace platform
