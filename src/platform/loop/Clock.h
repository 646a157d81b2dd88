#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

// The source of time for everything that waits or stamps. The application
// runs on the real clock; tests use a ManualClock and move time forward with
// MainLoop::advance, so that nothing in a test sleeps for real.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970, with sub-second precision.
    virtual double now() const = 0;
    // Seconds since an arbitrary start that never goes backwards.
    virtual double monotonic() const = 0;
    // Blocks the calling thread for a while. A manual clock only moves its
    // time forward, so a synchronous wait in tested code costs nothing.
    virtual void sleepFor(double seconds) = 0;
    virtual bool isManual() const { return false; }

    // The clock of the process: the main loop's clock.
    static Clock& current();
};

class RealClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
    void sleepFor(double seconds) override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1700000000.0);
    double now() const override;
    double monotonic() const override;
    void sleepFor(double seconds) override;
    bool isManual() const override { return true; }

    void set(double secondsSince1970);
    void add(double seconds);

private:
    std::atomic<double> now_;
    double start_;
};

}  // namespace platform
