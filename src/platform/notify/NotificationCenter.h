#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/text/Json.h"

namespace platform {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;  // optional sender or payload
    Json userInfo;                 // null when none
};

class NotificationCenter;

// Ends its observation when dropped or reset. Movable, not copyable.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken();
    ObserverToken(ObserverToken&& o) noexcept;
    ObserverToken& operator=(ObserverToken&& o) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    void reset();
    bool active() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<NotificationCenter> c, uint64_t id) : center_(std::move(c)), id_(id) {}
    std::weak_ptr<NotificationCenter> center_;
    uint64_t id_ = 0;
};

// Observers are called synchronously on the posting thread, in the order
// they registered. An observer may end observations (its own included) or
// post again while being called.
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    static std::shared_ptr<NotificationCenter> create();

    [[nodiscard]] ObserverToken observe(const std::string& name, Handler handler);
    void post(const std::string& name, std::shared_ptr<void> object = nullptr, Json userInfo = nullptr);

private:
    NotificationCenter() = default;
    friend class ObserverToken;
    void remove(uint64_t id);

    struct Entry {
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mu_;
    std::map<uint64_t, Entry> entries_;
    uint64_t next_ = 0;
};

}  // namespace platform
