#include "FrontEnd.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "PictureLabels.h"

#include "platform/loop/MainLoop.h"
#include "platform/loop/ThreadPool.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextRenderer.h"
#include "platform/ui/WebView.h"

using namespace platform::ui;
using Result = Driver::Result;

namespace {

bool parseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    *out = static_cast<int>(v);
    return true;
}

// A time to wait: a plain decimal number of seconds, not negative.
bool parseSeconds(const std::string& s, double* out) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !(v >= 0)) return false;
    *out = v;
    return true;
}

// A control character as cat -v shows it: "^A" for U+0001, "^[" for ESC,
// "^?" for DEL, and one of U+0080 to U+009F (c1) as "M-" and the control
// 0x80 below it ("M-^E" for U+0085, "M-^_" for U+009F). Written as it is,
// it would act on the terminal.
void appendControl(std::string& out, unsigned char c, bool c1) {
    if (c1) out += "M-";
    out += '^';
    out += static_cast<char>(c == 0x7F ? '?' : (c & 0x1F) + 0x40);
}

// The character of text at i as a terminal may show it, added to out; the
// bytes it took. A control character (Ctrl-V quotes one in) shows as
// appendControl writes it.
size_t appendVisible(std::string& out, std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
        appendControl(out, c, false);
        return 1;
    }
    if (c == 0xC2 && i + 1 < text.size()) {
        if (const auto next = static_cast<unsigned char>(text[i + 1]); next >= 0x80 && next < 0xA0) {
            appendControl(out, next, true);
            return 2;
        }
    }
    out += text[i];
    return 1;
}

// What the front end writes on a pipe, passed on with every control
// character shown as appendControl writes it, as cat -v shows it: a
// command's echo and its answers carry what was typed, and a script's
// escape would otherwise colour or move the terminal that shows the pipe.
// Line ends and tabs go as they are.
class VisibleBuffer : public std::streambuf {
public:
    explicit VisibleBuffer(std::ostream& to) : to_(to) {}
    ~VisibleBuffer() override {
        if (lead_) to_.put('\xC2');
        to_.flush();
    }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        put(static_cast<unsigned char>(traits_type::to_char_type(ch)));
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) put(static_cast<unsigned char>(s[i]));
        return n;
    }
    int sync() override {
        to_.flush();
        return to_ ? 0 : -1;
    }

private:
    void put(unsigned char c) {
        std::string shown;
        if (lead_) {
            // U+0080 to U+009F come as 0xC2 and a byte below 0xA0.
            lead_ = false;
            if (c >= 0x80 && c < 0xA0) {
                appendControl(shown, c, true);
                to_ << shown;
                return;
            }
            to_.put('\xC2');
        }
        if (c == 0xC2) {
            lead_ = true;
        } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            appendControl(shown, c, false);
            to_ << shown;
        } else {
            to_.put(static_cast<char>(c));
        }
    }
    std::ostream& to_;
    bool lead_ = false;
};

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) i += appendVisible(out, text, i);
    return out;
}

std::string rest(const std::vector<std::string>& args, size_t from, size_t to = SIZE_MAX) {
    std::string s;
    for (size_t i = from; i < args.size() && i < to; ++i) {
        if (i > from) s += ' ';
        s += args[i];
    }
    return s;
}

}  // namespace

std::unique_ptr<std::ostream> FrontEnd::visibleOn(std::ostream& out) {
    // The buffer goes with the stream.
    struct Visible : std::ostream {
        explicit Visible(std::ostream& to) : std::ostream(nullptr), buffer(to) { rdbuf(&buffer); }
        VisibleBuffer buffer;
    };
    return std::make_unique<Visible>(out);
}

FrontEnd::FrontEnd(World world, std::ostream& out, bool terminal)
    : world_(std::move(world)),
      piped_(terminal ? nullptr : visibleOn(out)),
      term_(terminal ? out : *piped_),
      terminal_(terminal),
      out_(terminal ? static_cast<std::ostream&>(answers_) : *piped_) {
    driver_.setPictureLabels([](const std::string& picture) { return ::pictureLabel(picture); });
    RenderOptions options;
    options.pictureLabel = driver_.pictureLabels();
    screen_ = std::make_unique<TextScreen>(std::move(options));
    addressesSeen_ = Application::shared().openedURLs().size();
    if (terminal_) editor_ = std::make_unique<LineEditor>();
}

FrontEnd::~FrontEnd() = default;

const char* FrontEnd::help() {
    // Narrow enough to stand beside the screen on an 80 x 24 terminal.
    return "Touches:\n"
           "  tap <id|text> [<row in a list>]\n"
           "  type <id|text> <text>   return\n"
           "  back   tab <n>   pull   links\n"
           "  alert <n|title>  sheet <n|title>\n"
           "  row [<section>] <row>\n"
           "  item <section> <item>\n"
           "  swipe left|right|up|down [<id>]\n"
           "  pick <row> [<component>]\n"
           "  link <text|url>\n"
           "  scan <picture>  (its QR code)\n"
           "World:\n"
           "  join <ssid>   leave   hotspots\n"
           "  sms <mobile>  (the code texted)\n"
           "  background  foreground  fetch\n"
           "  wait <s>   settle [<at most s>]\n"
           "  (settle: until the work is done)\n"
           "Other: show  tree  paste  help  quit\n"
           "Texts with blanks in double quotes,\n"
           "a note after #:\n"
           "  tap \"WiFi 连接\"   # the title\n";
}

