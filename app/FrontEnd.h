#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Driver.h"

// The terminal front end: draws the screen the user looks at and runs the
// user's commands (the driver's touches, plus actions on the world around
// the phone). Everything here runs on the main loop's thread.
class FrontEnd {
public:
    // What the world around the phone can do; unset parts answer that they
    // cannot. A world in another process answers later: each part hands its
    // answer to the given function on the main loop (a world in this
    // process at once).
    struct World {
        // A refusal's reason, or the lines to show.
        struct Answer {
            std::optional<std::string> error;
            std::vector<std::string> lines;
        };
        using Then = std::function<void(Answer)>;
        std::function<void(const std::string& ssid, Then)> join;
        std::function<void(Then)> leave;
        std::function<void(Then)> hotspots;  // a line per hotspot
        // The last verification code the server texted to a number (the
        // code alone, as the answer's one line).
        std::function<void(const std::string& mobile, Then)> textedCode;
    };

    FrontEnd(World world, std::ostream& out, bool terminal);

    // Runs one command line; done runs when it has finished (later for
    // "wait"). Returns false for "quit", which the caller acts on.
    bool execute(const std::string& line, std::function<void()> done);
    // Prints the screen when it changed since it was last printed.
    void draw(bool force = false);

    static std::vector<std::string> split(const std::string& line);
    static const char* help();

private:
    std::string status() const;
    void report(const platform::ui::Driver::Result& r);
    World world_;
    std::ostream& out_;
    bool terminal_;
    platform::ui::Driver driver_;
    std::string last_;
};
