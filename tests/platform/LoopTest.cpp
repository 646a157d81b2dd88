#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/BurstWriter.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/RepeatingTimer.h"
#include "platform/notify/NotificationCenter.h"

using namespace platform;

TEST(MainLoop, ManualClockFiresDueTimersInOrderAndSkipsCancelled) {
    auto clock = std::make_shared<ManualClock>(1000.0);
    MainLoop loop(clock);
    std::vector<std::string> fired;
    loop.postAfter(3.0, [&] { fired.push_back("c@" + std::to_string(int(clock->now()))); });
    loop.postAfter(1.0, [&] {
        fired.push_back("a@" + std::to_string(int(clock->now())));
        // A timer started by a timer falls into the same advance when due.
        loop.postAfter(0.5, [&] { fired.push_back("a2"); });
    });
    auto cancelled = loop.postAfter(2.0, [&] { fired.push_back("cancelled"); });
    loop.postAfter(1.0, [&] { fired.push_back("b"); });  // same due time: order of posting
    cancelled.cancel();

    loop.advance(2.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1001", "b", "a2"}));
    EXPECT_DOUBLE_EQ(clock->now(), 1002.5);
    loop.advance(1.0);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired.back(), "c@1003");
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

// A timer set again and again for a far end (a session's) is cancelled each
// time: the cancelled ones must not stay queued, holding what their
// callbacks hold, until their time comes.
TEST(MainLoop, TimersCancelledLongBeforeTheirTimeDoNotPileUp) {
    auto clock = std::make_shared<ManualClock>(1000.0);
    MainLoop loop(clock);
    auto held = std::make_shared<int>(0);
    int fired = 0;
    TimerToken token;
    for (int i = 0; i < 10000; ++i) {
        token.cancel();
        token = loop.postAfter(7200.0 + i, [held, &fired] { ++fired; });
    }
    EXPECT_LT(held.use_count(), 200);
    EXPECT_EQ(loop.pendingTimers(), 1u);
    loop.advance(7200.0 + 10000);
    EXPECT_EQ(fired, 1);
}

TEST(MainLoop, RepeatingTimerKeepsItsBeatUntilCancelled) {
    auto clock = std::make_shared<ManualClock>(1000.0);
    MainLoop loop(clock);
    std::vector<double> runs;
    TimerToken token;
    token = loop.postEvery(2.0, [&] {
        runs.push_back(clock->now());
        // A run may cancel its own timer: none follows.
        if (runs.size() == 3) token.cancel();
    });
    loop.advance(1.9);
    EXPECT_TRUE(runs.empty());
    // Each run is due one interval after the last was due, also when the
    // clock jumps past several at once.
    loop.advance(5.0);
    EXPECT_EQ(runs, (std::vector<double>{1002.0, 1004.0, 1006.0}));
    loop.advance(10.0);
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(MainLoop, PostsFromOtherThreadsRunOnTheLoop) {
    MainLoop loop(std::make_shared<ManualClock>());
    std::atomic<int> count{0};
    std::thread::id loopThread = std::this_thread::get_id();
    bool allOnLoop = true;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) loop.post([&] {
                    if (std::this_thread::get_id() != loopThread) allOnLoop = false;
                    ++count;
                });
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(loop.runUntil([&] { return count == 400; }, 5.0));
    EXPECT_TRUE(allOnLoop);
}

TEST(MainLoop, RealClockTimerRunsAfterItsDelay) {
    MainLoop loop;
    bool fired = false;
    loop.postAfter(0.05, [&] { fired = true; });
    loop.runUntilIdle();
    EXPECT_FALSE(fired);
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5.0));
}

TEST(MainLoop, RunUntilTaskMakesStopsAtTheTaskThatMadeThePredicateHold) {
    auto clock = std::make_shared<ManualClock>(0.0);
    MainLoop loop(clock);
    bool set = false, after = false;
    loop.post([&] {
        set = true;
        loop.post([&] { after = true; });
    });
    loop.post([&] { after = true; });
    ASSERT_TRUE(loop.runUntilTaskMakes([&] { return set; }, 1.0));
    EXPECT_FALSE(after);  // queued behind, and posted by, the task that did it
    loop.runUntilIdle();
    EXPECT_TRUE(after);
}