std::vector<std::string> FrontEnd::split(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        // A note: a "#" that starts a word outside quotes ends the command,
        // so that a line copied with its note runs as it stands.
        if (c == '#' && !quoted && !any) break;
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

std::string FrontEnd::status() const {
    auto wifi = platform::NetworkEnvironment::shared().state();
    std::string s = " Wi-Fi: " + (wifi.ssid.empty() ? std::string("(none)") : wifi.ssid);
    if (!wifi.reachable) s += " (offline)";
    if (const std::string title = screenTitle(); !title.empty()) s += "  screen: " + title;
    if (Hud::isVisible()) s += "  [busy]";
    return s;
}

std::string FrontEnd::screenTitle() const {
    // The title the user reads: the one the bar over the screen shows, else
    // the screen's own.
    auto w = driver_.window();
    if (!w) return "";
    auto vc = w->presented().empty() ? w->rootViewController() : w->presented().back();
    std::shared_ptr<NavigationController> nav;
    ViewControllerPtr shown = vc;
    while (vc) {
        if (auto n = std::dynamic_pointer_cast<NavigationController>(vc)) nav = n;
        shown = vc;
        auto kids = vc->visibleChildren();
        if (kids.empty()) break;
        vc = kids.back();
    }
    std::string title;
    if (nav && !nav->isNavigationBarHidden() && nav->topViewController()) title = Driver::barTitle(*nav->topViewController());
    if (title.empty() && shown) title = shown->title();
    return title.substr(0, title.find('\n'));
}

namespace {

// Terminals that say nothing of their size are taken as the classic one.
constexpr FrontEnd::Size kDefaultSize{80, 24};
constexpr int kFrameWidth = 42;
// The answer area never gets fewer lines than this, prompt included,
// unless the terminal has not that many.
constexpr int kAnswerRows = 6;
// Beside the frame, the answers need at least this many columns.
constexpr int kAnswerColumns = 24;

std::string pad(const std::string& s, int width) {
    std::string out = cutToWidth(s, width);
    return out + std::string(static_cast<size_t>(std::max(0, width - displayWidth(out))), ' ');
}

// A line of the screen in the frame.
std::string frameLine(const std::string& line) { return "|" + pad(line, kFrameWidth - 2) + "|"; }

// Which lines of the screen a frame with room for that many shows. On a
// terminal too short for them, blank lines go first, from the bottom; then
// lines of the screen under what matters most (the first line and the
// last: the bar and the tab bar; what lies over the screen, an alert with
// its buttons), from the bottom, each run of hidden lines marked in its
// place. overlay: per line, whether what lies over the screen shows on it;
// all: whether what matters most may go too, when nothing else is left.
struct FramePlan {
    std::vector<int> kept;     // the lines, less the blank ones left out
    std::vector<bool> hidden;  // per kept line
    int shown = 0;             // lines of the frame, marks included
    int hiddenLines = 0, marks = 0;

    FramePlan(const std::vector<std::string>& screen, const std::vector<bool>& overlay, int room, bool all = true) {
        auto blank = [&](int i) { return screen[static_cast<size_t>(i)].find_first_not_of(' ') == std::string::npos; };
        for (size_t i = 0; i < screen.size(); ++i) kept.push_back(static_cast<int>(i));
        for (size_t i = kept.size(); i-- > 0 && static_cast<int>(kept.size()) > room;)
            if (blank(kept[i])) kept.erase(kept.begin() + static_cast<long>(i));
        hidden.assign(kept.size(), false);
        shown = static_cast<int>(kept.size());
        if (shown <= room) return;
        // The lines to hide, least needed first: the screen's own lines, the
        // bar and the tab bar, what lies over it, its buttons last.
        // Of the screen's own lines, its prose goes before its buttons: a
        // person acts on what the screen offers ("[下线]") rather than on
        // what it says about it.
        std::vector<size_t> order, controls, ends, overs, buttons;
        for (size_t k = kept.size(); k-- > 0;) {
            const auto line = static_cast<size_t>(kept[k]);
            const bool button = screen[line].find('[') != std::string::npos;
            if (line < overlay.size() && overlay[line]) (button ? buttons : overs).push_back(k);
            else if (k == 0 || k + 1 == kept.size()) ends.push_back(k);
            else (button ? controls : order).push_back(k);
        }
        order.insert(order.end(), controls.begin(), controls.end());
        if (all) {
            order.insert(order.end(), ends.begin(), ends.end());
            order.insert(order.end(), overs.begin(), overs.end());
            order.insert(order.end(), buttons.begin(), buttons.end());
        }
        for (size_t k : order) {
            if (shown <= room) break;
            // A line joins the runs beside it: the marks are one fewer, as
            // many or one more.
            const bool before = k > 0 && hidden[k - 1], after = k + 1 < hidden.size() && hidden[k + 1];
            hidden[k] = true;
            ++hiddenLines;
            const int change = (before && after) ? -1 : (before || after) ? 0 : 1;
            marks += change;
            shown += change - 1;
        }
    }
};

// The rows a frame needs to show what matters most of the screen whole.
int essentialRows(const std::vector<std::string>& screen, const std::vector<bool>& overlay) {
    return FramePlan(screen, overlay, 0, false).shown + 2;
}

// The screen in a frame, in at most rows lines (see FramePlan). When lines
// are hidden, the bottom border says how many rows of the terminal show
// them all (rowsForAll). sources, when given, gets for each line of the
// frame the line of the screen it shows (-1: none).
std::vector<std::string> framed(const std::vector<std::string>& screen, int rows, const std::vector<bool>& overlay,
                                int rowsForAll, std::vector<int>* sources = nullptr) {
    const FramePlan plan(screen, overlay, std::max(1, rows - 2));
    const std::string border = "+" + std::string(kFrameWidth - 2, '-') + "+";
    std::vector<std::string> out{border};
    if (sources) sources->assign(1, -1);
    for (size_t k = 0; k < plan.kept.size(); ++k) {
        if (plan.hidden[k] && k > 0 && plan.hidden[k - 1]) continue;
        out.push_back(frameLine(plan.hidden[k] ? std::string("  ...") : screen[static_cast<size_t>(plan.kept[k])]));
        if (sources) sources->push_back(plan.hidden[k] ? -1 : plan.kept[k]);
    }
    std::string bottom = border;
    if (plan.hiddenLines > 0) {
        const std::string note = " " + std::to_string(plan.hiddenLines) + (plan.hiddenLines == 1 ? " line" : " lines") +
                                 " hidden: " + std::to_string(rowsForAll) + " rows show all ";
        const int left = (kFrameWidth - displayWidth(note)) / 2;
        if (left >= 2)
            bottom = "+" + std::string(static_cast<size_t>(left - 1), '-') + note +
                     std::string(static_cast<size_t>(kFrameWidth - left - displayWidth(note) - 1), '-') + "+";
    }
    out.push_back(bottom);
    if (sources) sources->push_back(-1);
    return out;
}

// A row as the terminal shows it: within the usable columns, no blanks at
// its end.
std::string finishRow(const std::string& row, int usable) {
    std::string r = cutToWidth(row, usable);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// The answers wrapped to width, in at most rows lines, from the wrapped
// line from on: a page. When more follow, its last line says so and how to
// see them; shown gets the number of lines of the answers the page shows.
std::vector<std::string> answerLines(const std::vector<std::string>& output, int width, int rows, int from = 0,
                                     int* shown = nullptr) {
    if (shown) *shown = 0;
    std::vector<std::string> out;
    for (auto& line : output) {
        // An indented line keeps its indent, on every line it wraps onto.
        size_t indent = std::min(line.find_first_not_of(' '), line.size());
        indent = std::min(indent, static_cast<size_t>(std::max(0, width / 8)));
        auto wrapped = wrapText(line.substr(indent), width - static_cast<int>(indent));
        if (wrapped.empty()) wrapped.emplace_back();
        for (auto& w : wrapped) out.push_back(std::string(indent, ' ') + w);
    }
    if (rows <= 0) return {};
    out.erase(out.begin(), out.begin() + std::clamp(from, 0, static_cast<int>(out.size())));
    if (shown) *shown = std::min(static_cast<int>(out.size()), rows);
    if (rows < 2 && static_cast<int>(out.size()) > rows) {
        out.resize(static_cast<size_t>(rows));
    } else if (static_cast<int>(out.size()) > rows) {
        const size_t hidden = out.size() - static_cast<size_t>(rows) + 1;
        out.resize(static_cast<size_t>(rows - 1));
        if (shown) *shown = rows - 1;
        // Said whole, in the words that fit.
        std::string more = "... " + std::to_string(hidden) + " more lines: Enter shows them";
        if (displayWidth(more) > width) more = "... " + std::to_string(hidden) + " more: Enter";
        if (displayWidth(more) > width) more = "... Enter";
        out.push_back(more);
    }
    return out;
}

// The prompt in width columns, the cursor (at bytes into it) in view: a
// line too long loses its start, then its end. column gets the cursor's.
std::string promptLine(const std::string& prompt, size_t at, int width, int* column) {
    at = std::min(at, prompt.size());
    // The line starts at the first character from which what stands before
    // the cursor takes fewer columns than the width: found from the cursor
    // back, so that a long paste costs its length once per drawing.
    size_t from = at;
    int before = 0;
    while (from > 0) {
        size_t start = from - 1;
        while (start > 0 && (static_cast<unsigned char>(prompt[start]) & 0xC0) == 0x80) --start;
        const int w = displayWidth(std::string_view(prompt).substr(start, from - start));
        if (before + w >= width) break;
        before += w;
        from = start;
    }
    std::string shown = cutToWidth(prompt.substr(from), width);
    *column = displayWidth(std::string_view(shown).substr(0, std::min(at - from, shown.size())));
    return shown;
}

}  // namespace

int FrontEnd::minimumColumns() {
    // The frame and the last column, which a line never takes.
    return kFrameWidth + 1;
}

std::vector<std::string> FrontEnd::layout(const std::vector<std::string>& screen, const std::string& status,
                                          const std::vector<std::string>& output, const std::string& prompt, Size size,
                                          Size* cursor, const std::vector<bool>& overlay, int answersFrom, size_t promptCursor) {
    Layout made = layoutOf(screen, status, output, prompt, size, overlay, answersFrom, promptCursor);
    if (cursor) *cursor = made.cursor;
    return std::move(made.rows);
}

FrontEnd::Layout FrontEnd::layoutOf(const std::vector<std::string>& screen, const std::string& status,
                                    const std::vector<std::string>& output, const std::string& prompt, Size size,
                                    const std::vector<bool>& overlay, int answersFrom, size_t promptCursor) {
    Layout made;
    int promptColumn = 0;
    const int W = std::max(size.first, 10), H = std::max(size.second, 3);
    // Lines stop short of the last column: a character there leaves some
    // terminals about to wrap, and the next erase takes it away.
    const int usable = W - 1;
    made.usable = usable;
    // The status spans the terminal, above the frame and the answers: it
    // names the screen and says when the application is busy. A terminal
    // too narrow for the frame is told so under it, for as long as it is.
    std::vector<std::string> rows{status};
    if (displayWidth(status) > usable) rows = wrapText(status, usable);
    if (rows.empty()) rows.emplace_back();
    int topRows = std::max(1, H / 3);
    if (size.first < minimumColumns()) {
        auto notice = wrapText("! the screen needs " + std::to_string(minimumColumns()) + " columns; this terminal has " +
                                   std::to_string(size.first),
                               usable);
        // Whole, before the status's second line.
        topRows = std::max(topRows, std::min(H - 2, 1 + static_cast<int>(notice.size())));
        rows.resize(static_cast<size_t>(std::clamp(topRows - static_cast<int>(notice.size()), 0, static_cast<int>(rows.size()))));
        rows.insert(rows.end(), notice.begin(), notice.end());
    }
    if (static_cast<int>(rows.size()) > topRows) rows.resize(static_cast<size_t>(topRows));
    const int top = static_cast<int>(rows.size());
    const int below = H - top;
    const int fullFrame = static_cast<int>(screen.size()) + 2;
    const int textRows = static_cast<int>(
        std::count_if(screen.begin(), screen.end(), [](const std::string& l) { return l.find_first_not_of(' ') != std::string::npos; }));
    std::string promptShown;
    std::vector<int> sources;
    if (below < fullFrame + kAnswerRows && usable >= kFrameWidth + 1 + kAnswerColumns) {
        // Too short for the frame and the answers under it: side by side.
        made.sideBySide = true;
        auto frame = framed(screen, below, overlay, top + textRows + 2, &sources);
        const int width = usable - kFrameWidth - 1;
        auto answers = answerLines(output, width, below - 1, answersFrom, &made.answersShown);
        made.moreAnswers = made.answersShown < static_cast<int>(answers.size());
        made.beside.assign(static_cast<size_t>(top), std::string());
        for (int r = 0; r < below; ++r) {
            std::string left = r < static_cast<int>(frame.size()) ? frame[static_cast<size_t>(r)] : "";
            std::string right = r < static_cast<int>(answers.size()) ? answers[static_cast<size_t>(r)] : "";
            if (r == below - 1) right = promptShown = promptLine(prompt, promptCursor, width, &promptColumn);
            rows.push_back(pad(left, kFrameWidth) + " " + right);
            made.beside.push_back(right);
        }
        made.cursor = {kFrameWidth + 1 + promptColumn, H - 1};
    } else {
        // The answers give up rows where the frame would hide what matters
        // most, down to two (one when they are one line) and the prompt:
        // an answer longer than its rows shows a page and says that more
        // follow, so that none is ever lost.
        const int answerCount = static_cast<int>(answerLines(output, usable, std::numeric_limits<int>::max()).size());
        const int keep = std::min(2, answerCount);
        int frameRows = std::min(fullFrame, std::max(3, below - kAnswerRows));
        frameRows = std::max(frameRows, std::min(essentialRows(screen, overlay), below - 1 - std::max(1, keep)));
        auto frame = framed(screen, frameRows, overlay, top + textRows + 2 + kAnswerRows, &sources);
        if (static_cast<int>(frame.size()) > below - 1 - keep) {
            frame.resize(static_cast<size_t>(std::max(0, below - 1 - keep)));
            sources.resize(frame.size());
        }
        for (auto& l : frame) rows.push_back(cutToWidth(l, usable));
        const int room = H - 1 - static_cast<int>(rows.size());
        // Short of room, the echo of the command goes when what it answered
        // then shows whole: the user has just typed it, and the answer
        // matters more. A longer answer keeps it on its first page.
        std::vector<std::string> shownOutput = output;
        if (answerCount > room && output.size() > 1 && output.front().starts_with("> ")) {
            shownOutput.erase(shownOutput.begin());
            if (static_cast<int>(answerLines(shownOutput, usable, std::numeric_limits<int>::max()).size()) > room) shownOutput = output;
        }
        auto answers = answerLines(shownOutput, usable, room, answersFrom, &made.answersShown);
        made.moreAnswers = made.answersShown < static_cast<int>(answers.size());
        rows.insert(rows.end(), answers.begin(), answers.end());
        rows.resize(static_cast<size_t>(H - 1));
        promptShown = promptLine(prompt, promptCursor, usable, &promptColumn);
        rows.push_back(promptShown);
        made.cursor = {promptColumn, H - 1};
    }
    // Which row shows which line of the screen: the frame starts under the
    // status and its border.
    for (size_t i = 0; i < sources.size() && top + i < rows.size(); ++i) {
        if (sources[i] < 0) continue;
        if (made.rowOf.size() <= static_cast<size_t>(sources[i])) made.rowOf.resize(static_cast<size_t>(sources[i]) + 1, -1);
        made.rowOf[static_cast<size_t>(sources[i])] = top + static_cast<int>(i);
    }
    made.rowOf.resize(screen.size(), -1);
    for (auto& r : rows) r = finishRow(r, made.usable);
    made.rows = std::move(rows);
    return made;
}

std::string FrontEnd::Layout::rowShowing(const std::string& line, int row) const {
    std::string framedLine = frameLine(line);
    if (sideBySide) return finishRow(pad(framedLine, kFrameWidth) + " " + beside[static_cast<size_t>(row)], usable);
    return finishRow(cutToWidth(framedLine, usable), usable);
}

void FrontEnd::draw(bool force) {
    reportOpenedAddresses();
    // Most drawings follow a tick of the online clock: the screen takes
    // the clock's new text in place instead of being drawn anew.
    const std::vector<std::string>& lines = screen_->render(*driver_.window());
    if (!terminal_) {
        std::string frame = "+" + std::string(40, '-') + "+\n";
        std::string text = frame;
        for (auto& l : lines) text += "|" + l + std::string(static_cast<size_t>(std::max(0, 40 - displayWidth(l))), ' ') + "|\n";
        text += frame + status() + "\n";
        if (!force && text == last_) return;
        last_ = text;
        term_ << text << std::flush;
        return;
    }
    Size size = size_ ? size_() : kDefaultSize;
    if (size.first <= 0 || size.second <= 0) size = kDefaultSize;
    takeOutput();
    // Most drawings change a line or two of the screen and nothing around
    // it (the clock's tick): the rows that show those lines are made again,
    // the others stay as the last layout made them. A line that turns blank
    // or stops being so may move the others (a short terminal drops blank
    // lines first): the whole layout is made again then.
    std::string shownStatus = status();
    const std::vector<bool>& overlay = screen_->overlayRows();
    bool reuse = laidOut_ && laidOutSize_ == size && laidOutStatus_ == shownStatus && laidOutInput_ == input_ &&
                 laidOutCursor_ == inputCursor_ &&
                 laidOutOutput_ == output_ && laidOutScreen_.size() == lines.size() && laidOutOverlay_ == overlay &&
                 laidOutFrom_ == answersFrom_;
    auto blank = [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; };
    // The rows of the terminal made again.
    std::vector<int> remade;
    for (int i : screen_->rowsChanged()) {
        if (!reuse) break;
        const auto line = static_cast<size_t>(i);
        if (lines[line] == laidOutScreen_[line]) continue;
        if (blank(lines[line]) != blank(laidOutScreen_[line])) {
            reuse = false;
            break;
        }
        if (const int row = laidOut_->rowOf[line]; row >= 0) {
            laidOut_->rows[static_cast<size_t>(row)] = laidOut_->rowShowing(lines[line], row);
            remade.push_back(row);
        }
        laidOutScreen_[line] = lines[line];
    }
    if (!reuse) {
        laidOut_ = layoutOf(lines, shownStatus, output_, "> " + input_, size, overlay, answersFrom_, 2 + inputCursor_);
        laidOutCursor_ = inputCursor_;
        laidOutSize_ = size;
        laidOutOverlay_ = overlay;
        laidOutFrom_ = answersFrom_;
        laidOutStatus_ = std::move(shownStatus);
        laidOutInput_ = input_;
        laidOutOutput_ = output_;
        laidOutScreen_ = lines;
    }
    const Size cursor = laidOut_->cursor;
    const std::vector<std::string>& rows = laidOut_->rows;
    std::string o;
    if (!opened_) {
        // The terminal's other screen, as full-screen programs use: what
        // was on the terminal is back when the program ends.
        o += "\x1b[?1049h\x1b[H\x1b[2J";
        opened_ = true;
        force = true;
    } else if (size != shownSize_) {
        // A resized terminal has rewrapped what it showed.
        o += "\x1b[H\x1b[2J";
        force = true;
    }
    auto put = [&](size_t r) { o += "\x1b[" + std::to_string(r + 1) + ";1H" + rows[r] + "\x1b[K"; };
    bool changed = false;
    if (reuse && !force && shown_.size() == rows.size()) {
        // The terminal shows the layout as it was: only the rows made again
        // can differ.
        for (int row : remade) {
            const auto r = static_cast<size_t>(row);
            if (shown_[r] == rows[r]) continue;
            put(r);
            shown_[r] = rows[r];
            changed = true;
        }
        // A key that only moves the cursor (Left, Home) moves it.
        if (!changed && cursor == shownCursor_) return;
    } else {
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!force && r < shown_.size() && shown_[r] == rows[r]) continue;
            put(r);
            changed = true;
        }
        if (!changed && cursor == shownCursor_) return;
        shown_ = rows;
        shownSize_ = size;
    }
    shownCursor_ = cursor;
    o += "\x1b[" + std::to_string(cursor.second + 1) + ';' + std::to_string(cursor.first + 1) + "H\x1b[?25h";
    term_ << "\x1b[?25l" << o << std::flush;
}

