/*
 * Delivers named notifications to registered handlers and ties each registration to a token that
 * ends it. Entries sit in a map keyed by a growing id, so walking the map gives registration
 * order. Posting collects the matching handlers under the mutex but calls them with it released,
 * so a handler can observe, post or remove without deadlock.
 */
#include "platform/notify/NotificationCenter.h"

#include <vector>

namespace platform {

ObserverToken::~ObserverToken() { reset(); }

// Ids start at 1, so zeroing the source's id leaves its destructor nothing to remove.
ObserverToken::ObserverToken(ObserverToken&& o) noexcept : center_(std::move(o.center_)), id_(o.id_) { o.id_ = 0; }

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
    if (this != &o) {
        reset();
        center_ = std::move(o.center_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

void ObserverToken::reset() {
    if (id_ != 0) {
        // The weak pointer lets a token outlive its center: lock() then yields nothing.
        if (auto c = center_.lock()) c->remove(id_);
        id_ = 0;
    }
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static std::shared_ptr<NotificationCenter> center = create();
    return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::create() {
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

ObserverToken NotificationCenter::observe(const std::string& name, Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    uint64_t id = ++next_;
    entries_.emplace(id, Entry{name, std::make_shared<Handler>(std::move(handler))});
    return ObserverToken(weak_from_this(), id);
}

void NotificationCenter::remove(uint64_t id) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.erase(id);
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object, Json userInfo) {
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& [id, e] : entries_) {
            // Sharing the handler keeps it alive through a call in which it removes its own entry.
            if (e.name == name) targets.emplace_back(id, e.handler);
        }
    }
    Notification n{name, std::move(object), std::move(userInfo)};
    for (const auto& [id, h] : targets) {
        bool live;
        {
            std::lock_guard<std::mutex> lock(mu_);
            live = entries_.count(id) != 0;
        }
        // An observer removed by an earlier one in this same post is skipped.
        if (live) (*h)(n);
    }
}

}  // namespace platform