// The measuring waits sleep until work comes: what another thread posts
// wakes them, and so does a real timer falling due.
TEST(MainLoop, TheMeasuringWaitsWakeForPostsAndRealTimers) {
    MainLoop loop;
    std::atomic<bool> set{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] { set = true; });
    });
    EXPECT_TRUE(loop.runUntilTaskMakes([&] { return set.load(); }, 5.0));
    poster.join();

    bool fired = false;
    loop.postAfter(0.02, [&] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    loop.runFor(0.1);
    EXPECT_TRUE(fired);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    // Nothing comes: the wait ends at its time, with the predicate false.
    EXPECT_FALSE(loop.runUntilTaskMakes([] { return false; }, 0.02));
}

// What looks at every step sees each task and each timer that ran, in
// order, and nothing of a cancelled timer.
TEST(MainLoop, AfterTaskSeesEveryStep) {
    auto clock = std::make_shared<ManualClock>(0.0);
    MainLoop loop(clock);
    std::vector<std::string> steps;
    std::string last;
    loop.setAfterTask([&] { steps.push_back(last); });
    loop.post([&] { last = "task"; });
    loop.postAfter(1.0, [&] { last = "timer"; });
    loop.postAfter(2.0, [&] { last = "cancelled"; }).cancel();
    loop.advance(3.0);
    EXPECT_EQ(steps, (std::vector<std::string>{"task", "timer"}));
    loop.setAfterTask(nullptr);
    loop.post([&] { last = "unseen"; });
    loop.runUntilIdle();
    EXPECT_EQ(steps.size(), 2u);
}

TEST(MainLoop, BeforeWaitRunsAfterEachBurstAndNeverWhileIdle) {
    MainLoop loop;
    int hooks = 0, ran = 0;
    loop.setBeforeWait([&] { ++hooks; });
    loop.post([&] { ++ran; });
    loop.post([&] { ++ran; });
    EXPECT_EQ(loop.pendingTasks(), 2u);
    // Nothing happens for 0.3 s between the burst and the timer.
    loop.postAfter(0.3, [&] { loop.quit(); });
    loop.run();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(hooks, 2);
    EXPECT_EQ(loop.pendingTasks(), 0u);
}

TEST(BurstWriter, OneRunServesABurstAndAStoppedOneRunsOnTheCaller) {
    std::atomic<int> runs{0};
    std::atomic<std::thread::id> ranOn{};
    // A gathering far longer than any burst: the thread never runs in the
    // middle of one however slowly it is asked for, and drain() cuts the
    // gathering short.
    BurstWriter writer("test-burst", std::chrono::hours(1), [&] {
        ++runs;
        ranOn = std::this_thread::get_id();
    });
    writer.drain();  // nothing asked: returns at once
    EXPECT_EQ(runs.load(), 0);
    for (int i = 0; i < 100; ++i) writer.request();
    writer.drain();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());

    writer.request();
    writer.stop();  // what was asked runs first
    EXPECT_EQ(runs.load(), 2);
    writer.request();
    EXPECT_EQ(runs.load(), 3);
    EXPECT_EQ(ranOn.load(), std::this_thread::get_id());
}

TEST(BurstWriter, ARequestToAnIdleThreadIsNeverLost) {
    // Each request comes as the thread has gone back to sleep, or is about
    // to: every one gets its run without anyone draining.
    std::atomic<int> runs{0};
    BurstWriter writer("test-burst", std::chrono::milliseconds(0), [&] { ++runs; });
    for (int i = 1; i <= 300; ++i) {
        writer.request();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs.load() < i && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_EQ(runs.load(), i);
    }
}

