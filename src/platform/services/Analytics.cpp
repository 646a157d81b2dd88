#include "platform/services/Analytics.h"

#include "platform/loop/Clock.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"

namespace platform {

Analytics& Analytics::shared() {
    static Analytics* a = new Analytics;  // events may come from threads still running at exit
    return *a;
}

void Analytics::start(const std::string& appKey, int policy, const std::string& channel) {
    std::lock_guard<std::mutex> lock(mu_);
    started_ = true;
    appKey_ = appKey;
    policy_ = policy;
    channel_ = channel;
}

bool Analytics::isStarted() const {
    std::lock_guard<std::mutex> lock(mu_);
    return started_;
}

std::string Analytics::channel() const {
    std::lock_guard<std::mutex> lock(mu_);
    return channel_;
}

int Analytics::policy() const {
    std::lock_guard<std::mutex> lock(mu_);
    return policy_;
}

void Analytics::event(const std::string& name, std::map<std::string, std::string> attributes) {
    Event e{Clock::current().now(), name, std::move(attributes)};
    Json line = {{"time", e.time}, {"name", e.name}, {"attributes", Json::object()}};
    for (const auto& [k, v] : e.attributes) line["attributes"][k] = v;
    const std::string path = AppPaths::caches() + "/analytics.jsonl";
    std::lock_guard<std::mutex> lock(mu_);
    // The file is a record for people; losing a line to a full disk is not
    // worth more than that.
    appendFile(path, dumpJson(line) + "\n", 0600);
    events_.push_back(std::move(e));
    if (events_.size() > kMemoryLimit) events_.pop_front();
}

std::vector<Analytics::Event> Analytics::events() const {
    std::lock_guard<std::mutex> lock(mu_);
    return {events_.begin(), events_.end()};
}

void Analytics::clearForTests() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.clear();
}

}  // namespace platform
