#include "platform/loop/Thread.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <thread>

#include <pthread.h>

namespace platform {

namespace {

// The name this thread last gave itself, so that naming it again the same
// costs no system call.
thread_local std::string tName;
thread_local bool tNamed = false;
// The name of the work a pool thread runs now, when that is not the
// thread's own (a queue's operations); empty otherwise.
thread_local std::string tTaskName;

}  // namespace

void setCurrentThreadName(const std::string& name) {
    // The kernel keeps 15 bytes and the terminating zero.
    std::string shortName = name.substr(0, 15);
    if (tNamed && tName == shortName) return;
    pthread_setname_np(pthread_self(), shortName.c_str());
    tName = std::move(shortName);
    tNamed = true;
}

void setCurrentTaskName(const std::string& name) {
    const std::string_view cut = std::string_view(name).substr(0, 15);
    if (tTaskName != cut) tTaskName.assign(cut);
}

std::string currentThreadName() {
    if (!tTaskName.empty()) return tTaskName;
    if (tNamed) return tName;
    char buf[16] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

void runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread %s: uncaught exception: %s\n", currentThreadName().c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "thread %s: uncaught exception\n", currentThreadName().c_str());
    }
}

void startThread(const std::string& name, std::function<void()> fn) {
    std::thread([name, fn = std::move(fn)] {
        setCurrentThreadName(name);
        runGuarded(fn);
    }).detach();
}

}  // namespace platform
