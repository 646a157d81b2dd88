// The program on a terminal, as a person runs it from a shell: keys typed
// on a pseudo-terminal, and what the program draws read back from it. Every
// wait is for something the program draws (with a generous limit), never
// for a time.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/app/Pty.h"

namespace {

// An interactive shell with job control.
class Shell : public Pty {
public:
    Shell() : Pty({"bash", "--norc", "--noprofile", "-i"}, {{"PS1", "$ "}, {"TERM", "xterm"}, {"HISTFILE", "/dev/null"}}) {}
};

// The program itself on a fresh home in the test's folder, in a UTF-8
// locale, drawn and ready for keys. Its temporary files go to a folder of
// its own, removed with the home: a program that a signal ends leaves
// them.
class Program : public Pty {
public:
    explicit Program(const std::string& name)
        : Pty({QN_QUORELWIFI, "--home", home(name)}, {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"TMPDIR", made(home(name) + ".tmp")}}),
          home_(home(name)) {}
    ~Program() {
        namespace fs = std::filesystem;
        for (const std::string suffix : {"", ".tmp"}) fs::remove_all(home_ + suffix);
        fs::remove(home_ + ".world.json");
    }
    bool ready() { return started() && waitFor("Type help for the commands."); }

private:
    static std::string home(const std::string& name) { return std::filesystem::current_path().string() + "/" + name; }
    static std::string made(const std::string& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::string home_;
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
    ASSERT_TRUE(shell.type(std::string(QN_QUORELWIFI) + " --home " + home + "\r"));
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

TEST(PromptKeysTest, EveryCharacterAPersonTypesGoesInAsTyped) {
    // Letters with marks (U+0080 to U+00FF among them, which an editor may
    // take for Meta keys), other scripts, an emoji and a combining mark:
    // each shows on the prompt as typed and reaches the command whole.
    Program program("words-home");
    ASSERT_TRUE(program.ready()) << program.since();
    for (const std::string word : {"café", "naïve", "über", "søk", "ÿ×÷", "Ελληνικά", "Русский", "中文", "😀", "e\u0301",
                                   "ñandú"}) {
        SCOPED_TRACE(word);
        // The blank and "=" after the word end the line in a way every
        // editor shows: the prompt as drawn is read up to them.
        ASSERT_TRUE(program.type("tap " + word + " ="));
        const std::string drawn = program.through(" =\x1b[K");
        ASSERT_FALSE(drawn.empty()) << program.since();
        EXPECT_EQ(drawn.substr(drawn.rfind("> ")), "> tap " + word + " =\x1b[K");
        ASSERT_TRUE(program.type("\r"));
        ASSERT_TRUE(program.waitFor("! nothing shows \"")) << program.since();
        EXPECT_EQ(program.through("\x1b[K"), word + " =\"\x1b[K");
    }
    ASSERT_TRUE(program.type("quit\r"));
    EXPECT_EQ(program.exitStatus(), 0);
}

TEST(PromptKeysTest, NoKeyReachesTheEditorsOwnCommands) {
    // Keys that libedit's emacs keys give commands of its own: Meta-x (ESC
    // x, or ø) and its command line, whose parser cannot take an unmatched
    // quote; the search (Ctrl-R); the mark's exchange (Ctrl-X Ctrl-X); a
    // count (ESC 3) for the next key; and keys of sequences the prompt
    // has no use for (Insert, F1, F5). Each leaves the line as typed, and
    // the command after it runs.
    Program program("commands-home");
    ASSERT_TRUE(program.ready()) << program.since();
    struct Case {
        const char* keys;
        const char* answer;
    };
    int next = 0;
    for (const Case& c : {Case{"ø'\r", "! unknown command \"ø'\""}, Case{"ø\"\r", "! unknown command \"ø\""},
                          Case{"\x1bx\"\r", "! unknown command \"\""}, Case{"\x1bxtap 甲\r", "! nothing shows \"甲\""},
                          Case{"\x12tap 乙\r", "! nothing shows \"乙\""}, Case{"\x18\x18tap 丙\r", "! nothing shows \"丙\""},
                          Case{"tap 丁\x1b" "3!\r", "! nothing shows \"丁!\""},
                          Case{"tap 戊\x1b[2~\x1bOP\x1b[15~\r", "! nothing shows \"戊\""},
                          // Ctrl-Z and Ctrl-C written longer than they need.
                          Case{"tap \xc0\x9a\xc0\x83己\r", "! nothing shows \"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd己\""}}) {
        SCOPED_TRACE(c.keys);
        // A command after the keys: its answer comes after theirs.
        const std::string after = "tap 之后" + std::to_string(++next);
        ASSERT_TRUE(program.type(std::string(c.keys) + after + "\r"));
        const std::string answers = program.through("! nothing shows \"之后" + std::to_string(next) + "\"");
        ASSERT_FALSE(answers.empty()) << program.since();
        EXPECT_NE(answers.find(c.answer), std::string::npos) << answers;
    }
    ASSERT_TRUE(program.type("quit\r"));
    EXPECT_EQ(program.exitStatus(), 0);
}

TEST(PromptKeysTest, FloodsOfRandomBytesNeitherCrashNorHang) {
    // Every byte but Ctrl-C and Ctrl-D, which quit on an empty line, and
    // Ctrl-Z, which suspends (and hands the terminal back meanwhile, so that
    // the bytes then are the shell's): escape sequences, characters whole
    // and broken, control keys, lines entered. After each flood the program
    // still runs the next command, and quits as it should.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Program program("flood-home");
        ASSERT_TRUE(program.ready()) << program.since();
        std::mt19937 random(seed);
        std::string flood;
        while (flood.size() < 64 * 1024) {
            const char byte = static_cast<char>(random() & 0xFF);
            if (byte != '\x03' && byte != '\x04' && byte != '\x1a') flood += byte;
        }
        ASSERT_TRUE(program.type(flood)) << program.since();
        // Ctrl-U twice: the first may be quoted in by a Ctrl-V at the end.
        ASSERT_TRUE(program.type("\x15\x15tap 洪水之后\r"));
        EXPECT_TRUE(program.waitFor("! nothing shows \"洪水之后\"")) << program.since();
        ASSERT_TRUE(program.type("quit\r"));
        EXPECT_TRUE(program.waitFor("\x1b[?1049l")) << program.since();
        EXPECT_EQ(program.exitStatus(), 0);
    }
}

TEST(PromptKeysTest, AProgramEndedByASignalLeavesTheTerminalAsItFoundIt) {
    // Its modes back (lines edited by the terminal, echoed), its main screen
    // and its cursor shown, whatever the signal that ended it.
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's report of a fatal signal takes a lock of its own
    // that it also holds while a thread starts: a SIGSEGV sent from outside
    // at that moment leaves the program waiting on itself for ever. The
    // fatal signals are left to the other builds.
    for (const int sig : {SIGTERM}) {
#else
    for (const int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGTERM}) {
#endif
        SCOPED_TRACE(strsignal(sig));
        Program program("signal-home");
        ASSERT_TRUE(program.ready()) << program.since();
        termios raw{};
        ASSERT_EQ(tcgetattr(program.master(), &raw), 0);
        EXPECT_FALSE(raw.c_lflag & ICANON);
        kill(program.pid(), sig);
        EXPECT_TRUE(program.waitFor("\x1b[?25h\x1b[?1049l")) << program.since();
        const int status = program.exitStatus();
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
        termios after{};
        ASSERT_EQ(tcgetattr(program.master(), &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON);
        EXPECT_TRUE(after.c_lflag & ECHO);
    }
}
