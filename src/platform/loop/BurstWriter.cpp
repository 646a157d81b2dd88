#include "platform/loop/BurstWriter.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/loop/Thread.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* futexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

struct BurstWriter::Slot {
    Slot(std::chrono::milliseconds gatherFor, std::function<void()> runWork)
        : gather(gatherFor), work(std::move(runWork)) {}

    const std::chrono::milliseconds gather;
    const std::function<void()> work;
    // Under the runner's lock.
    bool wanted = false;   // a run is asked for and not yet begun
    bool running = false;  // the thread is in the work
    bool hurry = false;    // a caller waits: no gathering
    bool stopped = false;  // requests run on their callers
    SteadyClock::time_point due{};  // when the run asked for is to begin at the latest
};

// The thread sleeps on a word of its own rather than on a condition
// variable: a condition variable's lock, taken back after a wait, costs a
// wake-up call at every unlock, two more system calls per burst than the
// sleeps themselves.
class BurstWriter::Runner : public std::enable_shared_from_this<Runner> {
public:
    // own: the thread of one writer, which ends when that writer stops.
    Runner(std::string name, bool own) : name_(std::move(name)), own_(own) {}

    // Made through here, so that endThreads() reaches every runner.
    static std::shared_ptr<Runner> make(std::string name, bool own) {
        auto runner = std::make_shared<Runner>(std::move(name), own);
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mu);
        // Once the threads have ended, a new writer runs on its callers too.
        runner->ending_ = r.ended;
        std::erase_if(r.runners, [](const std::weak_ptr<Runner>& w) { return w.expired(); });
        r.runners.push_back(runner);
        return runner;
    }

    static void endAll() {
        std::vector<std::shared_ptr<Runner>> runners;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> lock(r.mu);
            r.ended = true;
            for (const auto& w : r.runners) {
                if (auto runner = w.lock()) runners.push_back(std::move(runner));
            }
            if (current()) runners.push_back(*current());
        }
        for (const auto& runner : runners) runner->endThread();
    }

    static std::shared_ptr<Runner> shared() {
        static const bool once = [] {
            current() = fresh();
            // A forked child has no writer thread: its writers get a runner
            // of their own, as if the thread had been theirs, and those made
            // before the fork keep the parent's (their work is the parent's).
            // Not registered (endAll() finds it as the current one): a lock
            // another thread held at the fork stays held in the child.
            ::pthread_atfork(nullptr, nullptr,
                             [] { current() = new std::shared_ptr<Runner>(std::make_shared<Runner>("qn-writer", false)); });
            return true;
        }();
        (void)once;
        return *current();
    }

    void attach(const std::shared_ptr<Slot>& slot) {
        std::lock_guard<std::mutex> lock(mu_);
        slots_.push_back(slot);
    }

    void request(const std::shared_ptr<Slot>& slot) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Once the thread has ended, as once stopped.
            if (!slot->stopped && !ending_) {
                if (!slot->wanted) {
                    slot->wanted = true;
                    slot->due = SteadyClock::now() + slot->gather;
                    // A thread gathering for a later run looks at its time again.
                    wake = gathering_ && slot->due < gatherUntil_;
                }
                if (!thread_.joinable()) {
                    thread_ = std::thread([self = shared_from_this()] { self->run(); });
                    threadId_ = thread_.get_id();
                }
                // A busy thread looks again before it sleeps. One wake serves
                // every request until the thread has run: the requests made
                // before it is back on the processor find it no longer asleep,
                // and cost no system call of their own.
                wake = wake || idle_;
                if (!wake) return;
                idle_ = gathering_ = false;
                markWake();
            }
        }
        if (wake) {
            wakeSleeper();
        } else {
            slot->work();
        }
    }

    void drain(const std::shared_ptr<Slot>& slot) {
        std::unique_lock<std::mutex> lock(mu_);
        if (onThread()) {
            // Another writer's work waits for this one: the thread is here.
            if (slot->wanted && !slot->running) runSlot(lock, slot);
            return;
        }
        if (slot->wanted) hurry(lock, slot);
        done_.wait(lock, [&] { return !slot->wanted && !slot->running; });
    }

    void stop(const std::shared_ptr<Slot>& slot) {
        std::thread thread;
        {
            std::unique_lock<std::mutex> lock(mu_);
            slot->stopped = true;
            if (onThread()) {
                // From work on the thread: what is asked runs here, or, from
                // the writer's own work, once that returns (run() lets it go).
                if (slot->wanted && !slot->running) runSlot(lock, slot);
                if (!slot->running) detach(slot);
                if (own_) {
                    ending_ = true;
                    thread_.detach();
                }
                return;
            }
            if (slot->wanted) hurry(lock, slot);
            done_.wait(lock, [&] { return !slot->wanted && !slot->running; });
            detach(slot);
            if (!own_) return;
            ending_ = true;
            markWake();
            thread = std::move(thread_);
        }
        wakeSleeper();
        // No lock is held while waiting: the work may call back into its owner.
        if (thread.joinable()) thread.join();
    }

