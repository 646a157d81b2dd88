#pragma once

#include <functional>

namespace platform {

// Global background queues and the hop back to the main thread.
class Dispatch {
public:
    // Runs fn soon on one of a small set of shared background threads
    // ("qn-global"). Tasks may run in parallel and in any order.
    static void global(std::function<void()> fn);
    // Posts fn to MainLoop::main().
    static void main(std::function<void()> fn);
};

}  // namespace platform
