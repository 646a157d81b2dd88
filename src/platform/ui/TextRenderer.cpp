#include "platform/ui/TextRenderer.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include "platform/ui/Controls.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

bool printableAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

struct CellRect {
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;  // c1, r1 exclusive
    bool empty() const { return c1 <= c0 || r1 <= r0; }
    bool operator==(const CellRect&) const = default;
    CellRect clip(const CellRect& o) const {
        return {std::max(c0, o.c0), std::max(r0, o.r0), std::min(c1, o.c1), std::min(r1, o.r1)};
    }
};

// The cells of a drawing. Each cell remembers which label's text last wrote
// it, and which character of that text it holds, so that a drawing can take
// a label's new text in place. A cell holds a character with the marks
// drawn on it ("e" and U+0301 in one cell, as "é").
class Grid {
public:
    Grid(int cols, int rows)
        : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols * rows), Cell{blank(), false, nullptr, 0}) {}

    // The label whose whole text the next writes put down, or nothing.
    void setWriter(const View* label) {
        writer_ = label;
        span_ = label ? &spans_.try_emplace(label, Span{SIZE_MAX, 0}).first->second : nullptr;
    }

    void clear(const CellRect& r) {
        for (int y = r.r0; y < r.r1; ++y)
            for (int x = r.c0; x < r.c1; ++x) set(x, y, blank(), false);
    }

    void put(int col, int row, std::string_view glyph, int width, const CellRect& clip, int index = 0) {
        if (row < clip.r0 || row >= clip.r1 || col < clip.c0 || col + width > clip.c1) return;
        set(col, row, make(glyph), false, writer_, index);
        if (span_ && col >= 0 && col < cols_ && row >= 0 && row < rows_) {
            const auto at = static_cast<size_t>(row * cols_ + col);
            span_->first = std::min(span_->first, at);
            span_->second = std::max(span_->second, at + 1);
        }
        if (width == 2) set(col + 1, row, Glyph{}, true);
    }

    // Writes text from col on; returns the column after it. Stops at the clip.
    int write(int col, int row, const std::string& text, const CellRect& clip) {
        int index = 0;
        forEachGlyph(text, [&](std::string_view g, int w) {
            const int at = index++;
            if (w == 0) return;
            if (col >= clip.c0) put(col, row, g, w, clip, at);
            col += w;
        });
        return col;
    }

    // Puts the label's new text where its old one shows: the text has the
    // old one's characters' widths, so each shown character of the old text
    // becomes the new one's at the same place. Returns the rows it changed.
    std::vector<int> retext(const View* label, const std::string& text) {
        // A clock's text, most of the time: a character a byte.
        std::vector<std::string_view> glyphs;
        const bool ascii = printableAscii(text);
        if (!ascii) forEachGlyph(text, [&](std::string_view g, int) { glyphs.push_back(g); });
        const size_t count = ascii ? text.size() : glyphs.size();
        auto glyphAt = [&](size_t at) { return ascii ? std::string_view(text).substr(at, 1) : glyphs[at]; };
        std::vector<int> rows;
        // Only the cells the label's text was written to can hold it.
        auto span = spans_.find(label);
        if (span == spans_.end()) return rows;
        for (size_t i = span->second.first; i < span->second.second && i < cells_.size(); ++i) {
            Cell& c = cells_[i];
            if (c.owner != label || c.continuation) continue;
            const auto at = static_cast<size_t>(c.index);
            if (at >= count || view(c.glyph) == glyphAt(at)) continue;
            c.glyph = make(glyphAt(at));
            const int row = static_cast<int>(i) / cols_;
            if (rows.empty() || rows.back() != row) rows.push_back(row);
        }
        return rows;
    }

    std::string line(int y) const {
        std::string line;
        for (int x = 0; x < cols_; ++x) {
            const Cell& c = cells_[static_cast<size_t>(y * cols_ + x)];
            if (!c.continuation) line += view(c.glyph);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int y = 0; y < rows_; ++y) out.push_back(line(y));
        return out;
    }

private:
    // What a cell shows, its UTF-8 bytes held in the cell (a grid of
    // strings cost an allocation per cell, and a larger cell the time to
    // clear it); a character with marks on it, longer than the cell holds,
    // is kept aside, and the cell names it.
    struct Glyph {
        char bytes[4] = {};
        uint8_t size = 0;
    };
    static constexpr uint8_t kKeptAside = 0xFF;
    static constexpr Glyph blank() { return Glyph{{' ', 0, 0, 0}, 1}; }
    Glyph make(std::string_view s) {
        Glyph g;
        if (s.size() <= sizeof g.bytes) {
            for (size_t i = 0; i < s.size(); ++i) g.bytes[i] = s[i];
            g.size = static_cast<uint8_t>(s.size());
            return g;
        }
        auto it = std::find(keptAside_.begin(), keptAside_.end(), s);
        const auto at = static_cast<uint32_t>(it - keptAside_.begin());
        if (it == keptAside_.end()) keptAside_.emplace_back(s);
        std::memcpy(g.bytes, &at, sizeof at);
        g.size = kKeptAside;
        return g;
    }
    std::string_view view(const Glyph& g) const {
        if (g.size != kKeptAside) return {g.bytes, g.size};
        uint32_t at = 0;
        std::memcpy(&at, g.bytes, sizeof at);
        return keptAside_[at];
    }
    struct Cell {
        Glyph glyph;
        bool continuation;
        const View* owner;  // the label whose text wrote it last
        int index;          // which character of that text
    };
    void set(int x, int y, Glyph glyph, bool cont, const View* owner = nullptr, int index = 0) {
        if (x < 0 || y < 0 || x >= cols_ || y >= rows_) return;
        Cell& c = cells_[static_cast<size_t>(y * cols_ + x)];
        // Overwriting half of a wide character blanks its other half.
        if (c.continuation && x > 0) cells_[static_cast<size_t>(y * cols_ + x - 1)] = {blank(), false, nullptr, 0};
        if (!c.continuation && x + 1 < cols_) {
            Cell& next = cells_[static_cast<size_t>(y * cols_ + x + 1)];
            if (next.continuation && !cont) next = {blank(), false, nullptr, 0};
        }
        c = {glyph, cont, owner, index};
    }
    int cols_, rows_;
    std::vector<Cell> cells_;
    std::vector<std::string> keptAside_;
    const View* writer_ = nullptr;
    // Per label, the cells its whole text was written to: [first, last).
    using Span = std::pair<size_t, size_t>;
    std::unordered_map<const View*, Span> spans_;
    Span* span_ = nullptr;
};

// What a view is to the drawing. A view's class decides it, so it is found
// once per class: trying each kind in turn on every view of every drawing
// cost the drawing half its time.
enum class Kind : uint8_t { Other, Window, Label, TextField, Segmented, Button, CheckBox, Switch, Spinner, Picker, Web, TextView, Image, Cell };

