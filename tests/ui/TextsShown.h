#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Ui.h"

// The tree against its drawing: which texts a person would read on the
// phone that the text screen does not show whole. A text counts as shown
// when its characters (blanks aside) stand in the drawing in their order,
// each line it wraps onto on the row under the one before. Looked at are
// the labels, buttons, fields and check boxes that show, inside what clips
// them and not under an opaque view painted after them; while something
// lies over the screens (an alert, a sheet, the progress overlay), only
// what it says. A page of a web view or a box of text scrolls, and is left
// out.
namespace textsshown {

struct Missing {
    std::string text;
    std::string view;  // its kind and id
};

// The characters of a text, blanks and controls left out.
inline std::vector<std::string> glyphsOf(std::string_view text) {
    std::vector<std::string> out;
    platform::ui::forEachCodePoint(text, [&](char32_t c, std::string_view bytes) {
        if (c > 0x20 && c != 0x7F) out.emplace_back(bytes);
    });
    return out;
}

// Whether glyphs[from, from + n) stand side by side in row.
inline bool rowHolds(const std::vector<std::string>& row, const std::vector<std::string>& glyphs, size_t from, size_t n) {
    if (n == 0 || n > row.size()) return n == 0;
    for (size_t at = 0; at + n <= row.size(); ++at) {
        size_t k = 0;
        while (k < n && row[at + k] == glyphs[from + k]) ++k;
        if (k == n) return true;
    }
    return false;
}

inline bool shownIn(const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& glyphs) {
    if (glyphs.empty()) return true;
    for (size_t start = 0; start < rows.size(); ++start) {
        size_t done = 0, r = start;
        while (done < glyphs.size() && r < rows.size()) {
            // The longest run of what is left that this row holds.
            size_t n = 0;
            while (done + n < glyphs.size() && rowHolds(rows[r], glyphs, done, n + 1)) ++n;
            if (n == 0) break;
            done += n;
            ++r;
        }
        if (done == glyphs.size()) return true;
    }
    return false;
}

struct Painted {
    platform::ui::ViewPtr view;
    platform::ui::Rect frame;     // in the window
    platform::ui::Rect clip;      // what its clipping ancestors leave of the window
    size_t order = 0;             // painting order
    size_t lastDescendant = 0;    // the painting order of its last descendant
    bool opaque = false;
};

inline void collect(const platform::ui::ViewPtr& v, const platform::ui::Rect& clip, std::vector<Painted>& out) {
    using namespace platform::ui;
    if (v->isHidden() || v->alpha() <= 0.01) return;
    const Rect f = std::dynamic_pointer_cast<Window>(v) ? Rect{0, 0, v->frame().width, v->frame().height} : v->frameInWindow();
    const size_t at = out.size();
    out.push_back({v, f, clip, at, at, v->backgroundColor().alpha * v->alpha() >= 0.6});
    Rect inner = clip;
    if (v->clipsToBounds() || std::dynamic_pointer_cast<ScrollView>(v)) inner = clip.intersection(f);
    for (auto& s : v->subviews()) collect(s, inner, out);
    out[at].lastDescendant = out.size() - 1;
}

// What a view shows as text, as the drawing names it ("" for none).
inline std::string textOf(const platform::ui::View& v, const platform::ui::PictureLabels& labels) {
    using namespace platform::ui;
    if (dynamic_cast<const WebView*>(&v) || dynamic_cast<const TextView*>(&v) || dynamic_cast<const PickerView*>(&v)) return "";
    if (dynamic_cast<const Label*>(&v) || dynamic_cast<const Button*>(&v) || dynamic_cast<const TextField*>(&v) ||
        dynamic_cast<const CheckBox*>(&v)) {
        // A picture's name a person knows first, as the drawing shows it.
        const std::string named = labels ? pictureLabel(v, labels) : "";
        return named.empty() ? v.visibleText() : named;
    }
    return "";
}

// Whether anything of the view shows: a text, a picture's name or an
// opaque background, in it or in what it holds.
inline bool showsAnything(const platform::ui::View& v, const platform::ui::PictureLabels& labels) {
    if (v.isHidden() || v.alpha() <= 0.01) return false;
    if (!textOf(v, labels).empty() || v.backgroundColor().alpha * v.alpha() >= 0.6) return true;
    for (auto& s : v.subviews())
        if (showsAnything(*s, labels)) return true;
    return false;
}

// What lies over the screens and shows (an alert, a sheet, the progress
// overlay, a panel the application laid over the window): the topmost, or
// nothing. The screen under it is no longer read, only what it says.
inline const platform::ui::View* topOver(platform::ui::Window& window, const platform::ui::PictureLabels& labels) {
    using namespace platform::ui;
    auto isScreen = [&](const View& v) {
        auto shows = [&v](const ViewControllerPtr& vc) { return vc && vc->isViewLoaded() && vc->view().get() == &v; };
        if (shows(window.rootViewController())) return true;
        for (auto& vc : window.presented())
            if (shows(vc)) return true;
        return false;
    };
    const View* over = nullptr;
    for (auto& s : window.subviews())
        if (!isScreen(*s) && showsAnything(*s, labels)) over = s.get();
    return over;
}

inline bool inside(const platform::ui::View& v, const platform::ui::View* ancestor) {
    for (const platform::ui::View* p = &v; p; p = p->superview().get())
        if (p == ancestor) return true;
    return false;
}

inline std::vector<Missing> missing(platform::ui::Window& window, const std::vector<std::string>& lines,
                                    const platform::ui::PictureLabels& labels = {}) {
    using namespace platform::ui;
    window.layoutAll();
    std::vector<Painted> painted;
    const Rect whole{0, 0, window.frame().width, window.frame().height};
    collect(std::static_pointer_cast<View>(window.shared_from_this()), whole, painted);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : lines) rows.push_back(glyphsOf(l));
    std::vector<Missing> out;
    const View* over = topOver(window, labels);
    for (const Painted& p : painted) {
        const std::string text = textOf(*p.view, labels);
        if (text.empty() || (over && !inside(*p.view, over))) continue;
        const Point centre{p.frame.midX(), p.frame.midY()};
        // Scrolled or clipped out of sight, as on the phone.
        if (!p.clip.contains(centre) || !whole.contains(centre)) continue;
        bool covered = false;
        for (const Painted& q : painted) {
            if (q.order <= p.lastDescendant || !q.opaque) continue;
            // Its ancestors are painted before it: only what comes after.
            if (q.frame.contains(centre) && q.clip.contains(centre)) covered = true;
        }
        if (covered) continue;
        if (!shownIn(rows, glyphsOf(text))) out.push_back({text, p.view->kind() + (p.view->testId().empty() ? "" : "#" + p.view->testId())});
    }
    return out;
}

inline std::string describe(const std::vector<Missing>& list) {
    std::string s;
    for (const Missing& m : list) s += "  \"" + m.text + "\" (" + m.view + ")\n";
    return s;
}

}  // namespace textsshown
