// The least an online clock can cost on this machine: the application's
// main loop on the real clock, woken once a second by a timer, and what a
// tick of the terminal front end must at least do, rewriting the clock's
// row in place on the terminal. bench/idle.sh measures it as it measures
// the application, so that the two figures stand side by side:
//
//   bench/idle.sh build/bench/bench_tick_floor 30          (wake and write)
//   QN_FLOOR=wake bench/idle.sh build/bench/bench_tick_floor 30   (wake only)
//
// The arguments the application takes (--home DIR) are taken and ignored.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/loop/MainLoop.h"

namespace {

void tick(platform::MainLoop& loop, bool write, long n) {
    if (write) {
        // The clock's row, as the front end writes a changed row: the cursor
        // hidden, moved to the row, the text, the rest of the row erased,
        // the cursor back at the prompt.
        char line[96];
        const int len = std::snprintf(line, sizeof line, "\x1b[?25l\x1b[20;1H|                %02ld:%02ld:%02ld                |\x1b[K\x1b[50;3H\x1b[?25h",
                                      n / 3600, n / 60 % 60, n % 60);
        if (len > 0 && ::write(STDOUT_FILENO, line, static_cast<size_t>(len)) < 0) std::exit(1);
    }
    loop.postAfter(1.0, [&loop, write, n] { tick(loop, write, n + 1); });
}

}  // namespace

int main() {
    const char* mode = std::getenv("QN_FLOOR");
    const bool write = !(mode && std::string(mode) == "wake");
    auto loop = std::make_shared<platform::MainLoop>();
    platform::MainLoop::setMain(loop);
    loop->bindToCurrentThread();
    if (write) {
        static const char kOpen[] = "\x1b[?1049h\x1b[H\x1b[2J";
        if (::write(STDOUT_FILENO, kOpen, sizeof kOpen - 1) < 0) return 1;
    }
    tick(*loop, write, 0);
    loop->run();
    return 0;
}
