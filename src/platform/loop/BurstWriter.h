#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// A thread for work asked for in bursts (log entries, settings changes): the
// callers never wait for it, and one run of the work serves a whole burst.
// The thread starts with the first request and is woken only when it waits,
// so a request costs no system call while it is busy; it waits `gather`
// after the first request of a burst for the rest of it. Once stopped (or
// made without a thread), each request runs the work on the caller's thread
// before it returns.
//
// Writers made with Shared{} share one thread, "qn-writer": the log, the
// analytics and the settings are asked for work in the same bursts, and a
// thread each cost three wakes and three gathering sleeps where one does.
// The shared thread runs every writer that has work once the first of them
// is due, one after another: a slow one (a sync of the settings) delays the
// others' writes, never their callers. A shared writer's work must not
// wait for another shared writer; a drain() from it runs the other's work
// there and then.
class BurstWriter {
public:
    struct Shared {};

    // A thread of its own, named threadName.
    BurstWriter(std::string threadName, std::chrono::milliseconds gather, std::function<void()> work,
                bool threaded = true);
    // A share of the process's writer thread.
    BurstWriter(Shared, std::chrono::milliseconds gather, std::function<void()> work, bool threaded = true);
    // Stops it (see stop()).
    ~BurstWriter();

    BurstWriter(const BurstWriter&) = delete;
    BurstWriter& operator=(const BurstWriter&) = delete;

    // Has the work run soon, after everything requested before.
    void request();
    // Returns once the work asked for so far has run, with no gathering.
    void drain();
    // Lets the work asked for so far run, then lets the thread go; later
    // requests run the work on their callers' threads. From the writer's
    // own work the thread is let go instead of waited for.
    void stop();

    // Ends the thread of every writer, the shared one's included, once the
    // work asked for so far has run, and joins them; from then on every
    // request runs the work on its caller, as after stop(). A quitting
    // process calls it last, so that no writer's thread is left to end
    // while the process's clean-up at exit runs.
    static void endThreads();

private:
    // Where a writer's work and its thread meet; the thread keeps what it
    // runs alive, so a writer stopped from its own work may go at once.
    struct Slot;
    class Runner;

    BurstWriter(std::shared_ptr<Runner> runner, std::chrono::milliseconds gather, std::function<void()> work,
                bool threaded);

    std::shared_ptr<Runner> runner_;
    std::shared_ptr<Slot> slot_;
};

}  // namespace platform
