// quorelwifi: the application, headless, with a terminal front end. By
// default it starts the simulated world in the same process and points its
// configuration at it; --config FILE points it at other hosts instead.
// Commands come from the terminal or from a script on standard input.

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "FrontEnd.h"
#include "Terminal.h"
#include "WifiWorlds.h"
#include "application/QNAppDelegateImpl.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileLock.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sim/World.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: quorelwifi [--config FILE] [--home DIR]\n"
           "  --config defaults to $QN_CONFIG, --home to $QN_HOME, else $XDG_DATA_HOME/quorelwifi,\n"
           "  else ~/.local/share/quorelwifi.\n"
           "  Without a configuration the simulated world starts with the application\n"
           "  and keeps its state in a file beside the home (HOME.world.json).\n"
           "  Commands are read from standard input (type help).\n";
}

using Answer = FrontEnd::World::Answer;
using Then = FrontEnd::World::Then;

std::vector<std::string> hotspotLines(const std::vector<sim::Hotspot>& hotspots) {
    std::vector<std::string> lines;
    for (auto& h : hotspots) lines.push_back(h.ssid + (h.hasPortal() ? " (portal)" : ""));
    return lines;
}

FrontEnd::World simulatedWorld(sim::World& world) {
    FrontEnd::World w;
    w.join = [&world](const std::string& ssid, Then then) {
        Answer a;
        if (!world.joinNetwork(ssid)) a.error = "no hotspot named \"" + ssid + "\" (try hotspots)";
        then(a);
    };
    w.leave = [&world](Then then) {
        world.leaveNetwork();
        then({});
    };
    w.hotspots = [&world](Then then) { then({std::nullopt, hotspotLines(world.wifi().hotspots())}); };
    w.textedCode = [&world](const std::string& mobile, Then then) {
        Answer a;
        if (auto code = world.makerData().smsCode(mobile)) a.lines.push_back(*code);
        then(a);
    };
    return w;
}

// The simulated world's file sits beside the home, outside the folders the
// application owns: "/x/home" keeps "/x/home.world.json".
std::string worldFileBeside(std::string home) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + ".world.json";
}

int refuse(const std::string& message) {
    std::cerr << "quorelwifi: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config, home;
    bool configGiven = false, homeGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--config" || arg == "--home") {
            const bool isHome = arg == "--home";
            if (i + 1 >= argc) {
                std::cerr << "quorelwifi: " << arg << " needs " << (isHome ? "a folder" : "a file") << "\n";
                usage(std::cerr);
                return 2;
            }
            (isHome ? home : config) = argv[++i];
            (isHome ? homeGiven : configGiven) = true;
            if ((isHome ? home : config).empty()) {
                std::cerr << "quorelwifi: " << arg << " is empty: it needs " << (isHome ? "a folder" : "a file") << "\n";
                return 2;
            }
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
    std::string configSource;
    if (const char* fromEnv = std::getenv("QN_CONFIG"); !configGiven && fromEnv && *fromEnv) {
        config = fromEnv;
        configSource = "$QN_CONFIG: ";
    }
    if (homeGiven) platform::AppPaths::setHome(home);
    if (auto error = platform::AppPaths::checkHome()) return refuse(*error);
    // One copy of the application per home: two would write the same
    // settings (and the same world) over each other.
    platform::FileLock homeLock;
    std::string lockError;
    switch (homeLock.tryLock(platform::AppPaths::home(), &lockError)) {
        case platform::FileLock::Result::Locked:
            break;
        case platform::FileLock::Result::HeldElsewhere:
            return refuse("another copy of quorelwifi is running on the home " + platform::AppPaths::home() +
                          "; quit it first, or give this one another home with --home");
        case platform::FileLock::Result::Failed:
            return refuse("the home " + platform::AppPaths::home() + " cannot be locked (" + lockError + ")");
    }

    sim::World world;
    std::vector<std::string> notices;
    FrontEnd::World actions;
    std::unique_ptr<ControlledWorld> controlled;
    if (!config.empty()) {
        if (auto error = platform::AppConfig::load(config)) return refuse(configSource + *error);
        if (std::string control = platform::AppConfig::get().string("network.worldControl"); !control.empty()) {
            controlled = std::make_unique<ControlledWorld>(control);
            actions = controlled->actions();
        } else {
            actions = ownWifi();
        }
    } else {
        // Said where the user looks: on a terminal, the screen takes it over
        // before anything written now could be read.
        if (auto notice = world.keepStateIn(worldFileBeside(platform::AppPaths::home()))) {
            notices.push_back("quorelwifi: " + *notice);
        }
        // As with a home that cannot hold its files: a second run would
        // not find what this one did.
        if (auto error = world.writeStateNow()) return refuse(*error);
        std::string error;
        if (!world.start(&error) || !world.install(&error)) {
            return refuse("the simulated world did not start: " + error);
        }
        // Nothing here reads the requests the world would keep for tests; in
        // the application's process they would only add to its memory.
        world.requests().setWindow(0);
        actions = simulatedWorld(world);
        world.addDemoAccount();
    }

    auto& loop = platform::MainLoop::main();
    loop.bindToCurrentThread();
    const bool onTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (controlled) {
        // Asked before the screen takes the terminal over: while the world
        // is asked, the terminal is as it was (Ctrl-C ends the program) and
        // says what the start waits for.
        if (onTerminal) {
            std::cout << "quorelwifi: asking the world at " << controlled->url()
                      << " which network the device is on (at most 5 s; Ctrl-C quits)..." << std::endl;
        }
        if (auto problem = controlled->follow()) notices.push_back("quorelwifi: " + *problem);
    }
    bool terminal = onTerminal && terminal::enterRawMode(STDIN_FILENO);
    FrontEnd front(actions, std::cout, terminal);
    front.setTerminalSize([] { return terminal::size(STDOUT_FILENO); });
    auto say = [&front, terminal](const std::string& notice) {
        if (terminal) front.print(notice + "\n");
        else std::cerr << notice << "\n";
    };
    for (auto& notice : notices) say(notice);

    auto& app = platform::ui::Application::shared();
    app.setDelegate(makeApplicationDelegate());
    app.launch();
    if (terminal) front.print("Type help for the commands.\n");
    front.draw(true);

    // Whatever the loop ran may have changed the screen: it is drawn (what
    // changed of it) once the loop has nothing more to run. An idle
    // application is not woken up to look.
    loop.setBeforeWait([&front] { front.draw(); });

    std::atomic<bool> stop{false};
    front.setQuit([&] {
        stop = true;
        loop.quit();
    });
    if (terminal) {
        front.setSuspend([] {
            std::cout << std::flush;
            terminal::suspend();
        });
    }
    // Commands are read on their own thread and run one at a time on the
    // main loop, each after the one before has finished; on a terminal the
    // keys go to the front end as they come, and it runs the commands.
    std::thread reader = terminal ? terminal::readKeys(front, loop, stop) : std::thread([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            auto words = FrontEnd::split(line);
            if (words.size() == 1 && (words[0] == "quit" || words[0] == "exit")) break;
            std::mutex mu;
            std::condition_variable cv;
            bool finished = false;
            loop.post([&] {
                // The screen the command acts on, as it stands: work that
                // ended since the last command (a page that came) shows
                // before the command changes it.
                front.draw();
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
    loop.setBeforeWait(nullptr);
    stop = true;
    if (terminal) terminal::stopReading();
    reader.join();
    front.close();
    terminal::restore();

    quitApplication();
    world.stop();
    return 0;
}
