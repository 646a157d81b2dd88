// quorelwifi-sim: the simulated world alone. Prints the configuration that
// reaches it as JSON on stdout (with the control address through which the
// application's front end joins and leaves its hotspots), then serves until
// SIGINT or SIGTERM (or until stdin closes, with --until-eof). What its
// server learns is kept in a world file, so that the next run continues.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/store/FileLock.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"
#include "sim/World.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: quorelwifi-sim [--world FILE] [--overlay FILE] [--print-config-and-exit] [--until-eof]\n"
           "  Starts the simulated world on loopback and prints the configuration\n"
           "  that reaches it (an overlay for --config) as JSON on stdout.\n"
           "  --world FILE             where the world keeps its state between runs\n"
           "                           (default $XDG_DATA_HOME/quorelwifi-sim.world.json)\n"
           "  --overlay FILE           write the overlay to FILE instead, whole, once the\n"
           "                           world serves; FILE is removed when the world stops\n"
           "  --print-config-and-exit  stop right after printing (the world file is not used)\n"
           "  --until-eof              also stop when stdin closes\n";
}

std::string defaultWorldFile() {
    // A relative $XDG_DATA_HOME is to be ignored, as the XDG rule says.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/quorelwifi-sim.world.json";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quorelwifi-sim.world.json";
}

}  // namespace

int main(int argc, char** argv) {
    bool printAndExit = false;
    bool untilEof = false;
    std::string worldFile;
    std::string overlayFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--world") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::cerr << "quorelwifi-sim: --world needs a file\n";
                return 2;
            }
            worldFile = argv[++i];
        } else if (arg == "--overlay") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::cerr << "quorelwifi-sim: --overlay needs a file\n";
                return 2;
            }
            overlayFile = argv[++i];
        } else if (arg == "--print-config-and-exit") {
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
    platform::FileLock worldLock;
    if (!printAndExit) {
        if (worldFile.empty()) worldFile = defaultWorldFile();
        // A fresh machine may not have the data folder yet.
        const std::string folder = std::filesystem::path(worldFile).parent_path().string();
        if (!folder.empty() && !platform::makeDirectories(folder, 0700)) {
            std::cerr << "quorelwifi-sim: the folder " << folder << " cannot be made (" << std::strerror(errno) << ")\n";
            return 1;
        }
        // Two worlds on one file would write over each other.
        std::string why;
        switch (worldLock.tryLock(worldFile + ".lock", &why)) {
            case platform::FileLock::Result::Locked:
                break;
            case platform::FileLock::Result::HeldElsewhere:
                std::cerr << "quorelwifi-sim: another world runs on " << worldFile
                          << "; stop it first, or give this one another --world\n";
                return 1;
            case platform::FileLock::Result::Failed:
                std::cerr << "quorelwifi-sim: " << worldFile << ".lock cannot be made (" << why << ")\n";
                return 1;
        }
        if (auto notice = world.keepStateIn(worldFile)) std::cerr << "quorelwifi-sim: " << *notice << "\n";
        if (auto error = world.writeStateNow()) {
            std::cerr << "quorelwifi-sim: " << *error << "\n";
            return 1;
        }
    }
    std::string error;
    if (!world.start(&error) || !world.offerControl(&error)) {
        std::cerr << "quorelwifi-sim: " << error << "\n";
        return 1;
    }
    world.addDemoAccount();
    const std::string overlay = platform::dumpJson(world.configOverlay(), 2);
    if (overlayFile.empty() || printAndExit) std::cout << overlay << std::endl;
    if (printAndExit) {
        world.stop();
        return 0;
    }
    // Whoever waits for the file finds it whole or not at all; one left by
    // a world that stops would point at ports nobody serves.
    if (!overlayFile.empty() && !platform::writeFileAtomic(overlayFile, overlay + "\n", 0644)) {
        std::cerr << "quorelwifi-sim: " << overlayFile << " cannot be written (" << std::strerror(errno) << ")\n";
        world.stop();
        return 1;
    }
    // Started in the background (&), the world is out of Ctrl-C's reach:
    // the message names the way that reaches it there too.
    std::cerr << "quorelwifi-sim: the configuration is "
              << (overlayFile.empty() ? "on the standard output (also in " + world.configFile() + ")"
                                      : "in " + overlayFile + " (pass it with --config)")
              << "; state kept in " << worldFile
              << "; sign in with 13800138000 and 123456; stop it with Ctrl-C, or with kill %1 when started with &"
              << (untilEof ? ", or by closing stdin" : "") << "\n";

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
    if (!overlayFile.empty()) std::remove(overlayFile.c_str());
    world.stop();
    return 0;
}
