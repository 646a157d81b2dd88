#pragma once

// A program on a pseudo-terminal, for the tests that run the program as a
// person runs it from a shell. Every wait is for something the program
// draws (with a generous limit), never for a time.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A program on a pseudo-terminal of 80 x 30: keys typed to it, and what it
// draws read back.
class Pty {
public:
    Pty(std::vector<std::string> command, std::vector<std::pair<std::string, std::string>> env) {
        struct winsize size {};
        size.ws_col = 80;
        size.ws_row = 30;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            for (auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            for (auto& word : command) argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Pty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    // Writes the keys, reading what the program draws meanwhile: a program
    // that cannot write does not read either. False when it ended first.
    bool type(std::string_view keys) {
        while (!keys.empty()) {
            pollfd p{master_, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 120000) <= 0) return false;
            if ((p.revents & POLLIN) && !readSome()) return false;
            if (p.revents & POLLOUT) {
                const ssize_t n = write(master_, keys.data(), std::min<size_t>(keys.size(), 1024));
                if (n <= 0) return false;
                keys.remove_prefix(static_cast<size_t>(n));
            } else if (p.revents & (POLLERR | POLLHUP)) {
                return false;
            }
        }
        return true;
    }
    // Waits until the terminal has been sent text since the last mark;
    // the output up to its end is then behind the mark.
    bool waitFor(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            if (size_t at = output_.find(text, mark_); at != std::string::npos) {
                mark_ = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            if (!readSome()) return false;
        }
    }
    // What came from the last mark to the end of text, once it came ("" if
    // it did not).
    std::string through(const std::string& text) {
        const size_t from = mark_;
        return waitFor(text) ? output_.substr(from, mark_ - from) : std::string();
    }
    // What came since the last mark (for a failure's message).
    std::string since() const { return output_.substr(mark_); }
    int exitStatus() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    bool readSome() {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    size_t mark_ = 0;
};

