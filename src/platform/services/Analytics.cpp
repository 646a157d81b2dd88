#include "platform/services/Analytics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/loop/Clock.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"

namespace platform {

namespace {
Analytics* gShared = nullptr;
}  // namespace

void Analytics::closeAtExit() {
    // What is left goes out now; later events write on their callers'
    // threads, so that the writer never runs while statics are destroyed.
    gShared->writer_.stop();
}

Analytics::Analytics() : writer_(BurstWriter::Shared{}, std::chrono::milliseconds(50), [this] { writeOut(); }) {}

Analytics& Analytics::shared() {
    static Analytics* a = [] {
        gShared = new Analytics;  // events may come from threads still running at exit
        std::atexit(closeAtExit);
        return gShared;
    }();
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
    auto e = std::make_shared<const Event>(Event{Clock::current().now(), name, std::move(attributes)});
    Line out{AppPaths::caches() + "/analytics.jsonl", AppPaths::generation(), e};
    {
        std::lock_guard<std::mutex> lock(mu_);
        unwritten_.push_back(std::move(out));
        events_.push_back(std::move(e));
        if (events_.size() > kMemoryLimit) events_.pop_front();
    }
    writer_.request();
}

namespace {

// The event's line in the file.
std::string lineOf(const Analytics::Event& e) {
    Json attributes = Json::object();
    for (const auto& [k, v] : e.attributes) attributes[k] = v;
    Json line = {{"time", e.time}, {"name", e.name}, {"attributes", std::move(attributes)}};
    return dumpJson(line) + "\n";
}

}  // namespace

void Analytics::waitForWrites() { writer_.drain(); }

void Analytics::writeOut() {
    std::lock_guard<std::mutex> writing(writeMu_);
    std::vector<Line> lines;
    {
        std::lock_guard<std::mutex> lock(mu_);
        lines.swap(unwritten_);
    }
    // One append per run of lines for the same file.
    for (size_t from = 0; from < lines.size();) {
        size_t to = from + 1;
        std::string text = lineOf(*lines[from].event);
        for (; to < lines.size() && lines[to].generation == lines[from].generation; ++to) {
            text += lineOf(*lines[to].event);
        }
        const std::string& path = lines[from].path;
        // The file is a record for people; losing lines to a full disk is
        // not worth more than that.
        std::optional<size_t> size = openFile(path, lines[from].generation);
        if (size && writeFully(fd_, text)) *size += text.size();
        if (!keepOpen_) closeFile();
        if (size && *size > kFileLimit) trimFile(path);
        from = to;
    }
}

std::optional<size_t> Analytics::openFile(const std::string& path, uint64_t generation) {
    struct stat st {};
    // Removed or replaced under the writer, the file is made anew at its path.
    if (fd_ >= 0 && (fdGeneration_ != generation || ::fstat(fd_, &st) != 0 || st.st_nlink == 0)) closeFile();
    if (fd_ < 0) {
        fd_ = openForAppend(path, 0600);
        if (fd_ < 0) return std::nullopt;
        if (::fstat(fd_, &st) != 0) {
            closeFile();
            return std::nullopt;
        }
        fdGeneration_ = generation;
        // Only a plain file is held between bursts: whoever reads anything
        // else (a pipe) waits for the writer to let go.
        keepOpen_ = S_ISREG(st.st_mode);
    }
    return static_cast<size_t>(st.st_size);
}

void Analytics::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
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
    if (writeFileAtomic(path, kept, 0600)) closeFile();  // the file at the path is another now
}

std::vector<Analytics::Event> Analytics::events() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Event> out;
    out.reserve(events_.size());
    for (const std::shared_ptr<const Event>& e : events_) out.push_back(*e);
    return out;
}

void Analytics::clearForTests() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.clear();
}

}  // namespace platform
