#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/OperationQueue.h"
#include "platform/loop/Thread.h"
#include "platform/loop/ThreadPool.h"
#include "platform/net/Http.h"
#include "tests/ProcessThreads.h"
#include "tests/platform/TestServer.h"

using namespace platform;

namespace {

// Waits (for real, bounded) until pred holds; for state other threads change.
bool eventually(const std::function<bool()>& pred, double seconds = 5.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A gate operations wait at until the test opens it.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mu);
            open = true;
        }
        cv.notify_all();
    }
};

// Waits until cancelled (or a time-out, which the test then sees as a fault).
class UntilCancelled : public Operation {
public:
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    void main() override {
        started = true;
        sawCancel = eventually([this] { return isCancelled(); });
    }
};

class Counting : public Operation {
public:
    std::atomic<int>* runs;
    explicit Counting(std::atomic<int>* r) : runs(r) {}
    void main() override { ++*runs; }
};

HttpRequest silentRequest(const SilentPeer& peer) {
    HttpRequest r;
    r.url = peer.url();
    r.timeoutSeconds = 60;
    return r;
}

}  // namespace

TEST(ThreadPool, GrowsToItsBoundThenTasksWaitTheirTurn) {
    ThreadPool pool("qn-test-pool", 3);
    Gate gate;
    std::atomic<int> started{0}, done{0};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pool.submit([&] {
            ++started;
            gate.wait();
            ++done;
        }));
    ASSERT_TRUE(eventually([&] { return started == 3; }));
    EXPECT_EQ(pool.threadCount(), 3u);
    EXPECT_EQ(pool.pendingTasks(), 5u);  // three running, two waiting
    gate.release();
    EXPECT_TRUE(eventually([&] { return done == 5; }));
    EXPECT_EQ(pool.threadCount(), 3u);
    EXPECT_TRUE(eventually([&] { return pool.pendingTasks() == 0; }));
}

TEST(ThreadPool, ShutdownEndsRunningExchangesDropsWaitingTasksAndJoins) {
    SilentPeer peer;
    ThreadPool pool("qn-test-pool", 1);
    std::atomic<bool> started{false};
    std::optional<HttpResponse> response;
    std::atomic<int> laterRuns{0};
    ASSERT_TRUE(pool.submit([&] {
        started = true;
        response = Http::perform(silentRequest(peer));  // 60 s unless the shutdown ends it
    }));
    ASSERT_TRUE(pool.submit([&] { ++laterRuns; }));
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    pool.shutdown();
    ASSERT_TRUE(response.has_value());
    ASSERT_TRUE(response->error.has_value());
    EXPECT_EQ(response->error->domain, kHttpErrorDomainHttp);
    EXPECT_EQ(response->error->code, kHttpErrorCancelled);
    EXPECT_EQ(laterRuns, 0);
    EXPECT_EQ(pool.threadCount(), 0u);
    EXPECT_FALSE(pool.submit([&] { ++laterRuns; }));
    EXPECT_EQ(laterRuns, 0);
}

TEST(ThreadPool, ExitWithExchangesInFlightEndsThemBeforeTheMainLoopGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exchanges still running when the process exits must neither keep it
    // alive until their time-out nor post into the destroyed main loop.
    EXPECT_EXIT(
        {
            SilentPeer peer;
            MainLoop::main();
            std::atomic<int> running{0};
            for (int i = 0; i < 4; ++i) Http::start(silentRequest(peer), [](const HttpResponse&) { std::abort(); });
            Dispatch::global([&] {
                ++running;
                Http::perform(silentRequest(peer));
            });
            eventually([&] { return running == 1; });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OperationQueue, RunsNoMoreThanItsWidthAtOnce) {
    for (int width : {1, 3}) {
        SCOPED_TRACE(width);
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(width);
        Gate gate;
        std::atomic<int> running{0}, most{0}, done{0};
        for (int i = 0; i < 8; ++i) {
            queue.addOperationWithBlock([&] {
                int now = ++running;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                gate.wait();
                --running;
                ++done;
            });
        }
        ASSERT_TRUE(eventually([&] { return running == width; }));
        EXPECT_EQ(queue.operationCount(), 8u);
        gate.release();
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done, 8);
        EXPECT_EQ(most, width);
        EXPECT_EQ(queue.operationCount(), 0u);
    }
}

TEST(OperationQueue, CancelAllReachesRunningAndDropsWaiting) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<UntilCancelled>();
    std::atomic<int> laterRuns{0};
    auto later = std::make_shared<Counting>(&laterRuns);
    queue.addOperation(first);
    queue.addOperation(later);
    queue.addOperationWithBlock([&] { ++laterRuns; });
    ASSERT_TRUE(eventually([&] { return first->started.load(); }));

    queue.cancelAll();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(first->sawCancel);
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(later->isCancelled());
    EXPECT_TRUE(later->isFinished());
    EXPECT_EQ(laterRuns, 0);

    // The queue goes on working after a cancel.
    queue.addOperationWithBlock([&] { ++laterRuns; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(laterRuns, 1);
}

TEST(OperationQueue, CompletionBlockRunsForEveryEnding) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<int> runs{0};
    std::mutex mu;
    std::vector<std::string> completed;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard<std::mutex> lock(mu);
            completed.push_back(what);
        };
    };
    auto count = [&] {
        std::lock_guard<std::mutex> lock(mu);
        return completed.size();
    };

    // Behind a busy operation: one cancelled on its own before it started,
    // which the queue then skips.
    Gate gate;
    queue.addOperationWithBlock([&] { gate.wait(); })->setCompletionBlock(record("ran"));
    auto skipped = std::make_shared<Counting>(&runs);
    skipped->setCompletionBlock(record("cancelled before start"));
    queue.addOperation(skipped);
    skipped->cancel();
    gate.release();
    ASSERT_TRUE(eventually([&] { return count() == 2; }));

    // One still waiting when cancelAll drops it.
    Gate second;
    queue.addOperationWithBlock([&] { second.wait(); });
    auto dropped = std::make_shared<Counting>(&runs);
    dropped->setCompletionBlock(record("dropped"));
    queue.addOperation(dropped);
    queue.cancelAll();
    EXPECT_EQ(count(), 3u);
    second.release();
    queue.waitUntilAllOperationsAreFinished();

    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(completed, (std::vector<std::string>{"ran", "cancelled before start", "dropped"}));
    EXPECT_EQ(runs, 0);
}