Kind classify(const View& v) {
    // The order in which the kinds are tried: the first that fits wins.
    if (dynamic_cast<const Window*>(&v)) return Kind::Window;
    if (dynamic_cast<const Label*>(&v)) return Kind::Label;
    if (dynamic_cast<const TextField*>(&v)) return Kind::TextField;
    if (dynamic_cast<const SegmentedControl*>(&v)) return Kind::Segmented;
    if (dynamic_cast<const Button*>(&v)) return Kind::Button;
    if (dynamic_cast<const CheckBox*>(&v)) return Kind::CheckBox;
    if (dynamic_cast<const Switch*>(&v)) return Kind::Switch;
    if (dynamic_cast<const Spinner*>(&v)) return Kind::Spinner;
    if (dynamic_cast<const PickerView*>(&v)) return Kind::Picker;
    if (dynamic_cast<const WebView*>(&v)) return Kind::Web;
    if (dynamic_cast<const TextView*>(&v)) return Kind::TextView;
    if (dynamic_cast<const ImageView*>(&v)) return Kind::Image;
    if (dynamic_cast<const TableViewCell*>(&v)) return Kind::Cell;
    return Kind::Other;
}

Kind kindOf(const View& v) {
    // By the class's type_info, not its name: hashing the name cost as much
    // as the casts. A class with two type_infos (one per shared library)
    // takes two entries of the same kind.
    thread_local std::unordered_map<const std::type_info*, Kind> kinds;
    const std::type_info* type = &typeid(v);
    auto it = kinds.find(type);
    if (it == kinds.end()) it = kinds.emplace(type, classify(v)).first;
    return it->second;
}

// The line-breaking rules of Unicode, as ICU has them: one iterator per
// thread, made once (making one costs more than most drawings).
icu::BreakIterator* lineBreaker() {
    thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return breaker.get();
}

// The places where a line of text may end (byte offsets, the text's end
// last): where the rules allow, so that a line never starts with closing
// punctuation ("。", "？") and never ends with opening punctuation.
std::vector<size_t> lineBreaks(std::string_view text) {
    std::vector<size_t> out;
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* breaker = lineBreaker();
    UText* ut = breaker ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
    if (ut && U_SUCCESS(status)) breaker->setText(ut, status);
    if (ut && U_SUCCESS(status)) {
        for (int32_t at = breaker->next(); at != icu::BreakIterator::DONE; at = breaker->next())
            out.push_back(static_cast<size_t>(at));
    }
    if (ut) utext_close(ut);
    if (out.empty() || out.back() != text.size()) {
        // Without the rules: after every character.
        out.clear();
        size_t at = 0;
        forEachGlyph(text, [&](std::string_view g, int) { out.push_back(at += g.size()); });
    }
    return out;
}

// Adds the lines of a paragraph (a text without line breaks) of at most
// width columns: it breaks where the rules allow, and a word longer than a
// line between two of its characters. The blanks at a line's start and end
// go.
void wrapParagraph(std::string_view text, int width, std::vector<std::string>& out) {
    std::string line;
    int lw = 0;
    auto add = [&](std::string_view part, int w) {
        if (lw == 0) {
            const size_t lead = std::min(part.find_first_not_of(' '), part.size());
            part.remove_prefix(lead);
            w -= static_cast<int>(lead);
        }
        line += part;
        lw += w;
    };
    auto push = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(std::move(line));
        line.clear();
        lw = 0;
    };
    if (displayWidth(text) <= width) {
        add(text, displayWidth(text));
        push();
        return;
    }
    size_t from = 0;
    for (size_t to : lineBreaks(text)) {
        const std::string_view part = text.substr(from, to - from);
        from = to;
        // The blanks after a word may hang past the line's end.
        const std::string_view word = part.substr(0, part.find_last_not_of(' ') + 1);
        const int ww = displayWidth(word), pw = displayWidth(part);
        if (lw + ww <= width || word.empty()) {
            add(part, pw);
            continue;
        }
        if (lw > 0) push();
        if (ww <= width) {
            add(part, pw);
            continue;
        }
        forEachGlyph(word, [&](std::string_view g, int w) {
            if (lw > 0 && lw + w > width) push();
            line += g;
            lw += w;
        });
        add(part.substr(word.size()), pw - ww);
    }
    push();
}

// Splits text into lines of at most width columns, where the line-breaking
// rules allow.
std::vector<std::string> wrap(const std::string& text, int width) {
    std::vector<std::string> out;
    if (width <= 0) return out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        wrapParagraph(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start), width, out);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

class Renderer {
public:
    // One step of the drawing, as the first pass saw it: a view painted
    // (its cells, what clips it, whether it clears and boxes them), or the
    // text of a view handed to the writing (how, where, and the text).
    struct Step {
        enum class Op { View, Spill, Block, Line } op;
        const View* view;
        const View* parent;
        std::array<int, 12> numbers;
        std::string text;
        bool labelText;  // a label's whole text, which may change in place

        bool sameBut(const Step& o) const {
            return op == o.op && view == o.view && parent == o.parent && numbers == o.numbers && labelText == o.labelText;
        }
    };
    Renderer(const RenderOptions& o, Rect space) : opt_(o) {
        sx_ = space.width > 0 ? o.columns / space.width : 1;
        sy_ = space.height > 0 ? o.rows / space.height : 1;
    }

    // The first pass only notes where each view's text stands (claims);
    // the second draws, and a text too wide for its row goes where no other
    // view's text stands.
    void paintTwice(View& root, const CellRect& clip) {
        claim(root, clip);
        draw(root, clip);
    }

    // The first pass, which also writes down every step of the drawing to
    // come with what it depends on (the trace): two drawings whose traces
    // are equal are equal.
    void claim(View& root, const CellRect& clip, std::vector<Step>* trace = nullptr) {
        trace_ = trace;
        if (auto* w = dynamic_cast<Window*>(&root)) {
            for (auto l : {Window::Layer::Sheet, Window::Layer::Overlay, Window::Layer::Alert}) layers_.push_back(&w->layer(l));
        }
        claiming_ = true;
        painted_ = 0;
        paint(root, clip, true, rootBase(root), root.superview().get());
        claiming_ = false;
    }

    void draw(View& root, const CellRect& clip) {
        grid_.emplace(opt_.columns, opt_.rows);
        pushApart();
        painted_ = 0;
        paint(root, clip, true, rootBase(root), root.superview().get());
    }

    Grid& grid() { return *grid_; }
    // The labels whose text went down whole, where it can be
    // taken over by a text of the same shape.
    std::vector<const View*> labelsDrawnWhole() const {
        std::vector<const View*> out;
        for (const auto& [label, writes] : labelWrites_)
            if (writes.first == 1 && writes.second) out.push_back(label);
        return out;
    }