TEST(BurstWriter, SharedWritersRunOnOneThreadOnceTheFirstOfThemIsDue) {
    std::atomic<int> slowRuns{0}, quickRuns{0};
    std::atomic<std::thread::id> slowOn{}, quickOn{};
    BurstWriter slow(BurstWriter::Shared{}, std::chrono::hours(1), [&] {
        slowOn = std::this_thread::get_id();
        ++slowRuns;
    });
    BurstWriter quick(BurstWriter::Shared{}, std::chrono::milliseconds(0), [&] {
        quickOn = std::this_thread::get_id();
        ++quickRuns;
    });
    slow.request();  // the thread gathers for an hour
    // Time for the thread to fall asleep gathering (a thread not yet asleep
    // sees both requests anyway).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    quick.request();  // due at once: the gathering ends, and the slow one's run goes with it
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((slowRuns.load() == 0 || quickRuns.load() == 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(slowRuns.load(), 1);
    EXPECT_EQ(quickRuns.load(), 1);
    EXPECT_EQ(slowOn.load(), quickOn.load());
    EXPECT_NE(quickOn.load(), std::this_thread::get_id());
}

TEST(BurstWriter, ASharedWritersWorkMayWaitForAnothers) {
    // Both run on the one thread: the wait must not be for that thread.
    std::atomic<int> otherRuns{0}, otherRunsSeen{-1};
    BurstWriter other(BurstWriter::Shared{}, std::chrono::hours(1), [&] { ++otherRuns; });
    BurstWriter waiting(BurstWriter::Shared{}, std::chrono::milliseconds(0), [&] {
        other.request();
        other.drain();
        otherRunsSeen = otherRuns.load();
    });
    waiting.request();
    waiting.drain();
    EXPECT_EQ(otherRunsSeen.load(), 1);
}

TEST(NotificationCenter, TokenEndsObservationWhenDropped) {
    auto center = NotificationCenter::create();
    int a = 0, b = 0;
    auto ta = center->observe("n", [&](const Notification&) { ++a; });
    {
        auto tb = center->observe("n", [&](const Notification& n) {
            ++b;
            EXPECT_EQ(n.userInfo["k"], 1);
        });
        center->post("n", nullptr, Json{{"k", 1}});
    }
    center->post("n", nullptr, Json{{"k", 1}});
    center->post("other");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

TEST(RepeatingTimer, TicksEveryIntervalUntilInvalidatedAndFiresAtOnceOnRequest) {
    auto clock = std::make_shared<ManualClock>(1000.0);
    MainLoop loop(clock);
    std::vector<int> ticks;
    auto timer = RepeatingTimer::schedule(
        1.0,
        [&](RepeatingTimer& t) {
            ticks.push_back(int(clock->now()) - 1000);
            if (ticks.size() == 4) t.invalidate();
        },
        loop);
    timer->fire();  // outside the schedule
    loop.advance(2.5);
    EXPECT_EQ(ticks, (std::vector<int>{0, 1, 2}));
    loop.advance(10);
    EXPECT_EQ(ticks, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(timer->isValid());
    timer->fire();
    EXPECT_EQ(ticks.size(), 4u);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(RepeatingTimer, KeepsRunningWithoutAHandleAndReleasesItsCallbackWhenStopped) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    std::weak_ptr<RepeatingTimer> weak;
    {
        auto timer = RepeatingTimer::schedule(0.5, [owner](RepeatingTimer&) { ++*owner; }, loop);
        weak = timer;
    }
    int* count = owner.get();
    owner.reset();
    loop.advance(2.0);
    EXPECT_EQ(*count, 4);
    ASSERT_FALSE(weak.expired());
    weak.lock()->invalidate();
    EXPECT_TRUE(watch.expired());  // what the callback held is let go at once
    loop.advance(2.0);
    EXPECT_TRUE(weak.expired());
}

TEST(RepeatingTimer, ALateLoopSkipsTheTicksItMissed) {
    // The clock jumps past ten ticks while the loop is away, as a loop held up
    // by a long handler sees it; a real clock would make this depend on the
    // machine's load.
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    int ticks = 0;
    auto timer = RepeatingTimer::schedule(0.02, [&](RepeatingTimer&) { ++ticks; }, loop);
    clock->add(0.2);
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 1);
    timer->invalidate();
}
