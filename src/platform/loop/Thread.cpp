#include "platform/loop/Thread.h"

#include <cstdio>
#include <exception>
#include <thread>

#include <pthread.h>

namespace platform {

void setCurrentThreadName(const std::string& name) {
    // The kernel keeps 15 bytes and the terminating zero.
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName() {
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
