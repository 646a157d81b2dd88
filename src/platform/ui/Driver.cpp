/*
 * Drives the user interface as a person would: it finds a view by id or text, makes sure a touch
 * at its middle would reach it, and delivers the tap, text or swipe. Methods that take a string
 * find the view first and then pass it on to those that take a view, and most gestures are let
 * through by canTap. A Result is empty on success; on failure it holds a sentence saying what is
 * in the way and how to get past it, which covered() and its helpers build. Frames and hit tests
 * depend on layout, so it must be up to date before positions are read.
 */
#include "platform/ui/Driver.h"

#include <algorithm>

#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Paging.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/QrReaderController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextRenderer.h"
#include "platform/ui/WebView.h"

namespace platform::ui {

namespace {

// Lists a parent before its children and siblings in their order. Later views lie over earlier
// ones, so the searches below take the last match as the topmost.
void collect(const ViewPtr& v, std::vector<ViewPtr>& out) {
    out.push_back(v);
    for (auto& s : v->subviews()) collect(s, out);
}

// An empty needle matches nothing here, though find() would report it in every text.
bool contains(const std::string& hay, const std::string& needle) { return !needle.empty() && hay.find(needle) != std::string::npos; }

// A text to name a thing by, on one line: its first line, whole or visibly
// cut short.
std::string nameOf(const std::string& text) {
    const size_t end = text.find('\n');
    // Without a line break, end is npos and the whole text is taken.
    std::string first = text.substr(0, end);
    std::string cut = cutToWidth(first, 30);
    // The mark is added when the width cut something off or when more than blanks and line breaks
    // follow: "Hello" with a trailing line break stays "Hello", but with a second line of text it
    // becomes "Hello…".
    if (cut.size() < first.size() || (end != std::string::npos && text.find_first_not_of(" \n", end) != std::string::npos))
        cut += "…";
    return cut;
}

}  // namespace

Driver::Driver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

// Without a window of its own the driver asks for the key window on each call, so it follows a
// change of key window.
std::shared_ptr<Window> Driver::window() const { return window_ ? window_ : Application::shared().keyWindow(); }

std::vector<ViewPtr> Driver::allViews() const {
    auto w = window();
    // Layout comes first because it can add views, as a segmented control does with its buttons,
    // and because callers go on to read frames.
    w->layoutAll();
    std::vector<ViewPtr> out;
    collect(w, out);
    return out;
}

ViewPtr Driver::findById(const std::string& id) const {
    // The topmost one that can be touched, else the topmost visible, else
    // the topmost of all.
    ViewPtr reachable, visible, any;
    if (id.empty()) return nullptr;
    // Each match overwrites the one before, so every rank ends up with its topmost view. A hidden
    // or unreachable match is still returned when nothing better exists, which lets tap() say why
    // it fails.
    for (auto& v : allViews()) {
        if (v->testId() != id) continue;
        any = v;
        if (v->isEffectivelyHidden()) continue;
        visible = v;
        if (canTap(v)) reachable = v;
    }
    return reachable ? reachable : visible ? visible : any;
}

// Collects the views that are not hidden, from the bottom up, matching either their own text or
// the label of their picture. Views that are covered or scrolled away are included.
std::vector<ViewPtr> Driver::findAllByText(const std::string& text, bool exact) const {
    std::vector<ViewPtr> out;
    for (auto& v : allViews()) {
        if (v->isEffectivelyHidden()) continue;
        auto matches = [&](const std::string& t) { return exact ? t == text : contains(t, text); };
        if (matches(v->visibleText()) || (labels_ && matches(pictureLabel(*v, labels_)))) out.push_back(v);
    }
    return out;
}

// Tries the id, then the whole text, then a part of the text. If some view matches the whole text,
// partial matches are not looked at, even when that view cannot be tapped: it is returned so that
// the caller can report the reason.
ViewPtr Driver::find(const std::string& idOrText) const {
    if (idOrText.empty()) return nullptr;
    if (auto v = findById(idOrText)) return v;
    for (bool exact : {true, false}) {
        auto all = findAllByText(idOrText, exact);
        // Walks from the top down, so the topmost match that can be tapped wins.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (canTap(*it)) return *it;
        if (!all.empty()) return all.back();
    }
    // Named as the screen draws it: "[更多]" a button, "(头像)" a picture.
    const size_t n = idOrText.size();
    // Tried last, so a text that really has the brackets is found as it stands. More than two
    // characters are needed to leave something inside, and each call strips one pair, so the
    // recursion ends.
    if (n > 2 && ((idOrText.front() == '[' && idOrText.back() == ']') || (idOrText.front() == '(' && idOrText.back() == ')')))
        return find(idOrText.substr(1, n - 2));
    return nullptr;
}

bool Driver::showsText(const std::string& text) const {
    // A part of a text is enough, and the view need not be within reach of a touch.
    return !findAllByText(text, false).empty();
}

namespace {

// The cell a touch on v ends at when no control on the way takes it first.
const View* cellTakingTouch(const ViewPtr& v) {
    for (auto p = v; p; p = p->superview()) {
        // Checked from v itself upwards: a control on the way takes the touch for itself, so the
        // touch does not count as one on the cell.
        if (std::dynamic_pointer_cast<Control>(p)) return nullptr;
        if (std::dynamic_pointer_cast<TableViewCell>(p) || std::dynamic_pointer_cast<CollectionViewCell>(p)) return p.get();
    }
    return nullptr;
}

}  // namespace

// A picture's label goes before the view's own text, and the test id is used only without either.
// covered() compares the result with the final "it" to see that the view has no name.
std::string Driver::describe(const View& view) const {
    std::string text = view.visibleText();
    if (const std::string label = pictureLabel(view, labels_); !label.empty()) text = label;
    if (!text.empty()) return "\"" + nameOf(text) + "\"";
    if (!view.testId().empty()) return view.testId();
    return "it";
}

// Checks from the plainest obstacle to the least plain, so the answer names the first that
// applies. It lays nothing out itself, so callers should do that when something may have moved.
Driver::Result Driver::canTap(const ViewPtr& view) const {
    if (!view) return Result::fail("no such view");
    auto w = window();
    // The user named the view by its text or id: the answers name it so,
    // never by the toolkit's class.
    if (view->window() != w.get()) return Result::fail(describe(*view) + " is not on the screen");
    if (view->isEffectivelyHidden()) return Result::fail(describe(*view) + " is hidden");
    // Starts above the view: any ancestor that refuses touches blocks everything inside it.
    for (auto p = view->superview(); p; p = p->superview())
        if (!p->isUserInteractionEnabled()) return Result::fail(describe(*view) + " is inside a view that takes no touches");
    if (auto c = std::dynamic_pointer_cast<Control>(view); c && !c->isEnabled()) return Result::fail(describe(*view) + " is disabled");
    // The middle of the visible part is used, not of the whole frame: a view from y 600 to 700
    // that is cut off at 640 is tested at 620.
    Rect vis = view->visibleRectInWindow();
    if (vis.isEmpty()) return Result::fail(describe(*view) + " is off the screen");
    Point p{vis.midX(), vis.midY()};
    auto hit = w->hitTest(p);
    if (!hit) return Result::fail("nothing takes a touch at " + describe(*view));
    // The touch may land inside the view, such as on a picture in a button, or on a view around
    // it, such as the row of a label that takes no touches. Either way tap() can start from there.
    if (hit == view || hit->isDescendantOf(view.get()) || view->isDescendantOf(hit.get())) return {};
    // A touch on a decoration inside a cell (a badge over its label) climbs
    // to the cell as the label's would: the row is still what gets tapped.
    if (auto cell = cellTakingTouch(view); cell && cell == cellTakingTouch(hit)) return {};
    return covered(*view, hit);
}

Driver::Result Driver::covered(const View& view, const ViewPtr& hit) const {
    // Under an alert, a sheet, the progress overlay or a panel over the
    // screen nothing else can be touched until it goes: say which it is and
    // how it goes, instead of naming the view in the way.
    auto& app = Application::shared();
    auto w = window();
    // Only an alert or sheet that really holds the view that was hit is blamed; one that is up
    // elsewhere is not.
    if (auto a = app.alerts().top(); a && a->view() && hit->isDescendantOf(a->view().get())) return alertUp(*a);
    if (auto s = app.sheets().top(); s && s->view() && hit->isDescendantOf(s->view().get())) return sheetUp(*s);
    if (hit->isDescendantOf(&w->layer(Window::Layer::Overlay))) {
        const std::string text = Hud::state().text;
        return Result::fail("the progress overlay" + (text.empty() ? std::string() : " \"" + text + "\"") +
                            " is up: wait until it goes (settle)");
    }
    // The hit may be a view deep inside the guide, so its superviews are searched as well.
    for (auto p = hit; p; p = p->superview())
        if (auto intro = std::dynamic_pointer_cast<IntroView>(p)) return introOpen(*intro);
    // A screen presented over the one the view is on (the code reader):
    // named as the screen it is, with its own way out.
    if (auto top = w->presented().empty() ? nullptr : w->visibleViewController(); top && top->isViewLoaded()) {
        // The view's own screen may itself be the presented one; then the cause lies within that
        // screen and the search goes on below.
        const View* screen = top->view().get();
        if (hit->isDescendantOf(screen) && !view.isDescendantOf(screen))
            if (auto open = presentedOpen()) return *open;
    }
    // What covers the view: the outermost view over it that does not hold it.
    ViewPtr cover = hit;
    while (cover->superview() && !view.isDescendantOf(cover->superview().get())) cover = cover->superview();
    // In a window of 375 by 667, a cover of 375 by 64 counts as a bar and is just named, while one
    // of 375 by 400 is at least half as high as the window and is treated as a panel.
    const Rect over = cover->visibleRectInWindow();
    // What lies over the screen spans it: a bar across it does not.
    if (over.width < w->bounds().width || over.height < w->bounds().height / 2) {
        const std::string name = describe(*cover);
        return Result::fail(describe(view) + " is covered by " + (name == "it" ? std::string("something else on the screen") : name));
    }
    // A panel over the whole width of the screen (a share sheet, a picker):
    // named by its first text, closed by its button that closes.
    std::vector<ViewPtr> inside;
    collect(cover, inside);
    bool picker = false;
    ViewPtr title;
    for (auto& v : inside) {
        if (v->isEffectivelyHidden()) continue;
        // A picker changes the advice: a row has to be picked before the button that confirms.
        if (std::dynamic_pointer_cast<PickerView>(v)) picker = true;
        if (!std::dynamic_pointer_cast<Label>(v) || v->visibleText().empty()) continue;
        // The highest label in the window serves as the title, whatever its place in the tree; of
        // two at the same height the first one found stays.
        const Rect f = v->frameInWindow();
        if (!title || f.y < title->frameInWindow().y) title = v;
    }
    auto button = [&](std::initializer_list<const char*> titles) { return buttonIn(inside, titles); };
    const std::string closer = button({"取消", "关闭", "返回"});
    if (picker) {
        const std::string done = button({"完成", "确定"});
        return Result::fail("a picker is open: pick <row>" + (done.empty() ? std::string() : ", then tap " + done) +
                            (closer.empty() ? std::string() : " (" + closer + " closes it)"));
    }
    const std::string what = title ? "the sheet \"" + nameOf(title->visibleText()) + "\" is open" : "a sheet is open";
    // A button that confirms is offered only when there is none that closes.
    const std::string any = closer.empty() ? button({"完成", "确定"}) : closer;
    return Result::fail(what + (any.empty() ? ": answer it first" : ": tap " + any + " to close it"));
}

std::string Driver::buttonIn(const std::vector<ViewPtr>& views, std::initializer_list<const char*> titles) const {
    // The titles form the outer loop, so their order is the order of preference: a view with the
    // first title wins over an earlier view with the second. The answer is the title to tap, or an
    // empty string when no such button can be reached.
    for (const char* t : titles)
        for (auto& v : views)
            if (auto b = std::dynamic_pointer_cast<Button>(v); b && (b->visibleText() == t || pictureLabel(*b, labels_) == t) && canReach(b))
                return t;
    return "";
}

// Stricter than canTap: a hit on a view around this one does not count. It also builds no message,
// since canTap may call covered(), which comes back here through buttonIn.
bool Driver::canReach(const ViewPtr& view) const {
    Rect vis = view->visibleRectInWindow();
    if (vis.isEmpty() || view->isEffectivelyHidden()) return false;
    auto hit = window()->hitTest({vis.midX(), vis.midY()});
    return hit && (hit == view || hit->isDescendantOf(view.get()));
}

// Says what lies over the middle of a screen, or nullopt when nothing does. A missing view, one in
// another window or one with no visible part also gives nullopt, so callers can pass what they
// have.
std::optional<Driver::Result> Driver::coveredScreen(const ViewPtr& view) const {
    if (!view || view->window() != window().get()) return std::nullopt;
    Rect vis = view->visibleRectInWindow();
    if (vis.isEmpty()) return std::nullopt;
    auto hit = window()->hitTest({vis.midX(), vis.midY()});
    if (!hit || hit == view || hit->isDescendantOf(view.get()) || view->isDescendantOf(hit.get())) return std::nullopt;
    return covered(*view, hit);
}

Driver::Result Driver::tap(const ViewPtr& view) {
    auto w = window();
    w->layoutAll();
    auto r = canTap(view);
    if (!r) return r;
    Rect vis = view->visibleRectInWindow();
    Point p{vis.midX(), vis.midY()};
    // The same point that canTap tested, so there is a hit here.
    auto hit = w->hitTest(p);
    // When the hit lies inside the view, the tap starts at the view that was asked for. Otherwise
    // it starts at what was hit, which is a view around it or one in the same cell.
    ViewPtr start = (hit == view || hit->isDescendantOf(view.get())) ? view : hit;
    // Climbs until some view handles the tap. A disabled switch or check box handles it too,
    // without acting, so the tap does not pass on to the row behind.
    for (ViewPtr v = start; v; v = v->superview()) {
        Rect f = v->frameInWindow();
        // Turns the window point into the view's own coordinates, adding how far its content is
        // scrolled: with the point at y 300, the frame at 100 and the bounds at 500, the local y
        // is 700.
        Point local{p.x - f.x + v->boundsOrigin().x, p.y - f.y + v->boundsOrigin().y};
        if (v->handleTap(local)) break;
        if (v.get() == w.get()) break;
    }
    // Success means that the touch was delivered, not that a view acted on it.
    return {};
}

Driver::Result Driver::tap(const std::string& idOrText) {
    auto v = find(idOrText);
    if (!v) return Result::fail("nothing shows \"" + idOrText + "\"");
    return tap(v);
}

// Taps a text or id within one row of a list, where the row is counted from 0 through all
// sections.
Driver::Result Driver::tapInRow(const std::string& idOrText, int row) {
    auto shows = [&](const ViewPtr& v, bool exact) {
        if (v->testId() == idOrText) return true;
        std::string t = v->visibleText();
        return exact ? t == idOrText : contains(t, idOrText);
    };
    // The list that holds such a view, else the one shown.
    std::shared_ptr<TableView> table;
    for (auto& v : allViews()) {
        if (!shows(v, false)) continue;
        // Stops at the nearest list around the view. A match outside any list is passed over and
        // the next one is tried.
        for (auto p = v->superview(); p && !table; p = p->superview()) table = std::dynamic_pointer_cast<TableView>(p);
        if (table) break;
    }
    if (!table) table = firstVisible<TableView>();
    if (!table) return Result::fail("no list is shown");
    window()->layoutAll();
    std::optional<IndexPath> ip;
    // Takes the rows of each section off the count until it fits: with sections of 3 and 4 rows,
    // row 5 is not below 3, becomes 2 and lands in section 1, row 2. A negative row never enters
    // the loop and is reported as missing.
    for (int s = 0, n = row; s < table->numberOfSections() && !ip && n >= 0; ++s) {
        if (n < table->numberOfRows(s)) ip = IndexPath{s, n};
        else n -= table->numberOfRows(s);
    }
    if (!ip) return Result::fail("the list has no row " + std::to_string(row));
    // A row out of view may have no cell yet, so the list is scrolled and laid out before the cell
    // is asked for.
    table->scrollToRow(*ip, ScrollPosition::Middle, false);
    window()->layoutAll();
    auto cell = table->cellForRow(*ip);
    if (!cell) return Result::fail("row " + std::to_string(row) + " is not shown");
    std::vector<ViewPtr> inCell;
    collect(cell, inCell);
    // The whole cell is searched for the exact text before a partial match is accepted. Among
    // equal matches the first in tree order is tapped.
    for (bool exact : {true, false})
        for (auto& v : inCell)
            if (!v->isEffectivelyHidden() && shows(v, exact)) return tap(v);
    return Result::fail("row " + std::to_string(row) + " shows no \"" + idOrText + "\"");
}

// Starts editing by a tap, as a person would, so a covered or disabled field fails with the reason
// from canTap.
Driver::Result Driver::type(const ViewPtr& field, const std::string& text, bool replace) {
    auto tf = std::dynamic_pointer_cast<TextField>(field);
    auto tv = std::dynamic_pointer_cast<TextView>(field);
    if (!tf && !tv) return Result::fail(field ? field->kind() + " takes no text" : "no such field");
    auto r = tap(field);
    if (!r) return r;
    // The tap may have been delivered without the field taking the focus, so this is checked
    // before any text goes in.
    if (!field->isFirstResponder()) return Result::fail("the field did not start editing");
    if (tf) {
        // Clears the old text as an edit over its full range. The length comes from utf8Length,
        // not from the size in bytes.
        if (replace && !tf->text().empty()) tf->editText({0, utf8Length(tf->text())}, "");
        tf->insertText(text);
    } else {
        if (replace && !tv->text().empty()) tv->editText({0, utf8Length(tv->text())}, "");
        tv->insertText(text);
    }
    return {};
}

Driver::Result Driver::type(const std::string& idOrText, const std::string& text, bool replace) {
    auto v = find(idOrText);
    if (!v) return Result::fail("nothing shows \"" + idOrText + "\"");
    // A caption names the one input beside it (a form's labelled row): a
    // person types there, as into a field named by its placeholder.
    if (!std::dynamic_pointer_cast<TextField>(v) && !std::dynamic_pointer_cast<TextView>(v)) {
        if (auto row = v->superview()) {
            ViewPtr input;
            int inputs = 0;
            // Looks only at direct siblings of the caption and leaves out hidden ones. With none
            // or more than one the target is unclear, so the caption itself is passed on and the
            // answer is that it takes no text.
            for (auto& s : row->subviews()) {
                if (s->isHidden() || (!std::dynamic_pointer_cast<TextField>(s) && !std::dynamic_pointer_cast<TextView>(s)))
                    continue;
                input = s;
                ++inputs;
            }
            if (inputs == 1) return type(input, text, replace);
        }
    }
    return type(v, text, replace);
}

// Acts on whatever has the focus: a text field gets its return key, while a text view gets a line
// break as text.
Driver::Result Driver::pressReturn() {
    auto fr = window()->firstResponder();
    if (auto tf = std::dynamic_pointer_cast<TextField>(fr)) {
        tf->pressReturn();
        return {};
    }
    if (auto tv = std::dynamic_pointer_cast<TextView>(fr)) {
        tv->insertText("\n");
        return {};
    }
    return Result::fail("no keyboard is up");
}

Driver::Result Driver::pressAlertButton(int index) {
    auto a = Application::shared().alerts().top();
    if (!a) return none("no alert is up");
    auto b = a->buttonView(index);
    if (!b) return Result::fail("the alert has no button " + std::to_string(index));
    // Goes through tap(), so a button that is covered fails with the reason instead of being
    // pressed directly.
    return tap(b);
}

// The title has to match in full; of two buttons with the same title the first is pressed.
Driver::Result Driver::pressAlertButton(const std::string& title) {
    auto a = Application::shared().alerts().top();
    if (!a) return none("no alert is up");
    for (int i = 0; i < a->numberOfButtons(); ++i)
        if (a->buttonTitleAtIndex(i) == title) return pressAlertButton(i);
    return Result::fail("the alert has no button \"" + title + "\"");
}

namespace {

// A word of a command, quoted when it holds a blank.
std::string commandWord(const std::string& word) {
    return word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
}

// The choices of an alert or a sheet by their titles, then by number:
// "alert 确定 (or alert 0)", "alert 取消 or alert 查看 (or alert 0 or 1)".
std::string choices(const std::string& command, const std::vector<std::string>& titles) {
    // Puts commas between the words and "or" before the last: three words give "a, b or c", and
    // one word stands alone.
    auto list = [](const std::vector<std::string>& words) {
        std::string out;
        for (size_t i = 0; i < words.size(); ++i)
            out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        return out;
    };
    std::vector<std::string> named, numbers;
    for (size_t i = 0; i < titles.size(); ++i) {
        named.push_back(command + " " + commandWord(titles[i]));
        numbers.push_back(std::to_string(i));
    }
    return list(named) + " (or " + command + " " + list(numbers) + ")";
}

}  // namespace

// Returns a failure because an alert in the way is the answer to whatever was asked; none() takes
// only the sentence out of it. An alert without a title is named by its message.
Driver::Result Driver::alertUp(const AlertView& a) const {
    std::vector<std::string> titles;
    for (int i = 0; i < a.numberOfButtons(); ++i) titles.push_back(a.buttonTitleAtIndex(i));
    const std::string name = nameOf(a.title().empty() ? a.message() : a.title());
    return Result::fail("the alert \"" + name + "\" is up: " + choices("alert", titles) +
                        (titles.size() == 1 ? " closes it" : " answers it"));
}

Driver::Result Driver::sheetUp(const ActionSheet& s) const {
    std::vector<std::string> titles;
    for (int i = 0; i < s.numberOfButtons(); ++i) titles.push_back(s.buttonTitleAtIndex(i));
    // The title may be missing altogether, so it is tested before it is read; without one the
    // sheet is called just "the sheet".
    const std::string name = s.title() && !s.title()->empty() ? " \"" + nameOf(*s.title()) + "\"" : std::string();
    std::string way = "choose with " + choices("sheet", titles);
    // A negative index means there is no cancel button, and then no way to close the sheet is
    // promised.
    if (s.cancelButtonIndex() >= 0) way += "; sheet " + commandWord(s.buttonTitleAtIndex(s.cancelButtonIndex())) + " closes it";
    return Result::fail("the sheet" + name + " is up: " + way);
}

Driver::Result Driver::introOpen(const IntroView& intro) const {
    // Named as the user knows it: the guide ("swipe left guide").
    const std::string id = intro.testId();
    const std::string name = id.empty() ? "intro" : id;
    const int pages = static_cast<int>(intro.pages().size());
    std::string finish;
    // If the last page carries a button with a text, tapping it is given as the way to finish;
    // otherwise a further swipe is.
    if (!intro.pages().empty())
        if (auto b = std::dynamic_pointer_cast<Button>(intro.pages().back().customView); b && !b->visibleText().empty())
            finish = "tap " + commandWord(b->visibleText());
    const std::string swipe = "swipe left" + (id.empty() ? std::string() : " " + commandWord(id));
    // Pages count from 0 inside and from 1 in the message: with 3 pages, current page 2 is the
    // last and reads "page 3 of 3". Before the last page the advice is to swipe there first.
    const bool last = intro.currentPage() + 1 >= pages;
    const std::string way = last ? (finish.empty() ? swipe : finish)
                                 : swipe + " to its last page, then " + (finish.empty() ? std::string("swipe left once more") : finish);
    return Result::fail("the " + name + " is open (page " + std::to_string(intro.currentPage() + 1) + " of " +
                        std::to_string(pages) + "): " + way);
}

// Finds what is open over the screen and how it goes, or nullopt when nothing is. An alert is
// looked for first, then a sheet, a guide, a panel over the visible screen, and last a presented
// screen, so with several open the first of these is named.
std::optional<Driver::Result> Driver::openOverTheScreen() const {
    auto& app = Application::shared();
    if (auto a = app.alerts().top(); a && a->view()) return alertUp(*a);
    if (auto s = app.sheets().top(); s && s->view()) return sheetUp(*s);
    for (auto& v : allViews())
        if (auto intro = std::dynamic_pointer_cast<IntroView>(v); intro && !intro->isEffectivelyHidden()) return introOpen(*intro);
    auto vc = visibleViewController();
    if (auto covering = coveredScreen(vc ? vc->view() : nullptr)) return covering;
    return presentedOpen();
}

std::optional<Driver::Result> Driver::presentedOpen() const {
    // A screen presented over the others (the code reader, say): named by
    // its title, else its first text, and closed by its own button.
    auto w = window();
    if (w->presented().empty()) return std::nullopt;
    auto vc = w->visibleViewController();
    if (!vc || !vc->view()) return std::nullopt;
    std::vector<ViewPtr> inside;
    collect(vc->view(), inside);
    const std::string closer = buttonIn(inside, {"取消", "关闭", "返回"});
    // Stays empty when no closing button can be reached, and the message then leaves that part
    // out.
    const std::string way = closer.empty() ? std::string() : "tap " + closer + " closes it";
    if (std::dynamic_pointer_cast<QrReaderController>(vc))
        return Result::fail("the code reader is open: scan <picture> hands it a code" + (way.empty() ? "" : "; " + way));
    std::string name = vc->title();
    // Used only without a title: the first label in tree order that is shown and has a text gives
    // the name, and later ones are passed over once it is set.
    for (auto& v : inside)
        if (name.empty() && std::dynamic_pointer_cast<Label>(v) && !v->isEffectivelyHidden() && !v->visibleText().empty())
            name = v->visibleText();
    return Result::fail((name.empty() ? std::string("a screen") : "the screen \"" + nameOf(name) + "\"") + " is open" +
                        (way.empty() ? std::string() : ": " + way));
}

// What the bar shows goes first: a title view, then the item's own title, then the screen's. An
// item title that is set but empty still counts.
std::string Driver::barTitle(const ViewController& screen) {
    const auto& item = screen.navigationItem();
    if (item.titleView) return item.titleView->visibleText();
    if (item.title) return *item.title;
    return screen.title();
}

std::optional<Driver::Result> Driver::pushedOverTheTabs() const {
    auto w = window();
    auto vc = w->presented().empty() ? w->rootViewController() : w->presented().back();
    auto nav = std::dynamic_pointer_cast<NavigationController>(vc);
    // At least two screens are needed, one to go back to and one on top; this also keeps end() - 1
    // below within the stack. With the bar hidden the advice to go back would not work.
    if (!nav || nav->isNavigationBarHidden() || nav->viewControllers().size() < 2) return std::nullopt;
    const auto& stack = nav->viewControllers();
    // Leaves out the top screen, since the tabs must lie beneath it to be covered.
    const bool overTabs = std::any_of(stack.begin(), stack.end() - 1, [](const ViewControllerPtr& c) {
        return std::dynamic_pointer_cast<TabBarController>(c) != nullptr;
    });
    if (!overTabs) return std::nullopt;
    const std::string name = barTitle(*nav->topViewController());
    return Result::fail((name.empty() ? std::string("a screen") : "the screen \"" + nameOf(name) + "\"") +
                        " is shown over the tabs: back leaves it");
}

// Builds the answer for something that is not there, adding what is open instead when something
// is.
Driver::Result Driver::none(const std::string& what) const {
    // What is open instead, and how it goes on.
    if (auto open = openOverTheScreen()) return Result::fail(what + "; " + open->error);
    return Result::fail(what);
}

Driver::Result Driver::noSheet() const {
    // A panel of the application's own over the screen is the sheet the
    // user sees: the answer says how it goes.
    auto vc = visibleViewController();
    // With an alert up this step is left out, and none() names the alert instead.
    if (!Application::shared().alerts().top())
        if (auto blocked = coveredScreen(vc ? vc->view() : nullptr)) return *blocked;
    return none("no sheet is up");
}

Driver::Result Driver::pressSheetButton(int index) {
    auto s = Application::shared().sheets().top();
    if (!s) return noSheet();
    auto b = s->buttonView(index);
    if (!b) return Result::fail("the sheet has no button " + std::to_string(index));
    // Like an alert button, it is pressed by a real tap and can fail when something covers it.
    return tap(b);
}

Driver::Result Driver::pressSheetButton(const std::string& title) {
    auto s = Application::shared().sheets().top();
    if (!s) return noSheet();
    for (int i = 0; i < s->numberOfButtons(); ++i)
        if (s->buttonTitleAtIndex(i) == title) return pressSheetButton(i);
    return Result::fail("the sheet has no button \"" + title + "\"");
}

// Looks for a view of the given type that is not hidden and has some part in the window. Each find
// replaces the one before, so the loop has to run to the end.
template <class T>
std::shared_ptr<T> Driver::firstVisible() const {
    std::shared_ptr<T> found;
    for (auto& v : allViews())
        if (auto t = std::dynamic_pointer_cast<T>(v); t && !t->isEffectivelyHidden() && !t->visibleRectInWindow().isEmpty()) found = t;
    return found;  // the topmost
}

// Without a table the topmost one shown is used. The row is counted within its section, unlike in
// tapInRow.
Driver::Result Driver::selectRow(const std::shared_ptr<TableView>& table, int section, int row) {
    auto t = table ? table : firstVisible<TableView>();
    if (!t) return Result::fail("no table is shown");
    window()->layoutAll();
    if (row < 0 || row >= t->numberOfRows(section)) return Result::fail("the table has no row " + std::to_string(section) + "." + std::to_string(row));
    t->scrollToRow({section, row}, ScrollPosition::Middle, false);
    window()->layoutAll();
    // Asked for after the scroll and the second layout, which bring the row into view.
    auto cell = t->cellForRow({section, row});
    if (!cell) return Result::fail("the row is not shown");
    // A touch on it would reach the list around it, and select nothing.
    if (!cell->isUserInteractionEnabled())
        return Result::fail("row " + (section > 0 ? std::to_string(section) + " " : std::string()) + std::to_string(row) +
                            " takes no touches");
    return tap(cell);
}

Driver::Result Driver::selectRow(int section, int row) { return selectRow(nullptr, section, row); }

Driver::Result Driver::selectItem(const ViewPtr& collection, int section, int item) {
    // A given view that is not a collection view ends in the failure below; no other collection is
    // searched for.
    auto cv = collection ? std::dynamic_pointer_cast<CollectionView>(collection) : firstVisible<CollectionView>();
    if (!cv) return Result::fail("no collection is shown");
    window()->layoutAll();
    if (item < 0 || item >= cv->numberOfItems(section)) return Result::fail("the collection has no such item");
    cv->scrollToItem({section, item}, false);
    window()->layoutAll();
    auto cell = cv->cellForItem({section, item});
    if (!cell) return Result::fail("the item is not shown");
    if (!cell->isUserInteractionEnabled())
        return Result::fail("item " + std::to_string(section) + " " + std::to_string(item) + " takes no touches");
    return tap(cell);
}

ViewControllerPtr Driver::visibleViewController() const { return window()->visibleViewController(); }

// Hands a picture to the code reader in view, as if it were held before the camera. The texts are
// stored in read only on success, and read may be null for a caller that does not need them.
Driver::Result Driver::scanPicture(const std::string& path, std::vector<std::string>* read) {
    auto reader = std::dynamic_pointer_cast<QrReaderController>(visibleViewController());
    if (!reader) return Result::fail("no code reader is shown");
    std::string error;
    auto texts = reader->readPicture(path, &error);
    // No list means that the picture could not be read, and the reader's error tells why; an empty
    // list means that it was read but holds no code.
    if (!texts) return Result::fail(error);
    if (texts->empty()) return Result::fail("the reader found no code in " + path);
    if (read) *read = *texts;
    return {};
}

// Finds the innermost navigation controller in view, makes sure nothing covers it, and taps the
// button on its bar that leads back.
Driver::Result Driver::goBack() {
    auto w = window();
    w->layoutAll();
    // The navigation controller that holds the screen in view.
    auto vc = w->presented().empty() ? w->rootViewController() : w->presented().back();
    std::shared_ptr<NavigationController> nav;
    while (vc) {
        // Overwritten on the way down, so the deepest navigation controller wins; vc ends at the
        // innermost screen, which serves as the place to test when no bar is shown.
        if (auto n = std::dynamic_pointer_cast<NavigationController>(vc)) nav = n;
        auto kids = vc->visibleChildren();
        if (kids.empty()) break;
        vc = kids.back();
    }
    // With a sheet or an alert over the screen there is no way back from
    // it but its own buttons: that is the answer.
    if (auto blocked = coveredScreen(nav && !nav->isNavigationBarHidden() ? ViewPtr(nav->navigationBar())
                                                                           : vc ? vc->view() : nullptr))
        return *blocked;
    // Comes after the check for a cover, so that something over the screen is reported before a
    // missing bar.
    if (!nav || !nav->topViewController() || nav->isNavigationBarHidden()) return none("no navigation bar is shown");
    auto& item = nav->topViewController()->navigationItem();
    // The first screen of a stack that nothing presented leads nowhere
    // back: a button on the left of its bar does something else (the
    // connection tab's scan button). A presented stack's first screen
    // closes the stack with it.
    const bool presented = nav->presentingViewController() != nullptr;
    const bool leadsBack = nav->viewControllers().size() > 1 || presented;
    // An item on the left takes the place of the usual back button, but only where it can mean
    // going back.
    ViewPtr back = item.leftBarButtonItem && leadsBack ? item.leftBarButtonItem->view() : nullptr;
    if (!back) {
        auto b = nav->navigationBar()->backButton();
        // A back button without a superview is not on the bar, so it does not count.
        if (b && b->superview()) back = b;
    }
    if (!back) return Result::fail("the navigation bar has no back button");
    return tap(back);
}

// Follows the visible screens down from the topmost presented one, or from the root, and returns
// the deepest tab bar controller, or null when there is none on that path.
std::shared_ptr<TabBarController> Driver::shownTabBar() const {
    auto w = window();
    w->layoutAll();
    auto vc = w->presented().empty() ? w->rootViewController() : w->presented().back();
    std::shared_ptr<TabBarController> tab;
    while (vc) {
        if (auto t = std::dynamic_pointer_cast<TabBarController>(vc)) tab = t;
        auto kids = vc->visibleChildren();
        if (kids.empty()) break;
        vc = kids.back();
    }
    return tab;
}

// Gives nullopt when no tab bar is shown, which is different from tab 0.
std::optional<int> Driver::selectedTab() const {
    auto tab = shownTabBar();
    if (!tab) return std::nullopt;
    return tab->selectedIndex();
}

Driver::Result Driver::selectTab(int index) {
    auto tab = shownTabBar();
    if (!tab) {
        // Something open over the screen has to go first, so the advice to go back is given only
        // when nothing is; none() names the rest.
        if (!openOverTheScreen())
            if (auto pushed = pushedOverTheTabs()) return Result::fail("no tab bar is shown; " + pushed->error);
        return none("no tab bar is shown");
    }
    auto b = tab->tabBar()->buttonAt(index);
    if (!b) return Result::fail("the tab bar has no tab " + std::to_string(index));
    return tap(b);
}

// Uses the given scroll view. Without one, or with a view of another kind, it takes the topmost
// list that is not hidden and has a refresh control.
Driver::Result Driver::pullToRefresh(const ViewPtr& view) {
    std::shared_ptr<ScrollView> sv = view ? std::dynamic_pointer_cast<ScrollView>(view) : nullptr;
    if (!sv) {
        for (auto& v : allViews())
            if (auto s = std::dynamic_pointer_cast<ScrollView>(v); s && s->refreshControl() && !s->isEffectivelyHidden()) sv = s;
    }
    if (!sv || !sv->refreshControl()) return Result::fail("no list that refreshes is shown");
    // A list that a finger could not reach is not pulled either.
    auto r = canTap(sv);
    if (!r) return r;
    sv->userPullDown();
    return {};
}

// Offers the swipe to the target and then to each view around it until one takes it. Without a
// view it starts from the screen in view, and without a screen canTap answers that there is no
// such view.
Driver::Result Driver::swipe(const ViewPtr& view, int dx, int dy) {
    ViewPtr target = view;
    if (!target) {
        // The screen in view.
        auto vc = visibleViewController();
        if (vc) target = vc->view();
    }
    auto r = canTap(target);
    if (!r) return r;
    for (ViewPtr v = target; v; v = v->superview())
        if (v->handleSwipe(dx, dy)) return {};
    // Unlike a tap, a swipe that no view handles is a failure.
    return Result::fail("nothing moves on that swipe");
}

Driver::Result Driver::pick(const ViewPtr& picker, int row, int component) {
    auto p = picker ? std::dynamic_pointer_cast<PickerView>(picker) : firstVisible<PickerView>();
    if (!p) return Result::fail("no picker is shown");
    // Tested before the row, so a covered picker reports what covers it rather than a wrong
    // number.
    auto r = canTap(p);
    if (!r) return r;
    if (row < 0 || row >= p->numberOfRows(component)) return Result::fail("the picker has no row " + std::to_string(row));
    p->userSelect(row, component);
    return {};
}

// Works on the topmost web page shown and fails when the page is covered or has no such link.
Driver::Result Driver::clickLink(const std::string& textOrURL) {
    auto wv = firstVisible<WebView>();
    if (!wv) return Result::fail("no web page is shown");
    auto r = canTap(wv);
    if (!r) return r;
    if (!wv->clickLink(textOrURL)) return Result::fail("the page has no link \"" + textOrURL + "\"");
    return {};
}

std::string Driver::screen() const {
    RenderOptions options;
    // The same labels that find() matches, so a picture can be named by what the drawn screen
    // shows.
    options.pictureLabel = labels_;
    return renderText(*window(), options);
}

std::string Driver::tree() const {
    auto w = window();
    // Laid out first, so the dump has current frames and the views that layout adds.
    w->layoutAll();
    return dumpTree(*w);
}

}  // namespace platform::ui
