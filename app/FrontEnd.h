#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LineEditor.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TextRenderer.h"

namespace platform::ui {
class WebView;
}

// The terminal front end: draws the screen the user looks at and runs the
// user's commands (the driver's touches, plus actions on the world around
// the phone). Everything here runs on the main loop's thread.
//
// On a terminal it owns the whole terminal: the phone's screen in a frame
// at the top, under it (or beside it, when the terminal is too short) what
// the last command answered, and a prompt at the bottom. Each drawing
// rewrites only the lines that changed, so nothing flickers or scrolls
// away. Without a terminal (a script on standard input) it prints the
// screen whenever it changed, each command and its answers.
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

    // The terminal's size in cells (columns, rows), asked at each drawing.
    using Size = std::pair<int, int>;
    void setTerminalSize(std::function<Size()> size) { size_ = std::move(size); }

    ~FrontEnd();

    // Runs one command line; done runs when it has finished (later for
    // "wait"). Returns false for "quit", which the caller acts on.
    bool execute(const std::string& line, std::function<void()> done);
    // Keys typed on the terminal: they edit the line at the prompt as a
    // shell's (LineEditor), and Enter runs it once the command before has
    // finished (on an empty line with more answers than their area shows,
    // it shows the next page of them). quit runs when the user quits (the
    // quit command, Ctrl-C or Ctrl-D on an empty line); suspend on Ctrl-Z.
    void typed(std::string_view keys);
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
    void setSuspend(std::function<void()> suspend) { suspend_ = std::move(suspend); }
    // Draws the whole terminal again, as after the program was continued.
    void redrawAll();
    // Draws what changed since the last drawing; force draws everything.
    void draw(bool force = false);
    // A message of the program's own, shown as a command's answers are.
    void print(const std::string& text);
    // Leaves the terminal as it was before the first drawing.
    void close();

    // The words of a command line: blanks part them, double quotes hold
    // blanks in, and a word starting with "#" outside quotes begins a note
    // that runs to the end of the line.
    static std::vector<std::string> split(const std::string& line);
    static const char* help();

    // The lines a terminal of that size shows, the cursor's place (row and
    // column from 0) left in cursor.
    // The narrowest terminal that shows the screen whole.
    static int minimumColumns();
    // overlay: per line of the screen, whether what lies over the screen
    // shows on it (kept first on a short terminal); answersFrom: the first
    // line of the answers shown (their page).
    // promptCursor: where the cursor stands in the prompt (bytes; its end
    // when npos).
    static std::vector<std::string> layout(const std::vector<std::string>& frame, const std::string& status,
                                           const std::vector<std::string>& output, const std::string& prompt, Size size,
                                           Size* cursor, const std::vector<bool>& overlay = {}, int answersFrom = 0,
                                           size_t promptCursor = std::string::npos);

private:
    // A layout of the terminal, and what it takes to make one of its rows
    // again for a new text of the screen's line it shows.
    struct Layout {
        std::vector<std::string> rows;
        Size cursor{0, 0};
        // Per line of the screen, the row that shows it (-1: none).
        std::vector<int> rowOf;
        // Side by side: per row, what stands beside the frame.
        bool sideBySide = false;
        std::vector<std::string> beside;
        int usable = 0;
        // How many lines of the answers the page shows, and whether more
        // follow.
        int answersShown = 0;
        bool moreAnswers = false;
        std::string rowShowing(const std::string& line, int row) const;
    };
    static Layout layoutOf(const std::vector<std::string>& screen, const std::string& status,
                           const std::vector<std::string>& output, const std::string& prompt, Size size,
                           const std::vector<bool>& overlay, int answersFrom, size_t promptCursor);

    // How long settle watches for work at most, by default; how long it
    // must see none; how often it looks.
    static constexpr double kSettleLimit = 30;
    static constexpr double kSettleQuietSeconds = 1.5;
    static constexpr double kSettleStep = 0.1;
    // Runs done once the application has had nothing to do for a while
    // (nothing on its way to or from the network, no background work, no
    // busy overlay), or after limitSeconds; quietly: without saying that
    // it gave up.
    void settle(double limitSeconds, std::function<void()> done, bool quietly = false);
    // Runs done once ready() holds, looked at every step, or after
    // limitSeconds.
    void waitFor(std::function<bool()> ready, double limitSeconds, std::function<void()> done);
    // Runs done once the page has loaded (or failed), at most kSettleLimit on.
    void waitForPage(const std::shared_ptr<platform::ui::WebView>& web, std::function<void()> done);
    // The web page shown, if any.
    std::shared_ptr<platform::ui::WebView> shownWebView() const;
    // Runs the command of a line already shown.
    bool perform(const std::vector<std::string>& args, std::function<void()> done);
    // Refuses a command given too few or too many words, with its usage.
    bool refusesWords(const std::vector<std::string>& args);
    std::string status() const;
    std::string screenTitle() const;
    void report(const platform::ui::Driver::Result& r);
    // After a touch of what (named as the answer names it: a text in
    // quotes, "row 0", "the code"): a line when the screen shows no change
    // from before.
    void sayWhenNothingShows(const std::string& what, const std::vector<std::string>& before);
    // The screen as it is drawn now.
    std::vector<std::string> looks() const;
    void reportOpenedAddresses();
    void takeOutput();
    void runQueued();
    // A stream that writes on out with its control characters shown.
    static std::unique_ptr<std::ostream> visibleOn(std::ostream& out);
    World world_;
    // On a pipe, what the front end writes goes through it.
    std::unique_ptr<std::ostream> piped_;
    std::ostream& term_;
    bool terminal_;
    // Where commands write: the terminal's answer area, or the stream.
    std::ostringstream answers_;
    std::ostream& out_;
    platform::ui::Driver driver_;
    std::unique_ptr<platform::ui::TextScreen> screen_;
    std::function<Size()> size_;
    std::function<void()> quit_;
    std::function<void()> suspend_;
    // The line at the prompt, on a terminal.
    std::unique_ptr<LineEditor> editor_;
    // Pipe: the screen last printed. Terminal: the lines last drawn.
    std::string last_;
    std::vector<std::string> shown_;
    Size shownSize_{0, 0};
    Size shownCursor_{-1, -1};
    // The last layout and what it was made of.
    std::optional<Layout> laidOut_;
    Size laidOutSize_{0, 0};
    std::string laidOutStatus_, laidOutInput_;
    size_t laidOutCursor_ = 0;
    std::vector<std::string> laidOutOutput_, laidOutScreen_;
    std::vector<bool> laidOutOverlay_;
    int laidOutFrom_ = 0;
    // The first line of the answers shown: Enter on an empty prompt turns
    // their pages.
    int answersFrom_ = 0;
    bool opened_ = false;
    std::vector<std::string> output_;
    std::string input_;
    size_t inputCursor_ = 0;
    std::deque<std::string> queued_;
    bool busy_ = false;
    size_t addressesSeen_ = 0;
};