    // Where the root's subviews' frames start in the window: the offsets of
    // the root and of the views above it (none above a window).
    static Point rootBase(const View& root) {
        if (dynamic_cast<const Window*>(&root)) return {};
        const Rect f = root.frameInWindow();
        return {f.x - root.boundsOrigin().x, f.y - root.boundsOrigin().y};
    }

    // base: where the view's superview's content starts in the window, so
    // that each frame in the window costs an addition, not a walk up the
    // tree (View::frameInWindow, which it equals).
    void paint(View& v, const CellRect& clip, bool isRoot, Point base, const View* parent) {
        if (v.isHidden() || v.alpha() <= 0.01) return;
        const Rect frame = v.frame();
        const Kind kind = kindOf(v);
        const bool isWindow = kind == Kind::Window;
        Rect f = isRoot || isWindow ? Rect{0, 0, frame.width, frame.height}
                                    : Rect{base.x + frame.x, base.y + frame.y, frame.width, frame.height};
        CellRect r = toCells(f);
        if (v.borderWidth() > 0) r = boxCells(v, f, r);
        if (v.borderWidth() > 0 && kind == Kind::Button) r = roomForCaption(v, r, clip);
        CellRect vis = r.clip(clip);
        Color bg = v.backgroundColor();
        const bool layer = std::find(layers_.begin(), layers_.end(), &v) != layers_.end();
        if (layer) ++inLayer_;
        // What the application lays over the screens (a share sheet, a
        // panel) counts as what lies above them, as the layers do.
        const bool over = layer || (parent && kindOf(*parent) == Kind::Window && !isScreenOf(static_cast<const Window&>(*parent), v));
        if (over) ++over_;
        const bool opaque = bg.alpha * v.alpha() >= 0.6;
        const int order = painted_++;
        if (claiming_ && opaque && !vis.empty()) clears_.push_back({order, vis, over_ > 0});
        if (claiming_ && trace_) {
            // What the drawing pass below does with the view's cells, and
            // the row its text is centred on.
            trace_->push_back({Step::Op::View, &v, parent,
                              {r.c0, r.r0, r.c1, r.r1, clip.c0, clip.r0, clip.c1, clip.r1, opaque ? 1 : 0,
                               v.borderWidth() > 0 ? 1 : 0, inLayer_ * 2 + (isRoot ? 1 : 0), centreRow(f)},
                              {},
                              false});
        }
        if (!claiming_) {
            if (opaque && !vis.empty()) grid_->clear(vis);
            if (v.borderWidth() > 0 && r.c1 - r.c0 >= 2 && r.r1 - r.r0 >= 2) {
                // A box over the screen (an alert, a sheet, the overlay)
                // keeps a blank column beside each side, so that what it
                // cuts off beneath does not run into its border ("+---+]").
                if (opaque && inLayer_ > 0) grid_->clear(clip.clip({r.c0 - 1, r.r0, r.c1 + 1, r.r1}));
                box(r, clip);
            }
        }
        // A bordered box with room inside keeps its own text and that of
        // the views in it off its border: the grid's rows are coarser than
        // the points, and a line near the box's edge rounds onto it. Beside
        // each side of the border a column stays blank, as a box's inset
        // texts leave it (an alert's): a text a column from the border's
        // points would otherwise round onto the cell next to it.
        const std::optional<Box> outerBox = box_;
        if (isRoot && clip.c1 - clip.c0 >= 3) {
            // The screen is a box too: the front end frames it, and a text
            // keeps a blank column from the frame's sides.
            box_ = Box{{clip.c0 - 1, clip.r0, clip.c1 + 1, clip.r1}, clip, clip.c0 + 1, clip.c1 - 1, true};
        }
        if (v.borderWidth() > 0 && r.c1 - r.c0 >= 3 && r.r1 - r.r0 >= 3) {
            const int pad = r.c1 - r.c0 >= 5 ? 2 : 1;
            box_ = Box{r, {r.c0 + 1, r.r0 + 1, r.c1 - 1, r.r1 - 1}, r.c0 + pad, r.c1 - pad, false};
        }
        current_ = &v;
        currentOrder_ = order;
        currentFrame_ = r;
        text(v, kind, parent, f, r, box_ ? clip.clip({box_->textC0, clip.r0, box_->textC1, clip.r1}) : clip);
        CellRect childClip = clip;
        if (isRoot || v.clipsToBounds()) childClip = clip.clip(r);
        const Point inner = isWindow ? Point{} : isRoot ? base : Point{f.x - v.boundsOrigin().x, f.y - v.boundsOrigin().y};
        auto subs = v.subviews();
        for (auto& s : subs) paint(*s, childClip, false, inner, &v);
        box_ = outerBox;
        if (layer) --inLayer_;
        if (over) --over_;
    }

    // The rows where what lies above the screens wrote something.
    std::vector<bool> overRows() const { return overRows_; }

    std::vector<std::string> lines() const { return grid_->lines(); }

private:
    CellRect toCells(const Rect& f) const {
        return {static_cast<int>(std::lround(f.x * sx_)), static_cast<int>(std::lround(f.y * sy_)),
                static_cast<int>(std::lround(f.maxX() * sx_)), static_cast<int>(std::lround(f.maxY() * sy_))};
    }

