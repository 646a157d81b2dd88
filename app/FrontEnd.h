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
    // cannot.
    struct World {
        std::function<bool(const std::string& ssid, std::string* error)> join;
        std::function<void()> leave;
        std::function<std::vector<std::string>()> hotspots;
        // The last verification code the server texted to a number.
        std::function<std::optional<std::string>(const std::string& mobile)> textedCode;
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
