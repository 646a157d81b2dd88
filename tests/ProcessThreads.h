#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// The threads of this process other than the calling one, by the names the
// system keeps for them ("sim-worker", "qn-writer", ...).
inline std::vector<std::string> otherThreadsOfProcess() {
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name.empty() ? task.path().filename().string() : name);
    }
    return names;
}
