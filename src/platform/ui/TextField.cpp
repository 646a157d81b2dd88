/*
 * Runs the editing behaviour of two text inputs, TextField and TextView. Typing and deleting go
 * through replace(), which asks the delegate first, then changes text_, then reports the change.
 * Focus changes follow the same order: ask, switch the first responder, tell. Changes that affect
 * the side views only request a layout, and layoutSubviews() later attaches, places or detaches
 * those views. One draw hook, guarded by a mutex, is shared by all text fields.
 */
#include "platform/ui/TextField.h"

#include <mutex>

#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
// Guards gDrawHook, which setDrawHook() writes and drawRect() reads.
std::mutex gDrawMu;
TextField::DrawHook gDrawHook;
}  // namespace

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setLeftView(ViewPtr v) {
    // Layout looks only at the current member, so the old view must be detached here or it would
    // stay in the field. The new view, which may be null, is attached by the next layout if its
    // mode shows it.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    setNeedsLayout();
}

void TextField::setLeftViewMode(ViewMode m) {
    update(leftMode_, m);
    setNeedsLayout();
}

void TextField::setRightView(ViewPtr v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    setNeedsLayout();
}

void TextField::setRightViewMode(ViewMode m) {
    update(rightMode_, m);
    setNeedsLayout();
}

bool TextField::sideShown(ViewMode m) const {
    switch (m) {
        case ViewMode::Never: return false;
        case ViewMode::Always: return true;
        case ViewMode::WhileEditing: return isEditing();
        case ViewMode::UnlessEditing: return !isEditing();
    }
    // Reached only by a value outside the four enumerators.
    return false;
}

// Works from the modes, not from what is attached, so it is right even before a pending layout
// runs. With a width of 200 and shown side views of 30 and 20, the text starts 30 in and is 150
// wide; side views wider than the field give 0, not a negative width.
Rect TextField::textRect() const {
    Rect b = bounds();
    double left = (leftView_ && sideShown(leftMode_)) ? leftView_->frame().width : 0;
    double right = (rightView_ && sideShown(rightMode_)) ? rightView_->frame().width : 0;
    return {b.x + left, b.y, std::max(0.0, b.width - left - right), b.height};
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_) {
        if (sideShown(leftMode_)) {
            // Attaches only when needed, so repeated layouts do not add the view again.
            if (leftView_->superview().get() != this) addSubview(leftView_);
            Rect f = leftView_->frame();
            leftView_->setFrame({0, (b.height - f.height) / 2, f.width, f.height});
        } else {
            leftView_->removeFromSuperview();
        }
    }
    if (rightView_) {
        if (sideShown(rightMode_)) {
            if (rightView_->superview().get() != this) addSubview(rightView_);
            Rect f = rightView_->frame();
            rightView_->setFrame({b.width - f.width, (b.height - f.height) / 2, f.width, f.height});
        } else {
            rightView_->removeFromSuperview();
        }
    }
}

// The range counts code points, not bytes. A refusal leaves the text as it was and sends no event.
bool TextField::replace(Range r, const std::string& s) {
    if (auto d = delegate_.lock())
        if (!d->textFieldShouldChangeCharacters(*this, r, s)) return false;
    update(text_, utf8Replace(text_, r, s));
    sendActions(ControlEvent::EditingChanged);
    return true;
}

void TextField::insertText(const std::string& s) {
    if (!isEditing() && !becomeFirstResponder()) return;
    // The length is read again for each code point, because the delegate may refuse some. Typing
    // "ab" after "x" asks for {1, 0}, then {2, 0}, or {1, 0} again if "a" was refused.
    forEachCodePoint(s, [&](char32_t, std::string_view ch) {
        replace({utf8Length(text_), 0}, std::string(ch));
    });
}

void TextField::deleteBackward() {
    size_t n = utf8Length(text_);
    if (n == 0) return;
    replace({n - 1, 1}, "");
}

void TextField::clear() {
    if (auto d = delegate_.lock())
        if (!d->textFieldShouldClear(*this)) return;
    // Bypasses replace(), so the delegate is asked about clearing, not about a change of
    // characters.
    update(text_, std::string());
    sendActions(ControlEvent::EditingChanged);
}

void TextField::pressReturn() {
    bool go = true;
    if (auto d = delegate_.lock()) go = d->textFieldShouldReturn(*this);
    // Without an action for this event the return key leaves the field editing. The delegate can
    // still refuse the end in resignFirstResponder().
    if (go && hasActions(ControlEvent::EditingDidEndOnExit)) {
        sendActions(ControlEvent::EditingDidEndOnExit);
        resignFirstResponder();
    }
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    if (auto d = delegate_.lock())
        if (!d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    // Emptied before the delegate and actions hear of the start, so they see the empty text; no
    // EditingChanged is sent.
    if (clearsOnBegin_) update(text_, std::string());
    setNeedsLayout();
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock())
        if (!d->textFieldShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    setNeedsLayout();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
    return true;
}

bool TextField::handleTap(Point) {
    if (!isEnabled()) return true;
    becomeFirstResponder();
    return true;
}

std::string TextField::visibleText() const {
    // Tested before secure_, so an empty secure field shows its placeholder readable.
    if (text_.empty()) return placeholder_;
    if (!secure_) return text_;
    return std::string(utf8Length(text_), '*');
}

void TextField::drawRect(GraphicsContext& ctx, Rect rect) {
    DrawHook hook;
    {
        std::lock_guard<std::mutex> lock(gDrawMu);
        // Copied under the lock and called outside it: a hook that calls setDrawHook() would
        // otherwise lock the same mutex twice.
        hook = gDrawHook;
    }
    if (hook) hook(*this, ctx, rect);
}

void TextField::setDrawHook(DrawHook hook) {
    std::lock_guard<std::mutex> lock(gDrawMu);
    gDrawHook = std::move(hook);
}

TextView::TextView(Rect frame) : View(frame) {}

bool TextView::replace(Range r, const std::string& s) {
    if (auto d = delegate_.lock())
        if (!d->textViewShouldChangeText(*this, r, s)) return false;
    update(text_, utf8Replace(text_, r, s));
    // Locked afresh, since the first call may have replaced or released the delegate.
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    return true;
}

void TextView::insertText(const std::string& s) {
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    forEachCodePoint(s, [&](char32_t, std::string_view ch) { replace({utf8Length(text_), 0}, std::string(ch)); });
}

void TextView::deleteBackward() {
    size_t n = utf8Length(text_);
    if (n > 0) replace({n - 1, 1}, "");
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    if (auto d = delegate_.lock())
        if (!d->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (auto d = delegate_.lock())
        if (!d->textViewShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::handleTap(Point) {
    // A read-only view returns false and leaves the focus alone.
    if (editable_) becomeFirstResponder();
    return editable_;
}

}  // namespace platform::ui