    // The rows of a bordered box. Rounded to the nearest, a box loses up to
    // a row at each edge to its border: the texts in it move off the border
    // (offBorder), and where the rows left inside cannot hold them apart,
    // the box takes every row its points reach.
    CellRect boxCells(const View& box, const Rect& f, CellRect r) const {
        const int r0 = static_cast<int>(std::floor(f.y * sy_ + 1e-6));
        const int r1 = static_cast<int>(std::ceil(f.maxY() * sy_ - 1e-6));
        // Too thin for a border (one row) or for a row inside it: as it rounds.
        if (r.r1 - r.r0 < 2 || r1 - r0 < 3 || (r0 == r.r0 && r1 == r.r1)) return r;
        // The row each text inside wants, as its view's centre.
        std::vector<int> wanted;
        const Rect at = box.frameInWindow();
        std::vector<const View*> stack{&box};
        while (!stack.empty()) {
            const View* v = stack.back();
            stack.pop_back();
            if (v->isHidden() || v->alpha() <= 0.01) continue;
            if (!v->visibleText().empty() || !pictureLabel(*v, opt_.pictureLabel).empty()) {
                const Rect g = v->frameInWindow();
                wanted.push_back(centreRow({f.x, f.y + g.y - at.y, g.width, g.height}));
            }
            for (auto& s : v->subviews()) stack.push_back(s.get());
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        std::vector<int> inside;
        bool fits = r.r1 - r.r0 >= 3;
        for (int row : wanted) {
            if (row < r0 || row >= r1) continue;
            if (row < r.r0 || row >= r.r1) fits = false;
            inside.push_back(std::clamp(row, r.r0 + 1, std::max(r.r0 + 1, r.r1 - 2)));
        }
        const size_t apart = inside.size();
        std::sort(inside.begin(), inside.end());
        inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
        fits = fits && inside.size() == apart;
        return fits ? r : CellRect{r.c0, r0, r.c1, r1};
    }

    static bool isScreenOf(const Window& w, const View& v) {
        auto shows = [&v](const ViewControllerPtr& vc) { return vc && vc->isViewLoaded() && vc->view().get() == &v; };
        if (shows(w.rootViewController())) return true;
        for (auto& vc : w.presented())
            if (shows(vc)) return true;
        return false;
    }

    void markOver(int r0, int r1, const CellRect& clip) {
        if (over_ == 0) return;
        for (int y = std::max(r0, clip.r0); y < std::min(r1, clip.r1); ++y)
            if (y >= 0 && y < static_cast<int>(overRows_.size())) overRows_[static_cast<size_t>(y)] = true;
    }

    void box(const CellRect& r, const CellRect& clip) {
        markOver(r.r0, r.r1, clip);
        for (int x = r.c0; x < r.c1; ++x) {
            bool corner = x == r.c0 || x == r.c1 - 1;
            grid_->put(x, r.r0, corner ? "+" : "-", 1, clip);
            grid_->put(x, r.r1 - 1, corner ? "+" : "-", 1, clip);
        }
        for (int y = r.r0 + 1; y < r.r1 - 1; ++y) {
            grid_->put(r.c0, y, "|", 1, clip);
            grid_->put(r.c1 - 1, y, "|", 1, clip);
        }
    }

    int centreRow(const Rect& f) const {
        return static_cast<int>(std::floor((f.y + f.height / 2) * sy_));
    }

    // Writes one line aligned in [c0, c1) of row. A view that what clips
    // it cuts on the right (the last of a row of icons, a figure at the
    // screen's edge) shows its text whole, reaching back from the edge.
    void line(const std::string& s, int row, int c0, int c1, TextAlignment align, const CellRect& clip) {
        Nested nested(*this);
        if (nested.outermost()) noteStep(Step::Op::Line, s, {row, c0, c1, static_cast<int>(align), clip.c0, clip.r0, clip.c1, clip.r1});
        const int w = displayWidth(s);
        if (box_ && !box_->screen) row = offBorder(row);
        // Where the text starts within what clips it, and the cells it may
        // take.
        struct Place {
            int col, c1, lo;
        };
        auto startIn = [&](const CellRect& within) {
            Place at{c0, c1, c0};
            const int room = c1 - c0;
            if (w < room) {
                if (align == TextAlignment::Center) at.col = c0 + (room - w) / 2;
                else if (align == TextAlignment::Right) at.col = c1 - w;
            }
            if (box_ && at.col < within.c0 && w <= within.c1 - within.c0) {
                // Starting on the box's left border (or beside it): moved
                // in, whole.
                at.col = within.c0;
                at.c1 = std::max(at.c1, at.col + w);
            }
            if (c0 < within.c1 && at.col + w > within.c1 && w <= within.c1 - within.c0) {
                at.col = std::max(within.c0, within.c1 - w);
                at.lo = std::min(at.lo, at.col);
            }
            return at;
        };
        CellRect within = clip;
        Place at = startIn(clip);
        if (box_ && !claiming_) {
            // The blank column beside the box's border is given up where
            // keeping it would write over another view's text (a picture's
            // name close to the border, a title beside it).
            CellRect inner = clip;
            if (clip.c0 == box_->textC0) inner.c0 = box_->inner.c0;
            if (clip.c1 == box_->textC1) inner.c1 = box_->inner.c1;
            if (!(inner == clip)) {
                const Place near = startIn(inner);
                if (near.col != at.col && !freeOfOthers(row, row, at.col, at.col + w) && freeOfOthers(row, row, near.col, near.col + w)) {
                    at = near;
                    within = inner;
                }
            }
        }
        const int col = at.col;
        CellRect lim = within.clip({at.lo, row, std::max(at.c1, c0), row + 1});
        if (claiming_) {
            if (!lim.empty()) {
                claims_.push_back({row, std::max(col, lim.c0), std::min(col + w, lim.c1), current_, movable_, w, clip.c0,
                                   clip.c1, currentFrame_.c0, currentFrame_.c1});
            }
            return;
        }
        if (label_ && trace_) {
            // Only a label whose whole text goes down in one write can take
            // a new text in place.
            auto& writes = labelWrites_[label_];
            ++writes.first;
            writes.second = s == label_->text();
            grid_->setWriter(writes.second ? label_ : nullptr);
        }
        grid_->write(col, row, s, lim);
        grid_->setWriter(nullptr);
        if (!lim.empty()) markOver(row, row + 1, clip);
    }

    // A row of the box's border, for a text inside the box: the row inside
    // next to it.
    int offBorder(int row) const {
        if (row == box_->outer.r0) return box_->inner.r0;
        if (row == box_->outer.r1 - 1) return box_->inner.r1 - 1;
        return row;
    }

    // Whether a view painted after the one being written clears some of
    // the cells. What lies above the screens (an alert, a sheet) covers a
    // screen's text wherever it goes: only a screen's own views count for
    // a screen's text.
    bool clearedLater(const CellRect& cells) const {
        for (const Cleared& c : clears_)
            if (c.order > currentOrder_ && (!c.over || over_ > 0) && !c.cells.clip(cells).empty()) return true;
        return false;
    }

    // Whether no other view's text stands in [c0, c1) of the rows.
    bool freeOfOthers(int firstRow, int lastRow, int c0, int c1) const {
        for (const Claim& c : claims_)
            if (c.view != current_ && c.row >= firstRow && c.row <= lastRow && c.c0 < c1 && c0 < c.c1) return false;
        return true;
    }

    // A line wider than its view runs on to the edge of what clips it (the
    // screen, mostly) and wraps there onto the rows below: the grid is
    // coarser than the phone's points, and a cut text loses its meaning.
    //
    // Before it wraps, a line that fits the screen's width reaches back to
    // the left over blank cells and stays on its row; wrapped lines go
    // below, or above where other text stands below and not above.
    void spill(const std::string& s, int row, int c0, int c1, TextAlignment align, const CellRect& clip) {
        Nested nested(*this);
        if (nested.outermost()) noteStep(Step::Op::Spill, s, {row, c0, c1, static_cast<int>(align), clip.c0, clip.r0, clip.c1, clip.r1});
        const int w = displayWidth(s);
        if (!claiming_) {
            if (auto it = pushed_.find(current_); it != pushed_.end())
                return line(s, row, it->second, it->second + w, TextAlignment::Left, clip);
        }
        if (clip.c1 <= c0 || (w <= c1 - c0 && w <= clip.c1 - clip.c0)) return line(s, row, c0, c1, align, clip);
        // It runs on to the edge of what clips it, from where its view
        // shows.
        const int lo = std::max(c0, clip.c0), edge = clip.c1;
        if (!claiming_ && lo + w <= edge && !freeOfOthers(row, row, std::max(lo, c1), lo + w)) {
            // Run on, it would write over the text beside it (a figure
            // before its button): it reaches back from its view's right
            // end over what is free to its left.
            const int end = std::min(c1, edge);
            if (end - w >= clip.c0 && freeOfOthers(row, row, end - w, end)) return line(s, row, end - w, end, TextAlignment::Left, clip);
        }
        if (claiming_ || lo + w <= edge) return line(s, row, lo, std::min(edge, lo + w), TextAlignment::Left, clip);
        if (w <= edge - clip.c0 && freeOfOthers(row, row, edge - w, lo)) {
            return line(s, row, edge - w, edge, TextAlignment::Left, clip);
        }
        auto ls = wrap(s, edge - lo);
        const int n = static_cast<int>(ls.size());
        int first = row;
        if (n > 1 && !freeOfOthers(row + 1, row + n - 1, lo, edge) && row - (n - 1) >= clip.r0 &&
            freeOfOthers(row - (n - 1), row - 1, lo, edge)) {
            first = row - (n - 1);
        }
        for (int i = 0; i < n; ++i) line(ls[static_cast<size_t>(i)], first + i, lo, edge, TextAlignment::Left, clip);
    }

    void block(const std::string& s, const CellRect& r, const Rect& f, TextAlignment align, bool top, const CellRect& clip) {
        Nested nested(*this);
        if (nested.outermost()) {
            noteStep(Step::Op::Block, s, {r.c0, r.r0, r.c1, r.r1, centreRow(f), static_cast<int>(align), top ? 1 : 0, clip.c0,
                                        clip.r0, clip.c1, clip.r1});
        }
        // The lines wrap where what clips them lets them show whole.
        const int shown = std::min(r.c1, clip.c1) - std::max(r.c0, clip.c0);
        const int width = std::max(1, shown > 0 ? shown : r.c1 - r.c0);
        // As many lines as it takes: a label's count of lines is the
        // phone's, whose points hold more than the grid's cells.
        auto ls = wrap(s, width);
        int rows = std::max(1, r.r1 - r.r0);
        // A box keeps its lines inside; the first pass notes a label's own rows only.
        if ((top || claiming_) && static_cast<int>(ls.size()) > rows) ls.resize(static_cast<size_t>(rows));
        const int n = static_cast<int>(ls.size());
        int first = top ? r.r0 : centreRow(f) - (n - 1) / 2;
        if (top && r.r1 <= r.r0) first = centreRow(f);
        if (box_ && !box_->screen && n <= box_->inner.r1 - box_->inner.r0 && first < box_->outer.r1 && first + n > box_->outer.r0)
            first = std::clamp(first, box_->inner.r0, box_->inner.r1 - n);
        if (!top && n > rows && !claiming_ && s.find('\n') == std::string::npos) {
            // One line a little too wide for its view stays one line where
            // the cells beside it are free: reaching back from its right
            // edge, or on past it, as its alignment leans.
            const int w = displayWidth(s), row = centreRow(f);
            const bool back = r.c1 - w >= clip.c0 && freeOfOthers(row, row, r.c1 - w, r.c0);
            const bool on = r.c0 + w <= clip.c1 && freeOfOthers(row, row, r.c1, r.c0 + w);
            if (back && (align != TextAlignment::Left || !on)) return line(s, row, r.c1 - w, r.c1, TextAlignment::Left, clip);
            if (on) return line(s, row, r.c0, r.c0 + w, TextAlignment::Left, clip);
        }
        if (!top && n > rows) {
            // A label whose lines the grid's coarse rows cannot hold grows
            // out of its frame where no other text stands: as centred,
            // else downward, else upward.
            const int down = r.r0, up = r.r0 + rows - n;
            auto fits = [&](int from) {
                return from >= clip.r0 && freeOfOthers(from, r.r0 - 1, r.c0, r.c1) &&
                       freeOfOthers(r.r0 + rows, from + n - 1, r.c0, r.c1);
            };
            if (!fits(first)) first = fits(down) ? down : fits(up) ? up : first;
        }
        if (!top && !claiming_) {
            // Lines the grid's coarse rows push past what clips them, or
            // under what is painted after them (a card's message at the foot
            // of its cell, the next cell), move to the nearest rows where
            // they show whole and no other text stands.
            const CellRect cols{std::max(r.c0, clip.c0), 0, std::min(r.c1, clip.c1), 0};
            auto whole = [&](int from) {
                return from >= clip.r0 && from + n <= clip.r1 && !clearedLater({cols.c0, from, cols.c1, from + n});
            };
            auto shows = [&](int from) { return whole(from) && freeOfOthers(from, from + n - 1, r.c0, r.c1); };
            for (int d = 1; !whole(first) && d <= clip.r1 - clip.r0; ++d) {
                if (shows(first - d)) first -= d;
                else if (shows(first + d)) first += d;
            }
        }
        for (size_t i = 0; i < ls.size(); ++i) line(ls[i], first + static_cast<int>(i), r.c0, r.c1, align, clip);
    }

    void text(View& v, Kind kind, const View* parent, const Rect& f, const CellRect& r, const CellRect& clip) {
        int row = centreRow(f);
        if (kind == Kind::Label) {
            auto* l = static_cast<Label*>(&v);
            if (l->text().empty()) return;
            label_ = l;
            if (l->numberOfLines() == 1) {
                movable_ = true;
                spill(l->text(), row, r.c0, r.c1, l->textAlignment(), clip);
                movable_ = false;
            }
            else
                block(l->text(), r, f, l->textAlignment(), false, clip);
            label_ = nullptr;
            return;
        }
        if (kind == Kind::TextField) {
            auto* tf = static_cast<TextField*>(&v);
            Rect tr = tf->textRect();
            // The line to type on runs where the field shows, inside what
            // clips it; a text longer than that runs on as a label's does.
            const int c0 = std::max(clip.c0, static_cast<int>(std::lround((f.x + tr.x) * sx_)));
            const int c1 = std::max(c0, std::min(clip.c1, static_cast<int>(std::lround((f.x + tr.maxX()) * sx_))));
            std::string shown = tf->visibleText();
            const int w = displayWidth(shown);
            if (w > c1 - c0) return spill(shown, row, c0, c1, TextAlignment::Left, clip);
            shown += std::string(static_cast<size_t>(c1 - c0 - w), '_');
            line(shown, row, c0, c1, TextAlignment::Left, clip);
            return;
        }
        if (kind == Kind::Segmented) return;  // its segment buttons draw themselves
        if (kind == Kind::Button) {
            auto* b = static_cast<Button*>(&v);
            const std::string t = caption(v);
            if (t.empty()) return;
            bool segment = parent && kindOf(*parent) == Kind::Segmented;
            std::string s = segment && b->isSelected() ? "<" + t + ">" : "[" + t + "]";
            // A button in a box of its own too narrow for its brackets: the
            // box marks it as a button, and the caption keeps off the border.
            if (v.borderWidth() > 0 && box_ && box_->outer == r && displayWidth(s) > clip.c1 - clip.c0 &&
                displayWidth(t) <= clip.c1 - clip.c0)
                s = t;
            TextAlignment a = TextAlignment::Center;
            if (b->contentHorizontalAlignment() == HorizontalAlignment::Left) a = TextAlignment::Left;
            if (b->contentHorizontalAlignment() == HorizontalAlignment::Right) a = TextAlignment::Right;
            // A title may reach past a narrow button (an icon in a bar); at
            // the screen's edge it reaches back instead.
            int c0 = r.c0, c1 = std::max(r.c1, r.c0 + displayWidth(s));
            if (a == TextAlignment::Right && c1 > r.c1) a = TextAlignment::Left;
            if (c1 > clip.c1 && c1 > r.c1) {
                c0 = std::max(clip.c0, clip.c1 - displayWidth(s));
                c1 = clip.c1;
            }
            line(s, row, c0, c1, a, clip);
            return;
        }
        if (kind == Kind::CheckBox) {
            auto* cb = static_cast<CheckBox*>(&v);
            spill(std::string(cb->isChecked() ? "[x] " : "[ ] ") + cb->text(), row, r.c0, std::max(r.c1, r.c0 + 4), TextAlignment::Left, clip);
            return;
        }
        if (kind == Kind::Switch) {
            auto* sw = static_cast<Switch*>(&v);
            line(sw->isOn() ? "[ON]" : "[OFF]", row, r.c0, std::max(r.c1, r.c0 + 5), TextAlignment::Left, clip);
            return;
        }
        if (kind == Kind::Spinner) {
            auto* sp = static_cast<Spinner*>(&v);
            if (sp->isAnimating()) line("~", row, r.c0, r.c1, TextAlignment::Center, clip);
            return;
        }
        if (kind == Kind::Picker) {
            auto* pv = static_cast<PickerView*>(&v);
            int sel = pv->selectedRow(0);
            if (sel < 0) return;
            for (int d = -1; d <= 1; ++d) {
                std::string t = pv->titleForRow(sel + d, 0);
                if (t.empty()) continue;
                line(d == 0 ? "> " + pv->visibleText() + " <" : t, row + d, r.c0, r.c1, TextAlignment::Center, clip);
            }
            return;
        }
        if (kind == Kind::Web) {
            auto* wv = static_cast<WebView*>(&v);
            block(wv->pageText(), r, f, TextAlignment::Left, true, clip);
            return;
        }
        if (kind == Kind::TextView) {
            auto* tv = static_cast<TextView*>(&v);
            // An empty box one can type in still shows where it is.
            if (tv->text().empty() && tv->isEditable()) {
                line(std::string(static_cast<size_t>(std::max(1, r.c1 - r.c0)), '_'), r.r1 > r.r0 ? r.r0 : row, r.c0, r.c1,
                     TextAlignment::Left, clip);
                return;
            }
            block(tv->text(), r, f, tv->textAlignment(), true, clip);
            return;
        }
        if (kind == Kind::Image) {
            if (parent && isBadge(v, *parent)) return;  // the button tells it
            std::string t = pictureLabel(v, opt_.pictureLabel);
            if (!t.empty()) line("(" + t + ")", row, r.c0, std::max(r.c1, r.c0 + displayWidth(t) + 2), TextAlignment::Center, clip);
            return;
        }
        if (kind == Kind::Cell) {
            std::string t = v.visibleText();  // the accessory mark
            if (!t.empty()) line(t, row, std::max(r.c0, r.c1 - 2), r.c1, TextAlignment::Left, clip);
            return;
        }
        std::string t = v.visibleText();
        if (!t.empty()) line(t, row, r.c0, r.c1, TextAlignment::Center, clip);
    }

    // What a button shows: its title, else its picture's name. A badge on
    // it (a dot once there is news) is a few points, less than a cell: it
    // is told beside the caption.
    std::string caption(const View& button) const {
        std::string t = pictureLabel(button, opt_.pictureLabel);
        if (t.empty()) t = button.visibleText();
        for (auto& sub : button.subviews())
            if (isBadge(*sub, button)) t += pictureLabel(*sub, opt_.pictureLabel);
        return t;
    }

    // A button in a box of its own too narrow for its caption with a blank
    // column on each side (the code button of a form's field, 100 points
    // for five wide characters): the box grows to hold it, evenly (the odd
    // column on the right), within what clips it.
    CellRect roomForCaption(const View& button, CellRect r, const CellRect& clip) const {
        const std::string t = caption(button);
        const int need = displayWidth(t) + 4;
        const int grow = need - (r.c1 - r.c0);
        if (t.empty() || grow <= 0 || need > clip.c1 - clip.c0) return r;
        r.c0 -= grow / 2;
        r.c1 += grow - grow / 2;
        if (r.c1 > clip.c1) {
            r.c0 -= r.c1 - clip.c1;
            r.c1 = clip.c1;
        }
        if (r.c0 < clip.c0) {
            r.c1 += clip.c0 - r.c0;
            r.c0 = clip.c0;
        }
        return r;
    }

    // A picture with a name, shown on a button.
    bool isBadge(const View& v, const View& button) const {
        return kindOf(button) == Kind::Button && kindOf(v) == Kind::Image && !v.isHidden() && v.alpha() > 0.01 &&
               !pictureLabel(v, opt_.pictureLabel).empty();
    }

    struct Claim {
        int row, c0, c1;
        const View* view;
        bool movable;   // a one-line label's text
        int width;      // the whole text's, before the clip
        int clipC0, clipC1;
        int frameC0, frameC1;  // the cells the view's frame spans
    };

    // One-line labels side by side in one view (a band of steps, a row of
    // figures) whose texts the grid makes wider than their frames would
    // write over each other: they move apart along their row, as little as
    // lets each show whole, a blank between them where the row has room.
    void pushApart() {
        std::map<std::pair<const View*, int>, std::vector<const Claim*>> rows;
        for (const Claim& c : claims_)
            if (c.movable && c.view->superview()) rows[{c.view->superview().get(), c.row}].push_back(&c);
        for (auto& [key, list] : rows) {
            if (list.size() < 2) continue;
            std::stable_sort(list.begin(), list.end(), [](const Claim* a, const Claim* b) { return a->c0 < b->c0; });
            // Side by side: frames apart, texts running into each other.
            bool overlap = false, apart = true;
            for (size_t i = 1; i < list.size(); ++i) {
                overlap = overlap || list[i]->c0 < list[i - 1]->c1;
                apart = apart && list[i - 1]->frameC1 <= list[i]->frameC0;
            }
            if (!overlap || !apart) continue;
            int lo = list.front()->clipC0, hi = list.front()->clipC1;
            for (const Claim* c : list) {
                lo = std::max(lo, c->clipC0);
                hi = std::min(hi, c->clipC1);
            }
            for (int gap : {1, 0}) {
                std::vector<int> at(list.size());
                for (size_t i = 0; i < list.size(); ++i)
                    at[i] = i == 0 ? std::max(lo, list[i]->c0) : std::max(list[i]->c0, at[i - 1] + list[i - 1]->width + gap);
                for (size_t i = list.size(); i-- > 0;) {
                    const int end = i + 1 == list.size() ? hi : at[i + 1] - gap;
                    at[i] = std::min(at[i], end - list[i]->width);
                }
                if (at.front() < lo) continue;
                for (size_t i = 0; i < list.size(); ++i) pushed_[list[i]->view] = at[i];
                break;
            }
        }
    }

    // Counts the writing calls under way: only the outermost one, made by
    // a view's text, is a step of the trace; the others follow from it.
    class Nested {
    public:
        explicit Nested(Renderer& r) : r_(r) { ++r_.depth_; }
        ~Nested() { --r_.depth_; }
        bool outermost() const { return r_.depth_ == 1; }

    private:
        Renderer& r_;
    };

    void noteStep(Step::Op op, const std::string& text, std::initializer_list<int> numbers) {
        if (!claiming_ || !trace_) return;
        Step step{op, current_, nullptr, {}, text, label_ != nullptr && text == label_->text()};
        std::copy(numbers.begin(), numbers.end(), step.numbers.begin());
        trace_->push_back(std::move(step));
    }

    RenderOptions opt_;
    // Made by the drawing pass: a drawing that takes labels' texts in place
    // needs none.
    std::optional<Grid> grid_;
    std::vector<Step>* trace_ = nullptr;  // written by the first pass when given
    int depth_ = 0;
    const Label* label_ = nullptr;
    // Per label: how many writes its text took in the drawing pass, and
    // whether the last was its whole text.
    std::map<const View*, std::pair<int, bool>> labelWrites_;
    double sx_ = 1, sy_ = 1;
    bool claiming_ = false;
    std::vector<Claim> claims_;
    // Where pushApart put the labels it moved: the first column of each.
    std::map<const View*, int> pushed_;
    // The window's layers above the screens, and how deep in them the
    // painting is.
    std::vector<const View*> layers_;
    int inLayer_ = 0;
    bool movable_ = false;
    const View* current_ = nullptr;
    CellRect currentFrame_;
    // The views painted so far in this pass, and the one whose text is
    // written: the cells each opaque view clears, in the order painted.
    int painted_ = 0;
    int currentOrder_ = 0;
    struct Cleared {
        int order;
        CellRect cells;
        bool over;  // by what lies above the screens
    };
    std::vector<Cleared> clears_;
    // The innermost bordered box being painted: its cells, and those inside
    // its border.
    struct Box {
        CellRect outer, inner;
        int textC0, textC1;  // the columns its texts take
        bool screen;         // the screen's edges: no border on its rows
    };
    std::optional<Box> box_;
    // How deep the painting is in what lies above the screens, and the rows
    // it wrote on.
    int over_ = 0;
    std::vector<bool> overRows_ = std::vector<bool>(static_cast<size_t>(std::max(0, opt_.rows)), false);
};

void dump(const View& v, int depth, bool includeHidden, std::string& out) {
    if (v.isHidden() && !includeHidden) return;
    char buf[128];
    Rect f = v.frame();
    std::snprintf(buf, sizeof buf, " (%g,%g %gx%g)", f.x, f.y, f.width, f.height);
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + v.kind();
    if (!v.testId().empty()) out += "#" + v.testId();
    out += buf;
    std::string t = v.visibleText();
    if (!t.empty()) out += " \"" + cutToWidth(t, 60) + "\"";
    if (v.isHidden()) out += " hidden";
    out += "\n";
    for (auto& s : v.subviews()) dump(*s, depth + 1, includeHidden, out);
}

}  // namespace

