#include "platform/loop/Dispatch.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/loop/MainLoop.h"
#include "platform/loop/Thread.h"

namespace platform {

namespace {

// The shared pool. Background tasks here block on the network (synchronous
// lookups at start-up), so a task never waits for a free thread: when none
// is idle the pool grows, up to a bound. Threads stay once started.
// The pool is never destroyed: its threads may still be waiting or running
// when the process exits, and must not find it gone.
class Pool {
public:
    void add(std::function<void()> fn) {
        bool grow = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            tasks_.push_back(std::move(fn));
            if (idle_ < tasks_.size() && threads_ < kMaxThreads) {
                ++threads_;
                grow = true;
            }
        }
        if (grow) {
            startThread("qn-global", [this] { work(); });
        } else {
            cv_.notify_one();
        }
    }

private:
    static constexpr size_t kMaxThreads = 64;

    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mu_);
                ++idle_;
                cv_.wait(lock, [this] { return !tasks_.empty(); });
                --idle_;
                fn = std::move(tasks_.front());
                tasks_.pop_front();
            }
            runGuarded(fn);
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void Dispatch::global(std::function<void()> fn) {
    if (fn) pool().add(std::move(fn));
}

void Dispatch::main(std::function<void()> fn) {
    if (fn) MainLoop::main().post(std::move(fn));
}

}  // namespace platform
