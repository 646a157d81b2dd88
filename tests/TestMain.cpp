#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "ProcessThreads.h"
#include "core/QNCommon.h"
#include "platform/loop/BurstWriter.h"
#include "platform/loop/ThreadPool.h"

namespace fs = std::filesystem;

namespace {

// Every test process runs in a folder of its own under the system's
// temporary folder: HOME, XDG_DATA_HOME and TMPDIR point into it, so no test
// reads or writes the user's real home (the application's default home lies
// under $XDG_DATA_HOME) and every temporary folder a test makes lies in it.
class ProcessFolder {
public:
    ProcessFolder() {
        // A test process started by a test (a death test's child) works in
        // its parent's folder; the parent looks at it when it ends.
        if (std::getenv(kMarker) != nullptr) return;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "qn-test-XXXXXX").string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr) {
            std::cerr << "the test process cannot make its temporary folder\n";
            std::exit(2);
        }
        root_ = pattern;
        for (const char* sub : kFolders) fs::create_directory(root_ / sub, ec);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        ::unsetenv("QN_HOME");
        ::setenv(kMarker, root_.c_str(), 1);
    }

    // What the tests left in the folder: homes and temporary folders a
    // fixture did not remove, files written after their test ended.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        if (root_.empty()) return found;
        std::error_code ec;
        for (const char* sub : kFolders) {
            for (fs::recursive_directory_iterator it(root_ / sub, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_directory(ec) && !fs::is_empty(it->path(), ec)) continue;  // its contents speak
                found.push_back(fs::relative(it->path(), root_, ec).string());
            }
        }
        return found;
    }

    ~ProcessFolder() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

private:
    static constexpr const char* kMarker = "QN_TEST_PROCESS_FOLDER";
    static constexpr const char* kFolders[] = {"home", "data", "tmp"};
    fs::path root_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ProcessFolder folder;
    int result = RUN_ALL_TESTS();
    // The process ends as the program does after its quit: the background
    // work is joined and the writers' threads end, with what they were
    // asked to write written.
    platform::ThreadPool::shared().shutdown();
    platform::BurstWriter::endThreads();
    // Entries logged by the tests are down before the folder is looked at.
    QNCommon::flushLog();
    const std::vector<std::string> left = folder.leftovers();
    if (!left.empty()) {
        std::cerr << "The tests left " << left.size() << " entries behind in their temporary folder or home:\n";
        for (size_t i = 0; i < left.size() && i < 20; ++i) std::cerr << "  " << left[i] << "\n";
        if (result == 0) result = 1;
    }
    // Nothing may run on into the clean-up at exit, which frees what a
    // running thread uses (the TLS library's records among it): every
    // thread a test started (a world's, a server's) is joined by then.
    const std::vector<std::string> running = threadsLeftRunning();
    if (!running.empty()) {
        std::cerr << "The tests left " << running.size() << " threads running at the end of the process:";
        for (const std::string& name : running) std::cerr << " " << name;
        std::cerr << "\n";
        if (result == 0) result = 1;
    }
    return result;
}