std::string pictureLabel(const View& v, const PictureLabels& labels) {
    if (!labels) return "";
    if (auto* b = dynamic_cast<const Button*>(&v)) {
        if (!b->currentTitle().empty()) return "";
        if (auto img = b->currentImage()) return labels(img->name);
        if (auto img = b->backgroundImage()) return labels(img->name);
        return "";
    }
    if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
        std::string label = iv->image() ? labels(iv->image()->name) : "";
        // A picture from the web is named by its address, which says
        // nothing: it stands where its placeholder stood.
        if (label.empty() && !iv->imageURL().empty()) label = labels(iv->placeholderName());
        return label;
    }
    return "";
}

std::vector<std::string> wrapText(const std::string& text, int width) { return wrap(text, width); }

std::string cutToWidth(const std::string& text, int width) {
    // The head is found first and copied once: the terminal's every row
    // goes through here.
    int used = 0;
    size_t end = 0;
    while (end < text.size()) {
        // Printable ASCII, most of it: a column a byte.
        if (const auto c = static_cast<unsigned char>(text[end]); c >= 0x20 && c < 0x7F) {
            if (used + 1 > width) break;
            ++used;
            ++end;
            continue;
        }
        const size_t n = std::min(utf8::seqLen(static_cast<unsigned char>(text[end])), text.size() - end);
        const int w = codePointWidth(utf8::decodeAt(text, end, n));
        if (used + w > width) break;
        used += w;
        end += n;
    }
    return text.substr(0, end);
}