TEST(OperationQueue, AThrowingOperationDoesNotStopTheQueue) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<int> runs{0};
    queue.addOperationWithBlock([] { throw std::runtime_error("faulty task"); });
    queue.addOperationWithBlock([&] { ++runs; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs, 1);
}

TEST(Dispatch, GlobalRunsOffTheCallerAndMainRunsOnTheLoop) {
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    MainLoop::setMain(loop);
    loop->bindToCurrentThread();
    std::atomic<bool> onOtherThread{false}, onLoop{false};
    const auto caller = std::this_thread::get_id();
    // Tasks that block each other would hang on a pool that waits for a free
    // thread; the pool must grow instead.
    Gate gate;
    std::atomic<int> released{0};
    for (int i = 0; i < 16; ++i) Dispatch::global([&] {
            gate.wait();
            ++released;
        });
    Dispatch::global([&] {
        onOtherThread = std::this_thread::get_id() != caller;
        gate.release();
        Dispatch::main([&] { onLoop = loop->isLoopThread(); });
        ++released;  // the loop must outlive the post
    });
    EXPECT_TRUE(loop->runUntil([&] { return onLoop.load(); }, 5.0));
    EXPECT_TRUE(onOtherThread);
    EXPECT_TRUE(eventually([&] { return released == 17; }));
    MainLoop::setMain(nullptr);
}

TEST(Thread, StartThreadNamesTheThreadCutTo15Bytes) {
    std::mutex mu;
    std::string name;
    std::atomic<bool> done{false};
    startThread("qn-status-detection-1", [&] {
        std::lock_guard<std::mutex> lock(mu);
        name = currentThreadName();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    {
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_EQ(name, "qn-status-detec");
    }
    // Detached, it ends by itself once its work returns; the process must
    // not end while it still runs.
    EXPECT_TRUE(eventually([] {
        const std::vector<std::string> running = otherThreadsOfProcess();
        return std::find(running.begin(), running.end(), "qn-status-detec") == running.end();
    }));
}

// A pool thread's work goes by the queue's name while it runs the queue's
// operations, and by its pool's again for the pool's own tasks; the thread
// itself is not renamed for each of them.
TEST(Thread, QueueOperationsRunUnderTheQueuesNameAndPoolTasksUnderThePools) {
    OperationQueue queue("qn-test-queue");
    queue.setMaxConcurrentOperationCount(1);
    std::mutex mu;
    std::vector<std::string> names, systemNames;
    for (int i = 0; i < 3; ++i) {
        queue.addOperationWithBlock([&] {
            char buf[16] = {};
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            std::lock_guard<std::mutex> lock(mu);
            names.push_back(currentThreadName());
            systemNames.push_back(buf);
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    std::atomic<bool> done{false};
    std::string poolName;
    Dispatch::global([&] {
        {
            std::lock_guard<std::mutex> lock(mu);
            poolName = currentThreadName();
        }
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }, 30.0));
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(names, std::vector<std::string>(3, "qn-test-queue"));
    EXPECT_EQ(systemNames, std::vector<std::string>(3, "qn-global"));
    EXPECT_EQ(poolName, "qn-global");
}
