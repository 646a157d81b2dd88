// quorelwifi: the application, headless, with a terminal front end. By
// default it starts the simulated world in the same process and points its
// configuration at it; --config FILE points it at other hosts instead.
// Commands come from the terminal or from a script on standard input.

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "FrontEnd.h"
#include "Terminal.h"
#include "application/QNAppDelegateImpl.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sim/World.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: quorelwifi [--config FILE] [--home DIR]\n"
           "  --config defaults to $QN_CONFIG, --home to $QN_HOME.\n"
           "  Without a configuration the simulated world starts with the application.\n"
           "  Commands are read from standard input (type help).\n";
}

// The device's Wi-Fi when no world runs: what the user says.
FrontEnd::World standaloneWorld() {
    FrontEnd::World w;
    w.join = [](const std::string& ssid, std::string*) {
        platform::WifiState s;
        s.ssid = ssid;
        s.bssid = "02:00:00:00:00:01";
        s.ipv4 = "192.168.1.100";
        s.reachable = true;
        s.viaWifi = true;
        platform::NetworkEnvironment::shared().setState(s);
        return true;
    };
    w.leave = [] { platform::NetworkEnvironment::shared().setState({}); };
    return w;
}

FrontEnd::World simulatedWorld(sim::World& world) {
    FrontEnd::World w;
    w.join = [&world](const std::string& ssid, std::string* error) {
        if (world.joinNetwork(ssid)) return true;
        *error = "no hotspot named \"" + ssid + "\" (try hotspots)";
        return false;
    };
    w.leave = [&world] { world.leaveNetwork(); };
    w.hotspots = [&world] {
        std::vector<std::string> names;
        for (auto& h : world.wifi().hotspots()) names.push_back(h.ssid + (h.hasPortal() ? " (portal)" : ""));
        return names;
    };
    w.textedCode = [&world](const std::string& mobile) { return world.makerData().smsCode(mobile); };
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config, home;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--config" || arg == "--home") && i + 1 < argc) {
            (arg == "--config" ? config : home) = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "quorelwifi: unknown argument " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // The documented environment, when the command line names nothing.
    if (const char* fromEnv = std::getenv("QN_CONFIG"); config.empty() && fromEnv) config = fromEnv;
    if (!home.empty()) platform::AppPaths::setHome(home);
    if (auto error = platform::AppPaths::checkHome()) {
        std::cerr << "quorelwifi: " << *error << "\n";
        return 1;
    }

    sim::World world;
    FrontEnd::World actions;
    if (!config.empty()) {
        if (auto error = platform::AppConfig::load(config)) {
            std::cerr << "quorelwifi: " << *error << "\n";
            return 1;
        }
        actions = standaloneWorld();
    } else {
        std::string error;
        if (!world.start(&error) || !world.install(&error)) {
            std::cerr << "quorelwifi: the simulated world did not start: " << error << "\n";
            return 1;
        }
        actions = simulatedWorld(world);
        // An account of the simulated server to sign in with: 13800138000,
        // password 123456.
        world.makerData().addUser("13800138000", "123456", 100);
    }

    auto& loop = platform::MainLoop::main();
    loop.bindToCurrentThread();
    bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && terminal::enterRawMode(STDIN_FILENO);
    FrontEnd front(actions, std::cout, terminal);
    front.setTerminalSize([] { return terminal::size(STDOUT_FILENO); });

    auto& app = platform::ui::Application::shared();
    app.setDelegate(makeApplicationDelegate());
    app.launch();
    if (terminal) front.print("Type help for the commands.\n");
    front.draw(true);

    // The screen is drawn again whenever it changes.
    std::function<void()> tick;
    tick = [&] {
        front.draw();
        loop.postAfter(0.2, tick);
    };
    loop.postAfter(0.2, tick);

    std::atomic<bool> stop{false};
    front.setQuit([&] {
        stop = true;
        loop.quit();
    });
    // Commands are read on their own thread and run one at a time on the
    // main loop, each after the one before has finished; on a terminal the
    // keys go to the front end as they come, and it runs the commands.
    std::thread reader = terminal ? terminal::readKeys(front, loop, stop) : std::thread([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            auto words = FrontEnd::split(line);
            if (!words.empty() && (words[0] == "quit" || words[0] == "exit")) break;
            std::mutex mu;
            std::condition_variable cv;
            bool finished = false;
            loop.post([&] {
                front.execute(line, [&] {
                    front.draw();
                    std::lock_guard<std::mutex> lock(mu);
                    finished = true;
                    cv.notify_all();
                });
            });
            std::unique_lock<std::mutex> lock(mu);
            cv.wait(lock, [&] { return finished; });
        }
        loop.post([&] {
            front.draw();
            loop.quit();
        });
    });
    loop.run();
    stop = true;
    reader.join();
    front.close();
    terminal::restore();

    platform::ui::Application::resetShared();
    // What the writer thread has not yet put down goes to disk now.
    platform::UserDefaults::resetStandard();
    world.stop();
    return 0;
}