std::vector<std::string> renderLines(View& root, const RenderOptions& options) {
    if (auto* w = dynamic_cast<Window*>(&root)) w->layoutAll();
    else root.layoutIfNeeded();
    Rect space{0, 0, root.frame().width, root.frame().height};
    Renderer r(options, space);
    r.paintTwice(root, {0, 0, options.columns, options.rows});
    return r.lines();
}

namespace {

// Whether a text put in place of another lands on the same cells: the same
// characters' widths, and the blanks and line ends where the other had them
// (where lines wrap and where trailing blanks go).
bool sameShape(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Printable ASCII, most of the time: a character a column. (Where a
    // mark follows, the rest is read as the terminal draws it.)
    size_t i = 0;
    while (i < a.size() && i < b.size() && printableAscii(a.substr(i, 1)) && printableAscii(b.substr(i, 1))) {
        if ((a[i] == ' ') != (b[i] == ' ')) return false;
        ++i;
    }
    GlyphReader ra(a.substr(i)), rb(b.substr(i));
    std::string_view ga, gb;
    int wa = 0, wb = 0;
    auto kind = [](std::string_view g) { return g == " " || g == "\n" ? g[0] : '\0'; };
    for (;;) {
        const bool more = ra.next(ga, wa);
        if (more != rb.next(gb, wb)) return false;
        if (!more) return true;
        if (wa != wb || kind(ga) != kind(gb)) return false;
    }
}

}  // namespace

struct TextScreen::State {
    const View* root = nullptr;
    Size rootSize;
    // The last drawing's trace, and the one being made (kept, with its
    // room, from the drawing before).
    std::vector<Renderer::Step> trace, next;
    std::optional<Grid> grid;
    // The labels the last drawing painted, by address: the step of the
    // trace that wrote its text (-1: none, or more than one), and whether
    // that text went down whole.
    struct Painted {
        const View* label;
        long textStep;
        bool whole;
        bool operator<(const Painted& o) const { return label < o.label; }
    };
    std::vector<Painted> labels;
    // What had changed when it was made (DisplayChanges), and whether it
    // shows what may change without a note (a picker's rows come from its
    // data source).
    uint64_t revision = 0;
    uint64_t textSerial = 0;
    bool unnoted = false;

