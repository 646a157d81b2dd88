#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define QN_TESTS_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QN_TESTS_UNDER_TSAN 1
#endif
#endif

// The threads of this process other than the calling one, by the names the
// system keeps for them ("sim-worker", "qn-writer", ...). ThreadSanitizer
// runs a thread of its own once the process has started another one; it
// bears the program's name, and one thread of that name is not counted.
inline std::vector<std::string> otherThreadsOfProcess() {
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
#ifdef QN_TESTS_UNDER_TSAN
    bool runtimeSkipped = false;
#else
    bool runtimeSkipped = true;
#endif
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) continue;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (!runtimeSkipped && name == program) {
            runtimeSkipped = true;
            continue;
        }
        names.push_back(name.empty() ? task.path().filename().string() : name);
    }
    return names;
}

// The same once the threads joined just now are gone: a joined thread may
// still be listed for a moment while the system takes it down. Threads that
// run on are still there after the wait, which ends as soon as none is left.
inline std::vector<std::string> threadsLeftRunning() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> names = otherThreadsOfProcess();
    while (!names.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = otherThreadsOfProcess();
    }
    return names;
}
