/*
 * Passes work to the shared pool or the main loop's queue; an empty function is dropped, not
 * queued.
 */
#include "platform/loop/Dispatch.h"

#include "platform/loop/MainLoop.h"
#include "platform/loop/ThreadPool.h"

namespace platform {

void Dispatch::global(std::function<void()> fn) {
    if (fn) ThreadPool::shared().submit(std::move(fn));
}

void Dispatch::main(std::function<void()> fn) {
    if (fn) MainLoop::mainShared()->post(std::move(fn));
}

}  // namespace platform
