#include "platform/services/Analytics.h"

#include <sys/stat.h>

#include <string_view>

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
    const std::string text = dumpJson(line) + "\n";
    std::lock_guard<std::mutex> lock(mu_);
    if (fileGeneration_ != AppPaths::generation() || !fileBytes_) {
        struct stat st {};
        fileGeneration_ = AppPaths::generation();
        fileBytes_ = ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    // The file is a record for people; losing a line to a full disk is not
    // worth more than that.
    if (appendFile(path, text, 0600)) *fileBytes_ += text.size();
    if (*fileBytes_ > kFileLimit) trimFile(path);
    events_.push_back(std::move(e));
    if (events_.size() > kMemoryLimit) events_.pop_front();
}

void Analytics::trimFile(const std::string& path) {
    // The newest lines that fill half the limit stay, so that a trim is
    // rare; whole lines only.
    std::optional<std::string> text = readFile(path);
    if (!text) return;
    size_t from = text->size() > kFileLimit / 2 ? text->size() - kFileLimit / 2 : 0;
    if (from > 0) {
        const size_t lineEnd = text->find('\n', from - 1);
        from = lineEnd == std::string::npos ? text->size() : lineEnd + 1;
    }
    const std::string_view kept = std::string_view(*text).substr(from);
    if (writeFileAtomic(path, kept, 0600)) fileBytes_ = kept.size();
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
