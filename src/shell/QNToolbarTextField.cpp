/*
 * Builds text fields with a keyboard bar that moves the focus along a shared, ordered list of
 * fields. The factories create the field and attach the bar; setFields then supplies the list, and
 * until it does, both movement buttons stay disabled. A button press goes through moveBy to the
 * neighbour's becomeFirstResponder, which refreshes that field's own buttons and scrolls it into
 * view.
 */
#include "shell/QNToolbarTextField.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/Views.h"

using namespace platform::ui;

QNToolbarTextField::QNToolbarTextField(Rect frame) : TextField(frame) {}

std::shared_ptr<QNToolbarTextField> QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType(Rect frame,
                                                                                                      const std::string& placeholder,
                                                                                                      KeyboardType type) {
    auto f = std::make_shared<QNToolbarTextField>(frame);
    f->setPlaceholder(placeholder);
    f->setKeyboardType(type);
    f->setTextAlignment(TextAlignment::Left);
    // An empty picture as a fixed left margin.
    f->setLeftView(std::make_shared<ImageView>(Rect{0, 0, 15, 15}));
    f->setLeftViewMode(ViewMode::Always);
    f->setFont(Font::system(14));
    f->setBackgroundColor(Color::white());
    // The bar's actions need weak_from_this, so it is attached here, once make_shared owns the
    // field, and not in the constructor.
    f->setInputAccessoryView(f->keyboardToolbar());
    return f;
}

std::shared_ptr<QNToolbarTextField> QNToolbarTextField::createTextFieldWithRightButtonPlaceholderKeyboardType(Rect frame,
                                                                                                            const std::string& placeholder,
                                                                                                            KeyboardType type) {
    auto f = createTextFieldWithFramePlaceholderKeyboardType(frame, placeholder, type);
    // The right view is empty and serves as a spacer, in the same way as the picture on the left.
    f->setRightView(std::make_shared<View>(Rect{0, 0, 120, 32}));
    f->setRightViewMode(ViewMode::Always);
    return f;
}

// Built on the first call and returned unchanged afterwards. The actions hold the field weakly
// because the field owns the bar.
std::shared_ptr<Toolbar> QNToolbarTextField::keyboardToolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
        toolbar_->setBarStyle(BarStyle::Black);
        std::weak_ptr<View> weak = weak_from_this();
        auto act = [weak](void (QNToolbarTextField::*fn)()) {
            return [weak, fn] {
                if (auto self = std::static_pointer_cast<QNToolbarTextField>(weak.lock())) (self.get()->*fn)();
            };
        };
        previous_ = BarButtonItem::withTitle("上一项", act(&QNToolbarTextField::previousField));
        next_ = BarButtonItem::withTitle("下一项", act(&QNToolbarTextField::nextField));
        done_ = BarButtonItem::system(SystemItem::Done, act(&QNToolbarTextField::done));
        toolbar_->setItems({previous_, next_, BarButtonItem::system(SystemItem::FlexibleSpace), done_});
        updateButtons();
    }
    return toolbar_;
}

void QNToolbarTextField::setFields(const std::vector<std::shared_ptr<TextField>>& fields) {
    // Stored as weak pointers: the list includes this field and its neighbours, which would
    // otherwise keep one another alive.
    fields_.assign(fields.begin(), fields.end());
    updateButtons();
}

// Index of this field in the list, or -1 when it is not there. An expired entry locks to null and
// so matches nothing.
int QNToolbarTextField::position() const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].lock().get() == this) return static_cast<int>(i);
    return -1;
}

void QNToolbarTextField::updateButtons() {
    // setFields may run before the bar exists; keyboardToolbar calls this again once the buttons
    // are made.
    if (!previous_) return;
    int p = position();
    previous_->setEnabled(p > 0);
    // With three fields, position 0 enables next alone, 1 enables both and 2 enables previous
    // alone. Position -1 disables both.
    next_->setEnabled(p >= 0 && p + 1 < static_cast<int>(fields_.size()));
}

void QNToolbarTextField::moveBy(int step) {
    int p = position();
    if (p < 0) return;
    // Passes over fields that are gone or refuse the focus: from 0 with step 1, if field 1
    // refuses, field 2 is tried. It stops at either end without wrapping round.
    for (int i = p + step; i >= 0 && i < static_cast<int>(fields_.size()); i += step) {
        auto f = fields_[static_cast<size_t>(i)].lock();
        if (f && f->becomeFirstResponder()) return;
    }
}

void QNToolbarTextField::previousField() { moveBy(-1); }

void QNToolbarTextField::nextField() { moveBy(1); }

void QNToolbarTextField::done() { resignFirstResponder(); }

bool QNToolbarTextField::becomeFirstResponder() {
    // If the base class refuses the focus, neither the buttons nor the scroll position change.
    if (!TextField::becomeFirstResponder()) return false;
    updateButtons();
    scrollIntoView();
    return true;
}

void QNToolbarTextField::scrollIntoView() {
    for (auto p = superview(); p; p = p->superview()) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(p);
        if (!sv) continue;
        Rect mine = frameInWindow(), box = sv->frameInWindow();
        Point o = sv->contentOffset();
        // Turns window coordinates into content coordinates of the nearest enclosing scroll view.
        // A field at window y 500 in a scroll view at y 64, scrolled by 100, lies at 500 - 64 +
        // 100 = 536.
        sv->scrollRectToVisible({mine.x - box.x + o.x, mine.y - box.y + o.y, mine.width, mine.height}, true);
        return;
    }
}