    void notePainted(const std::vector<const View*>& drawnWhole) {
        labels.clear();
        unnoted = false;
        for (size_t i = 0; i < trace.size(); ++i) {
            const Renderer::Step& s = trace[i];
            if (s.op == Renderer::Step::Op::View) {
                const Kind kind = kindOf(*s.view);
                if (kind == Kind::Picker) unnoted = true;
                if (kind == Kind::Label) labels.push_back({s.view, -1, false});
            } else if (s.labelText && !labels.empty() && labels.back().label == s.view) {
                // A label's steps follow its own: its text, then its subviews.
                labels.back().textStep = labels.back().textStep == -1 ? static_cast<long>(i) : -2;
            }
        }
        std::sort(labels.begin(), labels.end());
        for (const View* l : drawnWhole) {
            auto it = std::lower_bound(labels.begin(), labels.end(), Painted{l, 0, false});
            if (it != labels.end() && it->label == l) it->whole = true;
        }
    }
};

TextScreen::TextScreen(RenderOptions options) : options_(std::move(options)), state_(std::make_unique<State>()) {}

TextScreen::~TextScreen() = default;

bool TextScreen::retextInPlace(View& root) {
    // Nothing but labels' texts changed since the last drawing (of this
    // root): it takes them in place where each is of the old one's shape,
    // without a look at the rest of the tree.
    State& last = *state_;
    if (!last.grid || last.root != &root || last.unnoted || DisplayChanges::revision() != last.revision) return false;
    const uint64_t serial = DisplayChanges::textSerial();
    std::vector<std::pair<Renderer::Step*, const Label*>> retext;
    if (serial != last.textSerial) {
        for (const DisplayChanges::Retexted& r : DisplayChanges::retexted()) {
            if (r.serial <= last.textSerial) continue;
            auto it = std::lower_bound(last.labels.begin(), last.labels.end(), State::Painted{r.label, 0, false});
            // Not painted: hidden, or not under this root.
            if (it == last.labels.end() || it->label != r.label) continue;
            // A label that showed no text, or its text in pieces.
            if (it->textStep < 0 || !it->whole) return false;
            Renderer::Step& step = last.trace[static_cast<size_t>(it->textStep)];
            if (step.text == r.label->text()) continue;
            if (!sameShape(step.text, r.label->text())) return false;
            retext.emplace_back(&step, r.label);
        }
    }
    walkedTree_ = false;
    viewsDrawn_ = 0;
    labelsRetexted_ = 0;
    rowsChanged_.clear();
    for (auto& [step, label] : retext) {
        step->text = label->text();
        for (int row : last.grid->retext(label, step->text)) {
            lines_[static_cast<size_t>(row)] = last.grid->line(row);
            if (std::find(rowsChanged_.begin(), rowsChanged_.end(), row) == rowsChanged_.end()) rowsChanged_.push_back(row);
        }
        ++labelsRetexted_;
    }
    last.textSerial = serial;
    return true;
}

const std::vector<std::string>& TextScreen::render(View& root) {
    if (retextInPlace(root)) return lines_;
    walkedTree_ = true;
    if (auto* w = dynamic_cast<Window*>(&root)) w->layoutAll();
    else root.layoutIfNeeded();
    const Rect space{0, 0, root.frame().width, root.frame().height};
    const CellRect clip{0, 0, options_.columns, options_.rows};
    Renderer r(options_, space);
    State& last = *state_;
    std::vector<Renderer::Step>& trace = last.next;
    trace.clear();
    r.claim(root, clip, &trace);
    labelsRetexted_ = 0;
    // Equal traces draw equal screens; where they differ only by labels'
    // texts of the same shape, the last drawing takes the new texts in place.
    std::vector<size_t> retext;
    bool inPlace = last.grid && last.root == &root && last.rootSize == space.size() && last.trace.size() == trace.size();
    for (size_t i = 0; inPlace && i < trace.size(); ++i) {
        const Renderer::Step& was = last.trace[i];
        const Renderer::Step& is = trace[i];
        if (!is.sameBut(was)) {
            inPlace = false;
        } else if (is.text != was.text) {
            auto it = std::lower_bound(last.labels.begin(), last.labels.end(), State::Painted{is.view, 0, false});
            inPlace = is.labelText && sameShape(was.text, is.text) && it != last.labels.end() && it->label == is.view && it->whole;
            retext.push_back(i);
        }
    }
    last.revision = DisplayChanges::revision();
    last.textSerial = DisplayChanges::textSerial();
    if (inPlace) {
        viewsDrawn_ = 0;
        rowsChanged_.clear();
        for (size_t i : retext) {
            for (int row : last.grid->retext(trace[i].view, trace[i].text)) {
                lines_[static_cast<size_t>(row)] = last.grid->line(row);
                if (std::find(rowsChanged_.begin(), rowsChanged_.end(), row) == rowsChanged_.end()) rowsChanged_.push_back(row);
            }
            ++labelsRetexted_;
        }
        // The same views painted in the same steps: what is known of them
        // holds.
        last.trace.swap(trace);
        return lines_;
    }
    r.draw(root, clip);
    viewsDrawn_ = std::count_if(trace.begin(), trace.end(), [](const Renderer::Step& s) { return s.op == Renderer::Step::Op::View; });
    std::vector<std::string> lines = r.lines();
    rowsChanged_.clear();
    for (size_t row = 0; row < lines.size(); ++row)
        if (row >= lines_.size() || lines[row] != lines_[row]) rowsChanged_.push_back(static_cast<int>(row));
    lines_ = std::move(lines);
    overlayRows_ = r.overRows();
    last.root = &root;
    last.rootSize = space.size();
    last.trace.swap(trace);
    last.grid = std::move(r.grid());
    last.notePainted(r.labelsDrawnWhole());
    return lines_;
}

std::string renderText(View& root, const RenderOptions& options) {
    auto ls = renderLines(root, options);
    while (!ls.empty() && ls.back().empty()) ls.pop_back();
    std::string out;
    for (size_t i = 0; i < ls.size(); ++i) {
        if (i) out += '\n';
        out += ls[i];
    }
    return out;
}

std::string dumpTree(const View& root, bool includeHidden) {
    std::string out;
    dump(root, 0, includeHidden, out);
    return out;
}

}  // namespace platform::ui