private:
    // Every runner made, and whether their threads have been ended. Never
    // freed: writers outlive static destructors.
    struct Registry {
        std::mutex mu;
        std::vector<std::weak_ptr<Runner>> runners;
        bool ended = false;
    };
    static Registry& registry() {
        static Registry* r = new Registry;
        return *r;
    }

    // Never freed: writers of objects that outlive static destructors (the
    // log, analytics) share it.
    static std::shared_ptr<Runner>*& current() {
        static std::shared_ptr<Runner>* runner = nullptr;
        return runner;
    }
    static std::shared_ptr<Runner>* fresh() { return new std::shared_ptr<Runner>(make("qn-writer", false)); }

    // Lets the thread run what is asked, then ends it and waits for it; the
    // requests from then on run on their callers.
    void endThread() {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mu_);
            ending_ = true;
            if (!thread_.joinable()) return;
            // From work on the thread itself: it ends once that work returns.
            if (onThread()) {
                thread_.detach();
                return;
            }
            markWake();
            thread = std::move(thread_);
        }
        wakeSleeper();
        thread.join();
    }

    // Still true on a thread let go by a stop from its own work.
    bool onThread() const { return threadId_ == std::this_thread::get_id(); }

    // With mu_ held: a slot that is stopped or waited for runs without
    // gathering.
    void hurry(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Slot>& slot) {
        slot->hurry = true;
        if (!idle_ && !gathering_) return;  // it looks before it sleeps
        idle_ = gathering_ = false;
        markWake();
        lock.unlock();
        wakeSleeper();
        lock.lock();
    }

    void detach(const std::shared_ptr<Slot>& slot) { std::erase(slots_, slot); }

    bool anyWanted() const {
        return std::any_of(slots_.begin(), slots_.end(), [](const auto& s) { return s->wanted; });
    }

    // With mu_ held: when the gathering for the runs asked for ends, the
    // earliest time a writer asked for; nothing when one may not wait.
    std::optional<SteadyClock::time_point> gatherDeadline() const {
        if (ending_) return std::nullopt;
        std::optional<SteadyClock::time_point> until;
        for (const auto& s : slots_) {
            if (!s->wanted) continue;
            if (s->hurry || s->stopped) return std::nullopt;
            if (!until || s->due < *until) until = s->due;
        }
        return until;
    }

    void runSlot(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Slot>& slot) {
        slot->wanted = false;
        slot->hurry = false;
        slot->running = true;
        lock.unlock();
        slot->work();
        lock.lock();
        slot->running = false;
        done_.notify_all();
    }

    void run() {
        setCurrentThreadName(name_);
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            while (!anyWanted() && !ending_) sleep(lock, idle_, std::nullopt);
            if (!anyWanted()) return;  // ended, and everything asked for has run
            // One gathering for every writer with work: the burst that asked
            // one of them usually asks the others too.
            for (;;) {
                const std::optional<SteadyClock::time_point> until = gatherDeadline();
                if (!until || *until <= SteadyClock::now()) break;
                gatherUntil_ = *until;
                sleep(lock, gathering_, until);
            }
            // A copy: a work may stop writers, its own included.
            const std::vector<std::shared_ptr<Slot>> slots = slots_;
            for (const auto& slot : slots) {
                if (!slot->wanted) continue;
                runSlot(lock, slot);
                // Stopped from its own work: let go once nothing more is asked.
                if (slot->stopped && !slot->wanted) detach(slot);
            }
        }
    }

    // Called with lock held on mu_: marks the thread asleep in `asleep` and
    // sleeps until woken or until `until`.
    void sleep(std::unique_lock<std::mutex>& lock, bool& asleep, std::optional<SteadyClock::time_point> until) {
        asleep = true;
        // A wake marked after this reading makes the sleep return at once.
        const uint32_t seen = wakeups_.load(std::memory_order_relaxed);
        lock.unlock();
        timespec timeout{};
        if (until) {
            const auto left = std::max(SteadyClock::duration::zero(), *until - SteadyClock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        // Returns early on a signal or a wake meant for an earlier sleep; the
        // callers look at their conditions again.
        ::syscall(SYS_futex, futexWord(wakeups_), FUTEX_WAIT_PRIVATE, seen, until ? &timeout : nullptr, nullptr, 0);
        lock.lock();
        asleep = false;
    }

    // Called with mu_ held: ends the thread's sleep; wakeSleeper() after
    // unlocking makes the system call.
    void markWake() { wakeups_.fetch_add(1, std::memory_order_relaxed); }
    void wakeSleeper() {
        ::syscall(SYS_futex, futexWord(wakeups_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    const std::string name_;
    const bool own_;
    std::mutex mu_;
    std::condition_variable done_;      // for drain() and stop(): a run has ended
    std::atomic<uint32_t> wakeups_{0};  // the word the thread sleeps on
    std::thread thread_;
    std::thread::id threadId_;
    std::vector<std::shared_ptr<Slot>> slots_;
    bool idle_ = false;       // the thread waits for a request
    bool gathering_ = false;  // the thread waits for the rest of a burst
    SteadyClock::time_point gatherUntil_{};  // while gathering: when it ends
    bool ending_ = false;
};

BurstWriter::BurstWriter(std::shared_ptr<Runner> runner, std::chrono::milliseconds gather,
                         std::function<void()> work, bool threaded)
    : slot_(std::make_shared<Slot>(gather, std::move(work))) {
    if (!threaded) {
        slot_->stopped = true;
        return;
    }
    runner_ = std::move(runner);
    runner_->attach(slot_);
}

BurstWriter::BurstWriter(std::string threadName, std::chrono::milliseconds gather, std::function<void()> work,
                         bool threaded)
    : BurstWriter(threaded ? Runner::make(std::move(threadName), true) : nullptr, gather, std::move(work), threaded) {}

BurstWriter::BurstWriter(Shared, std::chrono::milliseconds gather, std::function<void()> work, bool threaded)
    : BurstWriter(threaded ? Runner::shared() : nullptr, gather, std::move(work), threaded) {}

BurstWriter::~BurstWriter() { stop(); }

void BurstWriter::request() {
    if (runner_) {
        runner_->request(slot_);
    } else {
        slot_->work();
    }
}

void BurstWriter::drain() {
    if (runner_) runner_->drain(slot_);
}

void BurstWriter::stop() {
    if (runner_) runner_->stop(slot_);
}

void BurstWriter::endThreads() { Runner::endAll(); }

}  // namespace platform
