#pragma once

#include <functional>
#include <string>

namespace platform {

// Starts a detached thread that runs fn under the given name (as shown by
// ps and debuggers; cut to the system's 15 bytes).
void startThread(const std::string& name, std::function<void()> fn);

// Names the calling thread (cut to 15 bytes); naming it again as it is
// named costs nothing.
void setCurrentThreadName(const std::string& name);
// Names the work the calling thread runs now (cut to 15 bytes), for
// currentThreadName and reports, without renaming the thread: a pool thread
// runs the tasks of many queues in turn, and a system call per task to
// rename it cost more than the hand-off itself. Empty: the thread's own name
// again.
void setCurrentTaskName(const std::string& name);
// The name of the work the calling thread runs (setCurrentTaskName), else
// the thread's name as the system keeps it.
std::string currentThreadName();

// Runs fn; an exception that escapes it is reported on stderr with the
// thread's name instead of ending the process. Worker loops use it so that
// one faulty task does not take the workers of every other one down.
void runGuarded(const std::function<void()>& fn);

}  // namespace platform
