#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// The owner of work that runs for its own sake and that no screen waits for
// (a stop report sent in the background, a package sync after a purchase,
// the push token's upload). A request never keeps its delegate alive, so
// such work is kept here from its start, and lets itself go once its last
// reply has been handled. What is kept when the process ends stays
// reachable and is never torn down under the exiting loop. Main thread.
class QNDetachedWork {
public:
    static void keep(std::shared_ptr<void> work) {
        if (work) kept().push_back(std::move(work));
    }
    // Nothing when the work was not kept (or was let go already).
    static void release(const void* work) {
        std::vector<std::shared_ptr<void>>& all = kept();
        auto it = std::find_if(all.begin(), all.end(), [work](const auto& w) { return w.get() == work; });
        if (it == all.end()) return;
        // Destroyed after it left the list: its destructor may keep or let
        // go of other work.
        std::shared_ptr<void> gone = std::move(*it);
        all.erase(it);
    }
    static bool isKept(const void* work) {
        const std::vector<std::shared_ptr<void>>& all = kept();
        return std::any_of(all.begin(), all.end(), [work](const auto& w) { return w.get() == work; });
    }
    static size_t count() { return kept().size(); }
    // At quit, once no reply can come any more.
    static void dropAll() {
        std::vector<std::shared_ptr<void>> gone;
        gone.swap(kept());
    }

private:
    static std::vector<std::shared_ptr<void>>& kept() {
        // Never destroyed: work still kept at exit must not run its
        // destructor after the main loop and the screens have gone.
        static auto* all = new std::vector<std::shared_ptr<void>>;
        return *all;
    }
};
