// The program on a terminal, as a person runs it from a shell: keys typed
// on a pseudo-terminal, and what the program draws read back from it. Every
// wait is for something the program draws (with a generous limit), never
// for a time.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Shell {
public:
    // An interactive shell with job control on a terminal of 80 x 30.
    Shell() {
        struct winsize size {};
        size.ws_col = 80;
        size.ws_row = 30;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("PS1", "$ ", 1);
            setenv("TERM", "xterm", 1);
            setenv("HISTFILE", "/dev/null", 1);
            execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Shell() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }

    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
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
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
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
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    size_t mark_ = 0;
};

}  // namespace

TEST(PromptKeysTest, ThePromptEditsRecallsAndSuspendsAsAShellsDoes) {
    namespace fs = std::filesystem;
    const std::string home = fs::current_path().string() + "/keys-home";
    Shell shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.since();
    // A world file it cannot read is told on the screen it draws, not
    // before it, where the screen would cover it at once.
    {
        std::ofstream broken(home + ".world.json");
        broken << "garbage";
    }
    shell.type(std::string(QN_QUORELWIFI) + " --home " + home + "\r");
    ASSERT_TRUE(shell.waitFor("\x1b[?1049h")) << shell.since();
    EXPECT_TRUE(shell.waitFor("quorelwifi: the world file")) << shell.since();
    EXPECT_TRUE(fs::exists(home + ".world.json.corrupt"));
    ASSERT_TRUE(shell.waitFor("Type help for the commands.")) << shell.since();

    // Left and Ctrl-A move in the line; a character goes in where the
    // cursor stands.
    shell.type("tap 连接x");
    ASSERT_TRUE(shell.waitFor("> tap 连接x")) << shell.since();
    shell.type("\x1b[D\x1b[DY\x01Z");
    EXPECT_TRUE(shell.waitFor("> Ztap 连Y接x\x1b[K")) << shell.since();
    // Ctrl-C with text drops the line, and the program goes on.
    shell.type("\x03");
    EXPECT_TRUE(shell.waitFor("+ >\x1b[K")) << shell.since();

    // Up and Ctrl-P bring back the lines entered before, newest first.
    shell.type("help\r");
    ASSERT_TRUE(shell.waitFor("Touches:")) << shell.since();
    shell.type("tap 没有的按钮\r");
    ASSERT_TRUE(shell.waitFor("! nothing shows \"没有的按钮\"")) << shell.since();
    shell.type("\x1b[A");
    EXPECT_TRUE(shell.waitFor("> tap 没有的按钮\x1b[K")) << shell.since();
    shell.type("\x10");
    EXPECT_TRUE(shell.waitFor("> help\x1b[K")) << shell.since();
    shell.type("\x15");
    EXPECT_TRUE(shell.waitFor("+ >\x1b[K")) << shell.since();

    // Lines pasted at once run one after the other.
    shell.type("tap 甲\rtap 乙\r");
    EXPECT_TRUE(shell.waitFor("! nothing shows \"甲\"")) << shell.since();
    EXPECT_TRUE(shell.waitFor("! nothing shows \"乙\"")) << shell.since();

    // Ctrl-Z gives the terminal back to the shell, as it was; fg brings the
    // screen back whole, and the prompt takes keys again. ThreadSanitizer
    // takes every signal first and carries out no default stop: the stop
    // is left to the other builds.
#if !defined(__SANITIZE_THREAD__)
    shell.type("\x1a");
    ASSERT_TRUE(shell.waitFor("\x1b[?1049l")) << shell.since();
    ASSERT_TRUE(shell.waitFor("Stopped")) << shell.since();
    ASSERT_TRUE(shell.waitFor("$ ")) << shell.since();
    shell.type("fg\r");
    ASSERT_TRUE(shell.waitFor("\x1b[?1049h")) << shell.since();
    for (const char* whole : {"Wi-Fi:", "[我的]"}) EXPECT_TRUE(shell.waitFor(whole)) << whole << "\n" << shell.since();
    shell.type("tap 丙\r");
    EXPECT_TRUE(shell.waitFor("! nothing shows \"丙\"")) << shell.since();
#endif

    // Ctrl-C on an empty line quits, and the shell has its terminal back.
    shell.type("\x03");
    EXPECT_TRUE(shell.waitFor("\x1b[?1049l")) << shell.since();
    EXPECT_TRUE(shell.waitFor("$ ")) << shell.since();
    shell.type("exit\r");
    EXPECT_EQ(shell.exitStatus(), 0);
    fs::remove_all(home);
    for (const char* file : {".world.json", ".world.json.corrupt"}) fs::remove(home + file);
}
