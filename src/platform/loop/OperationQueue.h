#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// A unit of background work. Long operations look at isCancelled() now and
// then and stop early once it is set; an operation cancelled before it
// started never runs main().
class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const { return executing_; }
    bool isFinished() const { return finished_; }

    // Runs once when the operation has finished on its queue: after main(),
    // or in its place when the operation was cancelled before it started
    // (also when cancelAll dropped it). It runs on the thread that finished
    // the operation and is let go after its call.
    void setCompletionBlock(std::function<void()> fn);

private:
    friend class OperationQueue;
    void runCompletionBlock();

    std::mutex completionMu_;
    std::function<void()> completionBlock_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

// An operation made of a function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> fn) : fn_(std::move(fn)) {}
    void main() override {
        if (fn_) fn_();
    }

private:
    std::function<void()> fn_;
};

// Runs operations in the order added, at most maxConcurrentOperationCount at
// a time, on threads of the shared pool (ThreadPool::shared()); while they
// run its operations, their work goes by the queue's name
// (currentThreadName). Dropping the queue does not wait:
// operations already added still run to their end, unless the process exits
// first (the pool then drops the waiting ones).
class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;  // the machine's cores

    explicit OperationQueue(std::string name = "qn-opqueue");
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Values below 1 mean the default. A larger width starts waiting
    // operations at once.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    void addOperation(std::shared_ptr<Operation> op);
    std::shared_ptr<Operation> addOperationWithBlock(std::function<void()> fn);

    // Cancels every operation of the queue: the waiting ones are dropped
    // without running, the running ones see isCancelled() and end on their own.
    void cancelAll();
    // Blocks until no operation waits or runs.
    void waitUntilAllOperationsAreFinished();
    // Operations waiting or running.
    size_t operationCount() const;

private:
    struct Shared;
    static void startWorkers(const std::shared_ptr<Shared>& shared);
    static void work(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