void FrontEnd::print(const std::string& text) { out_ << text << std::flush; }

void FrontEnd::close() {
    if (!opened_) return;
    opened_ = false;
    term_ << "\x1b[?25h\x1b[?1049l" << std::flush;
}

void FrontEnd::takeOutput() {
    std::string text = answers_.str();
    if (text.empty()) return;
    answers_.str("");
    answers_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A line entered with a control character in it comes back in the
        // command's echo and in its answers.
        output_.push_back(visible(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
}

void FrontEnd::reportOpenedAddresses() {
    // The page or application an address leads to lies outside this
    // program: say where the user would have gone.
    const auto& opened = Application::shared().openedURLs();
    if (addressesSeen_ > opened.size()) addressesSeen_ = opened.size();
    for (; addressesSeen_ < opened.size(); ++addressesSeen_) out_ << "  opened " << opened[addressesSeen_] << "\n";
    out_ << std::flush;
}

void FrontEnd::typed(std::string_view keys) {
    if (!editor_) return;
    for (auto& event : editor_->feed(keys)) {
        switch (event.kind) {
            case LineEditor::Event::Kind::Quit:
                if (quit_) quit_();
                return;
            case LineEditor::Event::Kind::Suspend:
                draw();
                if (suspend_) suspend_();
                break;
            case LineEditor::Event::Kind::Entered:
                if (event.line.empty() && queued_.empty() && laidOut_ && laidOut_->moreAnswers) {
                    // The answers' next page.
                    answersFrom_ += laidOut_->answersShown;
                } else {
                    queued_.push_back(event.line);
                    input_.clear();
                    inputCursor_ = 0;
                    runQueued();
                }
                break;
        }
    }
    input_.clear();
    inputCursor_ = 0;
    const std::string& line = editor_->line();
    for (size_t i = 0; i < line.size();) {
        if (i == editor_->cursor()) inputCursor_ = input_.size();
        i += appendVisible(input_, line, i);
    }
    if (editor_->cursor() >= line.size()) inputCursor_ = input_.size();
    draw();
}

void FrontEnd::redrawAll() {
    shown_.clear();
    draw(true);
}

void FrontEnd::runQueued() {
    while (!busy_ && !queued_.empty()) {
        std::string line = queued_.front();
        queued_.pop_front();
        auto words = split(line);
        if (words.size() == 1 && (words[0] == "quit" || words[0] == "exit")) {
            queued_.clear();
            if (quit_) quit_();
            return;
        }
        busy_ = true;
        execute(line, [this] {
            busy_ = false;
            draw();
            runQueued();
        });
    }
}

void FrontEnd::report(const Result& r) {
    if (!r) out_ << "! " << r.error << "\n" << std::flush;
}

std::vector<std::string> FrontEnd::looks() const {
    // Drawn apart from the screen the terminal shows, whose drawing keeps
    // track of what changed between its own drawings.
    RenderOptions options;
    options.pictureLabel = driver_.pictureLabels();
    return renderLines(*driver_.window(), options);
}

void FrontEnd::sayWhenNothingShows(const std::string& what, const std::vector<std::string>& before) {
    // A touch the screen shows nothing of would leave the user without an
    // answer: say whether work it started is on its way.
    if (looks() != before || Application::shared().openedURLs().size() > addressesSeen_) return;
    const bool working = platform::ThreadPool::shared().pendingTasks() > 0 ||
                         platform::MainLoop::main().pendingTasks() > 0 || Hud::isVisible();
    out_ << "  " << what << ": the screen has not changed"
         << (working ? " yet (settle waits for the work it started)" : "") << "\n"
         << std::flush;
}

void FrontEnd::waitFor(std::function<bool()> ready, double limitSeconds, std::function<void()> done) {
    auto& loop = platform::MainLoop::main();
    const double start = loop.clock().now();
    auto check = std::make_shared<std::function<void()>>();
    *check = [&loop, start, limitSeconds, ready = std::move(ready), weak = std::weak_ptr(check), done = std::move(done)] {
        if (ready() || loop.clock().now() - start >= limitSeconds) {
            done();
            return;
        }
        loop.postAfter(kSettleStep, [next = weak.lock()] { (*next)(); });
    };
    (*check)();
}

void FrontEnd::waitForPage(const std::shared_ptr<WebView>& web, std::function<void()> done) {
    std::weak_ptr<WebView> weak = web;
    waitFor(
        [weak] {
            auto w = weak.lock();
            return !w || !w->isLoading();
        },
        kSettleLimit, std::move(done));
}

std::shared_ptr<WebView> FrontEnd::shownWebView() const {
    driver_.window()->layoutAll();
    std::shared_ptr<WebView> web;
    std::vector<ViewPtr> stack{driver_.window()};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        if (auto w = std::dynamic_pointer_cast<WebView>(v); w && !w->isEffectivelyHidden()) web = w;
        for (auto& s : v->subviews()) stack.push_back(s);
    }
    return web;
}

void FrontEnd::settle(double limitSeconds, std::function<void()> done, bool quietly) {
    // Work the application started runs on the shared pool (exchanges,
    // probes, portal logins) and comes back as posted tasks; its short waits
    // and the busy overlay keep it going in between. Settled means none of
    // that for a while, longer than the longest such wait.
    auto& loop = platform::MainLoop::main();
    const double start = loop.clock().now();
    auto quietSince = std::make_shared<double>(start);
    // The timer that runs the next look holds it; the last one lets it go.
    auto check = std::make_shared<std::function<void()>>();
    *check = [this, &loop, start, limitSeconds, quietSince, quietly, weak = std::weak_ptr(check), done] {
        const double now = loop.clock().now();
        const bool busy = platform::ThreadPool::shared().pendingTasks() > 0 || loop.pendingTasks() > 0 || Hud::isVisible();
        if (busy) *quietSince = now;
        if (now - *quietSince >= kSettleQuietSeconds || now - start >= limitSeconds) {
            if (!quietly) {
                if (now - *quietSince < kSettleQuietSeconds) out_ << "  still busy after " << limitSeconds << " s\n" << std::flush;
                else out_ << "  settled: no work left\n" << std::flush;
            }
            done();
            return;
        }
        loop.postAfter(kSettleStep, [next = weak.lock()] { (*next)(); });
    };
    loop.postAfter(kSettleStep, [check] { (*check)(); });
}

bool FrontEnd::execute(const std::string& line, std::function<void()> done) {
    auto args = split(line);
    auto finish = [&] {
        reportOpenedAddresses();
        if (done) done();
    };
    if (args.empty()) {
        finish();
        return true;
    }
    // The answers show which command they belong to; on a terminal they
    // stay until the next command.
    if (terminal_) {
        takeOutput();
        output_.clear();
        answersFrom_ = 0;
    }
    out_ << "> " << line << "\n" << std::flush;
    // What acts on the web page shown waits for the page on its way: a
    // person reads a page before following its links or going back, and a
    // back taken while it loads would be spent on the page's own history
    // the moment it arrives.
    if (args[0] == "back" || args[0] == "link" || args[0] == "links") {
        if (auto web = shownWebView(); web && web->isLoading()) {
            waitForPage(web, [this, args, done] { perform(args, done); });
            return true;
        }
    }
    return perform(args, done);
}

namespace {

// Each command's words, as help writes them, and how many may follow it
// (most: -1 for a text of any words).
struct CommandForm {
    const char* name;
    const char* usage;
    int least, most;
};
constexpr CommandForm kCommandForms[] = {
    {"tap", "tap <id|text> [<row in a list>]", 1, -1},
    {"type", "type <id|text> <text>", 2, -1},
    {"return", "return", 0, 0},
    {"back", "back", 0, 0},
    {"tab", "tab <n>", 1, 1},
    {"pull", "pull", 0, 0},
    {"links", "links", 0, 0},
    {"alert", "alert <n|title>", 1, -1},
    {"sheet", "sheet <n|title>", 1, -1},
    {"row", "row [<section>] <row>", 1, 2},
    {"item", "item <section> <item>", 2, 2},
    {"swipe", "swipe left|right|up|down [<id>]", 1, -1},
    {"pick", "pick <row> [<component>]", 1, 2},
    {"link", "link <text|url>", 1, -1},
    {"scan", "scan <picture>", 1, -1},
    {"join", "join <ssid>", 1, -1},
    {"leave", "leave", 0, 0},
    {"hotspots", "hotspots", 0, 0},
    {"sms", "sms <mobile>", 1, 1},
    {"background", "background", 0, 0},
    {"foreground", "foreground", 0, 0},
    {"fetch", "fetch", 0, 0},
    {"wait", "wait <s>", 1, 1},
    {"settle", "settle [<at most s>]", 0, 1},
    {"show", "show", 0, 0},
    {"tree", "tree", 0, 0},
    {"paste", "paste", 0, 0},
    {"help", "help", 0, 0},
    {"quit", "quit", 0, 0},
    {"exit", "exit", 0, 0},
};

const CommandForm* formOf(const std::string& name) {
    for (const CommandForm& f : kCommandForms)
        if (name == f.name) return &f;
    return nullptr;
}

std::string seconds(double s) {
    std::ostringstream o;
    o << s;
    return o.str();
}

}  // namespace

bool FrontEnd::refusesWords(const std::vector<std::string>& args) {
    const CommandForm* form = formOf(args[0]);
    if (!form) return false;
    const int words = static_cast<int>(args.size()) - 1;
    if (words < form->least) {
        out_ << "! " << args[0] << ": missing argument; usage: " << form->usage << "\n" << std::flush;
        return true;
    }
    if (form->most >= 0 && words > form->most) {
        out_ << "! " << args[0] << ": \"" << rest(args, static_cast<size_t>(form->most) + 1) << "\" is too many; usage: " << form->usage
             << "\n"
             << std::flush;
        return true;
    }
    return false;
}

bool FrontEnd::perform(const std::vector<std::string>& args, std::function<void()> done) {
    auto finish = [&] {
        reportOpenedAddresses();
        if (done) done();
    };
    const std::string& cmd = args[0];
    auto& app = Application::shared();
    int a = 0, b = 0;
    // The screen before a touch: a touch the screen shows nothing of is
    // answered.
    std::vector<std::string> before;
    auto touched = [&](const std::string& what, const Result& r) {
        report(r);
        if (r) sayWhenNothingShows(what, before);
    };
    if (!formOf(cmd)) {
        report(Result::fail("unknown command \"" + cmd + "\" (try help)"));
    } else if (refusesWords(args)) {
    } else if (cmd == "quit" || cmd == "exit") {
        finish();
        return false;
    } else if (cmd == "help") {
        out_ << help() << std::flush;
    } else if (cmd == "show") {
        if (terminal_) shown_.clear();
        draw(true);
    } else if (cmd == "tree") {
        out_ << driver_.tree() << std::flush;
    } else if (cmd == "links") {
        auto web = shownWebView();
        if (!web) out_ << "! no web page is shown\n";
        else if (web->links().empty()) out_ << "  the page has no links\n";
        else
            for (auto& l : web->links()) out_ << "  " << l.text << "  ->  " << l.url << "\n";
        out_ << std::flush;
    } else if (cmd == "paste") {
        // What the application put on the pasteboard, as another application would read it.
        auto text = platform::Pasteboard::general().string();
        out_ << (text ? "  " + *text : std::string("! the pasteboard is empty")) << "\n" << std::flush;
    } else if (cmd == "tap") {
        // A last word that is a number names the row, unless the whole
        // text is on the screen as it is.
        if (rest(args, 1).empty()) {
            report(Result::fail("tap: a text or an id, please (\"\" names nothing)"));
        } else {
            before = looks();
            Result r = args.size() >= 3 && parseInt(args.back(), &a) && !driver_.find(rest(args, 1))
                           ? driver_.tapInRow(rest(args, 1, args.size() - 1), a)
                           : driver_.tap(rest(args, 1));
            touched("\"" + rest(args, 1) + "\"", r);
        }
    } else if (cmd == "type") {
        before = looks();
        touched("\"" + args[1] + "\"", driver_.type(args[1], rest(args, 2)));
    } else if (cmd == "return") {
        before = looks();
        touched("return", driver_.pressReturn());
    } else if (cmd == "back") {
        // A screen without a navigation bar draws a back button of its own.
        before = looks();
        Result r = driver_.goBack();
        if (!r) {
            if (auto own = driver_.find("返回"); own && driver_.canTap(own)) r = driver_.tap(own);
        }
        touched("back", r);
    } else if (cmd == "tab") {
        if (!parseInt(args[1], &a)) {
            report(Result::fail("tab: a number, please"));
        } else {
            // The tab shown already is touched as a person would touch it;
            // when nothing changes, the answer says why.
            const bool shown = driver_.selectedTab() == a;
            before = looks();
            Result r = driver_.selectTab(a);
            report(r);
            if (r && shown && looks() == before) out_ << "  tab " << a << " is the tab shown already\n" << std::flush;
            else if (r) sayWhenNothingShows("tab " + args[1], before);
        }
    } else if (cmd == "alert" || cmd == "sheet") {
        std::string which = rest(args, 1);
        bool isNumber = parseInt(which, &a);
        before = looks();
        if (cmd == "alert") touched("alert " + which, isNumber ? driver_.pressAlertButton(a) : driver_.pressAlertButton(which));
        else touched("sheet " + which, isNumber ? driver_.pressSheetButton(a) : driver_.pressSheetButton(which));
    } else if (cmd == "row" || cmd == "item") {
        const bool row = cmd == "row";
        bool ok = args.size() >= 3 ? parseInt(args[1], &a) && parseInt(args[2], &b) : row && parseInt(args[1], &b);
        before = looks();
        Result r = !ok                ? Result::fail(cmd + ": numbers, please")
                   : row              ? driver_.selectRow(a, b)
                                      : driver_.selectItem(nullptr, a, b);
        touched(rest(args, 0), r);
    } else if (cmd == "pull") {
        before = looks();
        touched("pull", driver_.pullToRefresh());
    } else if (cmd == "swipe") {
        int dx = 0, dy = 0;
        if (args[1] == "left") dx = -1;
        else if (args[1] == "right") dx = 1;
        else if (args[1] == "up") dy = -1;
        else if (args[1] == "down") dy = 1;
        ViewPtr target = args.size() > 2 ? driver_.find(rest(args, 2)) : nullptr;
        before = looks();
        if (args.size() > 2 && !target) report(Result::fail("nothing shows \"" + rest(args, 2) + "\""));
        else if (dx == 0 && dy == 0) report(Result::fail("swipe: left, right, up or down"));
        else touched(rest(args, 0), driver_.swipe(target, dx, dy));
    } else if (cmd == "pick") {
        int comp = 0;
        bool ok = parseInt(args[1], &a) && (args.size() < 3 || parseInt(args[2], &comp));
        before = looks();
        touched(rest(args, 0), ok ? driver_.pick(nullptr, a, comp) : Result::fail("pick: numbers, please"));
    } else if (cmd == "scan") {
        // The code reader shows nothing of what it read: the answer says.
        before = looks();
        std::vector<std::string> read;
        Result r = driver_.scanPicture(rest(args, 1), &read);
        report(r);
        for (auto& text : read) out_ << "  the code reads \"" << text << "\"\n";
        out_ << std::flush;
        if (r) sayWhenNothingShows("the code", before);
    } else if (cmd == "link") {
        before = looks();
        Result r = driver_.clickLink(rest(args, 1));
        report(r);
        // A person looks at the page a link leads to before the next step.
        if (auto web = shownWebView(); r && web && web->isLoading()) {
            waitForPage(web, [this, done] {
                reportOpenedAddresses();
                if (done) done();
            });
            return true;
        }
        if (r) sayWhenNothingShows("link " + rest(args, 1), before);
    } else if (cmd == "join") {
        if (!world_.join) {
            report(Result::fail("no world to join a network in"));
        } else {
            // As on the phone: the user leaves for the system's Wi-Fi
            // settings, joins there and comes back.
            const std::string ssid = rest(args, 1);
            const bool joined = platform::NetworkEnvironment::shared().state().ssid == ssid;
            app.enterBackground();
            world_.join(ssid, [this, done, ssid, joined](World::Answer a) {
                if (a.error) report(Result::fail(*a.error));
                else if (joined) out_ << "  " << ssid << " is the network joined already: back from the settings\n" << std::flush;
                else out_ << "  joined " << ssid << "\n" << std::flush;
                Application::shared().enterForeground();
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "leave") {
        const std::string ssid = platform::NetworkEnvironment::shared().state().ssid;
        if (!world_.leave) {
            report(Result::fail("no world to leave a network in"));
        } else if (ssid.empty()) {
            report(Result::fail("no Wi-Fi network is joined: nothing to leave (join <ssid> joins one)"));
        } else {
            world_.leave([this, done, ssid](World::Answer a) {
                if (a.error) report(Result::fail(*a.error));
                else out_ << "  left " << ssid << "\n" << std::flush;
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "sms") {
        if (!world_.textedCode) {
            report(Result::fail("no world to read texted codes in"));
        } else {
            // The text comes once the server has answered the tap that
            // asked for it: a person waits for it, and so does sms, for
            // what the application has in flight (bounded), then reads.
            const std::string mobile = args[1];
            settle(kSettleLimit, [this, done, mobile] {
                world_.textedCode(mobile, [this, done, mobile](World::Answer a) {
                    if (a.error || a.lines.empty()) report(Result::fail(a.error.value_or("no code was texted to " + mobile)));
                    else out_ << "  " << mobile << ": 验证码 " << a.lines.front() << "\n" << std::flush;
                    if (done) done();
                });
            }, true);
            return true;
        }
    } else if (cmd == "hotspots") {
        if (!world_.hotspots) {
            report(Result::fail("no world to list the hotspots of"));
        } else {
            world_.hotspots([this, done](World::Answer a) {
                if (a.error) report(Result::fail(*a.error));
                else if (a.lines.empty()) out_ << "  no hotspot is in reach\n";
                for (auto& h : a.lines) out_ << "  " << h << "\n";
                out_ << std::flush;
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "background" || cmd == "foreground") {
        const bool back = cmd == "background";
        const bool already = (app.state() == ApplicationState::Background) == back;
        if (back) app.enterBackground();
        else app.enterForeground();
        out_ << "  the application is " << (back ? "in the background" : "in the front") << (already ? " already" : "") << "\n"
             << std::flush;
    } else if (cmd == "fetch") {
        // The system wakes the application and waits for its answer; so
        // does the command, as long as settle would.
        auto answered = std::make_shared<std::optional<BackgroundFetchResult>>();
        app.performBackgroundFetch([answered](BackgroundFetchResult r) { *answered = r; });
        waitFor([answered] { return answered->has_value(); }, kSettleLimit, [this, answered, done] {
            const char* what = !answered->has_value()                               ? "no answer yet"
                               : **answered == BackgroundFetchResult::NewData        ? "new data"
                               : **answered == BackgroundFetchResult::NoData         ? "no new data"
                                                                                    : "failed";
            out_ << "  fetch: " << what << "\n" << std::flush;
            reportOpenedAddresses();
            if (done) done();
        });
        return true;
    } else if (cmd == "wait") {
        double s = 0;
        if (!parseSeconds(args[1], &s)) {
            report(Result::fail("wait: a number of seconds, 0 or more, please"));
        } else if (s == 0) {
            out_ << "  waited 0 s\n" << std::flush;
        } else {
            platform::MainLoop::main().postAfter(s, [this, s, done] {
                out_ << "  waited " << seconds(s) << " s\n" << std::flush;
                reportOpenedAddresses();
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "settle") {
        double s = kSettleLimit;
        if (args.size() > 1 && !parseSeconds(args[1], &s)) {
            report(Result::fail("settle: a number of seconds, 0 or more, please"));
        } else {
            settle(s, done ? done : [] {});
            return true;
        }
    }
    finish();
    return true;
}
