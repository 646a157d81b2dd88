/*
 * Implements real time on the system's clocks and manual time on one atomic number that moves only
 * when told to.
 */
#include "platform/loop/Clock.h"

#include <chrono>
#include <thread>

#include "platform/loop/MainLoop.h"

namespace platform {

Clock& Clock::current() { return MainLoop::main().clock(); }

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double RealClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleepFor(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

ManualClock::ManualClock(double start) : now_(start), start_(start) {}

double ManualClock::now() const { return now_.load(); }

// Counts from the construction time: started at 1000 and moved on by 5, now() gives 1005 and this
// gives 5.
double ManualClock::monotonic() const { return now_.load() - start_; }

void ManualClock::sleepFor(double seconds) {
    if (seconds > 0) add(seconds);
}

void ManualClock::set(double secondsSince1970) { now_.store(secondsSince1970); }

void ManualClock::add(double seconds) {
    double cur = now_.load();
    // A failed exchange reloads cur, so adds from several threads all count: 2 and 3 added to 10
    // give 15.
    while (!now_.compare_exchange_weak(cur, cur + seconds)) {
    }
}

}  // namespace platform
