/*
 * Keeps the process-wide application delegate and finds the window's root screen. The mutex guards
 * only the shared pointer; a caller's copy keeps the object alive even if install replaces it
 * meanwhile.
 */
#include "shell/QNAppDelegate.h"

#include <mutex>

namespace {

std::mutex gMu;
std::shared_ptr<QNAppDelegate> gShared;

}  // namespace

std::shared_ptr<QNAppDelegate> QNAppDelegate::getMainAppDelegate() {
    std::lock_guard<std::mutex> lock(gMu);
    return gShared;
}

void QNAppDelegate::install(std::shared_ptr<QNAppDelegate> d) {
    std::lock_guard<std::mutex> lock(gMu);
    gShared = std::move(d);
}

void QNAppDelegate::resetForTests() { install(nullptr); }

platform::ui::ViewControllerPtr QNAppDelegate::rootViewController() const {
    return window_ ? window_->rootViewController() : nullptr;
}

std::shared_ptr<platform::ui::NavigationController> QNAppDelegate::getMainViewController() const {
    // The cast gives null without a window, and also when the root is another kind of screen.
    return std::dynamic_pointer_cast<platform::ui::NavigationController>(rootViewController());
}
