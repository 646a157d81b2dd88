/*
 * Answers Wi-Fi queries from a stored state or, while one is set, from a source function, and
 * posts change notifications after releasing the lock.
 */
#include "platform/net/NetworkEnvironment.h"

#include "platform/notify/NotificationCenter.h"

namespace platform {

NetworkEnvironment& NetworkEnvironment::shared() {
    static NetworkEnvironment env;
    return env;
}

WifiState NetworkEnvironment::state() const {
    Source src;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!source_) return state_;
        // Copied so that the source runs unlocked and may itself call into this object without
        // deadlock.
        src = source_;
    }
    return src();
}

void NetworkEnvironment::setState(const WifiState& s) {
    bool changed;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Dropping a source counts as a change even if the stored state is equal.
        changed = !(state_ == s) || source_ != nullptr;
        state_ = s;
        source_ = nullptr;
    }
    if (changed) notifyChanged();
}

void NetworkEnvironment::setSource(Source source) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        source_ = std::move(source);
    }
    notifyChanged();
}

void NetworkEnvironment::notifyChanged() {
    NotificationCenter::defaultCenter().post(kReachabilityChangedNotification);
}

}  // namespace platform
