// quorelwifi-sim: the simulated world alone. Prints the configuration that
// reaches it as JSON on stdout, then serves until SIGINT or SIGTERM (or
// until stdin closes, with --until-eof).

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "platform/text/Json.h"
#include "sim/World.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: quorelwifi-sim [--print-config-and-exit] [--until-eof]\n"
           "  Starts the simulated world on loopback and prints the configuration\n"
           "  that reaches it (an overlay for --config) as JSON on stdout.\n"
           "  --print-config-and-exit  stop right after printing\n"
           "  --until-eof              also stop when stdin closes\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool printAndExit = false;
    bool untilEof = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--print-config-and-exit") {
            printAndExit = true;
        } else if (arg == "--until-eof") {
            untilEof = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "quorelwifi-sim: unknown argument " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    // A shell starts background jobs with SIGINT ignored, and an ignored
    // signal never reaches sigwait.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // Every thread started from here on inherits the blocked signals, so
    // that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::World world;
    std::string error;
    if (!world.start(&error)) {
        std::cerr << "quorelwifi-sim: " << error << "\n";
        return 1;
    }
    std::cout << platform::dumpJson(world.configOverlay(), 2) << std::endl;
    if (printAndExit) {
        world.stop();
        return 0;
    }
    std::cerr << "quorelwifi-sim: configuration written to " << world.configFile()
              << "; stop with Ctrl-C" << (untilEof ? " or by closing stdin" : "") << "\n";

    if (untilEof) {
        std::thread([] {
            char buf[256];
            while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
            }
            kill(getpid(), SIGTERM);
        }).detach();
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    world.stop();
    return 0;
}
