#pragma once

#include <functional>

namespace platform {

// Global background queues and the hop back to the main thread.
class Dispatch {
public:
    // Runs fn soon on a thread of the shared pool ("qn-global",
    // ThreadPool::shared()). Tasks may run in parallel and in any order; once
    // the process is exiting they are dropped.
    static void global(std::function<void()> fn);
    // Posts fn to MainLoop::main().
    static void main(std::function<void()> fn);
};

}  // namespace platform
