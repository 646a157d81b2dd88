#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// Draws the window as text: frames in points map onto a grid of character
// cells (the phone's 320 x 568 points onto 40 x 36 by default), views are
// painted bottom to top (opaque backgrounds clear what lies under them,
// bordered boxes get a frame, and the texts inside one stay off its border),
// and each view writes what it shows: labels their text, buttons "[title]"
// (the names of the pictures on them, a badge, after the title), text
// fields their text or placeholder on a "_" line (an empty text box one can
// type in: its top line of "_"), switches "[ON]"/"[OFF]", check boxes
// "[x]"/"[ ]", pickers the chosen row, web views the page's text. Alerts, sheets and the progress
// overlay lie above the screens and so end up on top. Every text keeps a
// blank column from the screen's sides, as from a box's border: the front
// end frames the screen. A line of text wider than its view runs on to the
// edge of what clips it; past it, it reaches back over what is blank to its
// left, and only a line wider than that wraps (onto the rows below, or above
// when other text stands below). A view cut by the screen's right edge shows
// its text whole, pulled back inside. A text of many lines wraps where what
// clips it lets it show whole, in as many lines as it takes, and lines the
// grid's coarse rows push past what clips them, or under a view painted
// after them, move to the nearest rows where they show. Characters take the
// columns a terminal gives them, and a mark is drawn in the cell of the
// character it marks.
//
// Pictures carry no text; pictureLabel names the ones a person needs to
// know (the scan button's icon), by picture name, and leaves the ones that
// only decorate empty. A button shows "[label]", a picture "(label)".
using PictureLabels = std::function<std::string(const std::string& picture)>;

struct RenderOptions {
    int columns = 40;
    int rows = 36;
    PictureLabels pictureLabel;
};

// The label of the picture a view shows in place of text, or "".
std::string pictureLabel(const View& view, const PictureLabels& labels);

// Splits text into lines of at most width columns where the Unicode
// line-breaking rules allow (at blanks, between ideographs, never before
// closing punctuation nor after opening punctuation); a word longer than a
// line between two of its characters.
std::vector<std::string> wrapText(const std::string& text, int width);
// The longest head of the text that takes at most width columns, never
// half of a character.
std::string cutToWidth(const std::string& text, int width);

std::vector<std::string> renderLines(View& root, const RenderOptions& options = {});

// Draws a window again and again, each time as renderLines would, but
// redraws only what changed where that is the text of labels alone, put in
// place of a text of the same shape (the same characters' widths, the
// blanks where they were): a clock that ticks rewrites its own cells, not
// the screen. Anything else that changed draws the screen anew. What
// changed it learns from DisplayChanges: when that names only labels'
// texts, it does not look at the rest of the tree.
class TextScreen {
public:
    explicit TextScreen(RenderOptions options = {});
    ~TextScreen();
    TextScreen(const TextScreen&) = delete;
    TextScreen& operator=(const TextScreen&) = delete;

    const std::vector<std::string>& render(View& root);

    // How the last render went: the views it drew (none when labels took
    // their new texts in place), and the labels whose texts it put in place.
    size_t viewsDrawn() const { return viewsDrawn_; }
    size_t labelsRetexted() const { return labelsRetexted_; }
    // Whether the last render walked the tree (not when the changes noted
    // since the one before were labels' texts alone, or nothing).
    bool walkedTree() const { return walkedTree_; }
    // The lines the last render changed.
    const std::vector<int>& rowsChanged() const { return rowsChanged_; }
    // Per line, whether what lies above the screens (an alert, a sheet,
    // the progress overlay, a view the application laid over the window)
    // shows on it.
    const std::vector<bool>& overlayRows() const { return overlayRows_; }

private:
    bool retextInPlace(View& root);
    struct State;
    RenderOptions options_;
    std::unique_ptr<State> state_;
    std::vector<std::string> lines_;
    size_t viewsDrawn_ = 0;
    size_t labelsRetexted_ = 0;
    bool walkedTree_ = false;
    std::vector<int> rowsChanged_;
    std::vector<bool> overlayRows_;
};
// The lines joined with "\n", trailing blanks removed.
std::string renderText(View& root, const RenderOptions& options = {});

// One line per view: kind, test id, frame and text, indented by depth.
std::string dumpTree(const View& root, bool includeHidden = false);

}  // namespace platform::ui
