#include "Terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace terminal {

namespace {

int gFd = -1;
// The reader's wake-up: a byte in it ends its wait.
int gWake[2] = {-1, -1};
struct termios gSaved, gRawSettings;
// Flags the signal handlers set, read on other threads: atomics that take no
// lock, as safe in a handler as a sig_atomic_t.
std::atomic<int> gRaw{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Set when the program was continued after a stop: the screen is drawn
// anew, whole.
std::atomic<int> gContinued{0};
// The size is asked of the terminal again only after it said it changed
// (SIGWINCH): a drawing each second need not cost a call into the kernel.
volatile sig_atomic_t gWatchingSize = 0;
std::atomic<int> gResized{1};

// A byte in it wakes the reader to have the screen drawn for the new size.
int gResizeWake[2] = {-1, -1};

void onResize(int) {
    gResized = 1;
    if (gResizeWake[1] >= 0) {
        const char byte = 0;
        if (write(gResizeWake[1], &byte, 1) < 0) {
        }
    }
}

void putBack() {
    if (!gRaw.exchange(0)) return;
    tcsetattr(gFd, TCSAFLUSH, &gSaved);
    // Back from the front end's screen, with the cursor shown. A crash may
    // come while a sequence is half written: CAN ends it first.
    static const char kLeave[] = "\x18\x1b[?25h\x1b[?1049l";
    if (write(STDOUT_FILENO, kLeave, sizeof kLeave - 1) < 0) {
    }
}

void wakeToRedraw();

// The signals that end the program unless it handles them (less the
// profilers' timers, which a profiled build handles many times a second),
// and what handled each before the front end (a sanitizer's report, say).
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
                           SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS};
struct sigaction gBefore[NSIG];

// The program ends of a signal: the terminal goes back as it was found,
// then the signal does what it did before (a crash, a sanitizer's report).
// Safe in a handler: an atomic, tcsetattr, write, sigaction and raise.
void onEnding(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    const bool wasRaw = gRaw;
    putBack();
    const struct sigaction& before = gBefore[sig];
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    } else {
        // Raised again, it ends the program once this handler returns (a
        // fault ends it again as the faulting instruction runs again).
        signal(sig, SIG_DFL);
        raise(sig);
        errno = saved;
        return;
    }
    // The handler before returned: the program goes on, on its screen.
    if (wasRaw && tcsetattr(gFd, TCSAFLUSH, &gRawSettings) == 0) {
        gRaw = 1;
        wakeToRedraw();
    }
    errno = saved;
}

void catchEnding() {
    // A stack that overflowed leaves no room for a handler: the main
    // thread gets one of its own, unless it has one (a sanitizer's).
    static char altStack[64 * 1024];
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alt{};
        alt.ss_sp = altStack;
        alt.ss_size = sizeof altStack;
        sigaltstack(&alt, nullptr);
    }
    for (int sig : kEnding) {
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) != 0 || (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN)) continue;
        // Taken once: a second raw mode keeps the first one's.
        if (!(before.sa_flags & SA_SIGINFO) || before.sa_sigaction != onEnding) gBefore[sig] = before;
        struct sigaction ending {};
        ending.sa_sigaction = onEnding;
        sigemptyset(&ending.sa_mask);
        ending.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigaction(sig, &ending, nullptr);
    }
}

void onStop(int);

void catchStop() {
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    // Raised again inside: not held back while it runs.
    stop.sa_flags = SA_RESTART | SA_NODEFER;
    sigaction(SIGTSTP, &stop, nullptr);
}

// Suspended (Ctrl-Z, or a stop sent from outside): the terminal goes back
// to the shell as it was, and comes back to the front end when the shell
// continues the program (fg).
void onStop(int) {
    const int saved = errno;
    const bool wasRaw = gRaw;
    putBack();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // Continued.
    catchStop();
    if (wasRaw && tcsetattr(gFd, TCSAFLUSH, &gRawSettings) == 0) {
        gRaw = 1;
        wakeToRedraw();
    }
    errno = saved;
}

// The terminal is the front end's again: its screen is drawn anew, whole.
void wakeToRedraw() {
    static const char kEnter[] = "\x1b[?1049h\x1b[H\x1b[2J";
    if (write(STDOUT_FILENO, kEnter, sizeof kEnter - 1) < 0) {
    }
    gContinued = 1;
    gResized = 1;
    if (gResizeWake[1] >= 0) {
        const char byte = 0;
        if (write(gResizeWake[1], &byte, 1) < 0) {
        }
    }
}

}  // namespace

bool enterRawMode(int fd) {
    if (tcgetattr(fd, &gSaved) != 0) return false;
    struct termios raw = gSaved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return false;
    gRawSettings = raw;
    gFd = fd;
    gRaw = 1;
    catchEnding();
    catchStop();
    if (gResizeWake[0] < 0 && pipe2(gResizeWake, O_CLOEXEC | O_NONBLOCK) != 0) gResizeWake[0] = gResizeWake[1] = -1;
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    if (sigaction(SIGWINCH, &resize, nullptr) == 0) gWatchingSize = 1;
    return true;
}

void restore() { putBack(); }

void suspend() { raise(SIGTSTP); }

void stopReading() {
    if (gWake[1] < 0) return;
    const char byte = 0;
    if (write(gWake[1], &byte, 1) < 0) {
    }
}

FrontEnd::Size size(int fd) {
    static int lastFd = -1;
    static FrontEnd::Size last{80, 24};
    if (gWatchingSize && !gResized && fd == lastFd) return last;
    gResized = 0;
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) last = {80, 24};
    else last = {ws.ws_col, ws.ws_row};
    lastFd = fd;
    return last;
}

std::thread readKeys(FrontEnd& front, platform::MainLoop& loop, std::atomic<bool>& stop) {
    if (gWake[0] < 0 && pipe2(gWake, O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
    // Keys that come while the loop is busy wait here and go to the front
    // end together: a paste is taken in a few large parts, each of which
    // costs a drawing of the line, not in as many parts as reads.
    struct Typed {
        std::mutex mu;
        std::string keys;
    };
    auto typed = std::make_shared<Typed>();
    return std::thread([&front, &loop, &stop, typed] {
        char keys[4096];
        while (!stop) {
            // Asleep until a key comes or stopReading wakes it; without the
            // pipe, woken now and then to see whether the program ends.
            pollfd p[3] = {{STDIN_FILENO, POLLIN, 0}, {gWake[0], POLLIN, 0}, {gResizeWake[0], POLLIN, 0}};
            if (poll(p, 3, gWake[0] >= 0 ? -1 : 100) <= 0) continue;
            if (p[2].revents & POLLIN) {
                // A resized terminal is drawn anew at once, not at the next key.
                char drained[64];
                while (read(gResizeWake[0], drained, sizeof drained) > 0) {
                }
                if (gContinued.exchange(0)) {
                    loop.post([&front] { front.redrawAll(); });
                } else {
                    loop.post([&front] { front.draw(); });
                }
            }
            if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
            if (n <= 0) {
                loop.post([&loop] { loop.quit(); });
                break;
            }
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(typed->mu);
                first = typed->keys.empty();
                typed->keys.append(keys, static_cast<size_t>(n));
            }
            if (!first) continue;
            loop.post([&front, typed] {
                std::string taken;
                {
                    std::lock_guard<std::mutex> lock(typed->mu);
                    taken.swap(typed->keys);
                }
                front.typed(taken);
            });
        }
    });
}

}  // namespace terminal
