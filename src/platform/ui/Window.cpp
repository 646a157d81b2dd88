/*
 * Stacks a window's content: the root controller's view goes in at index 0, other views above it,
 * and a set of fixed layers over them all. Changing the root pairs each begin and end of
 * appearance, and checks root_ again after every step that may load a view, because loading can
 * replace the root. The layout pass places the first responder's input and accessory views in the
 * keyboard layer.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

namespace platform::ui {

namespace {
constexpr double kKeyboardHeight = 216;
}

Window::Window(Rect frame) : View(frame) {}

View& Window::layer(Layer l) {
    // The layers are created together, so the first stands for all. View::addSubview is named
    // outright because the window's own version inserts below the layers.
    if (!layers_[0]) {
        for (auto& layer : layers_) {
            layer = std::make_shared<View>(bounds());
            // Each layer spans the whole window and would otherwise take touches meant for the
            // views below.
            layer->setPassesTouchesThrough(true);
            View::addSubview(layer);
        }
    }
    return *layers_[static_cast<int>(l)];
}

void Window::addSubview(ViewPtr view) {
    if (!view) return;
    layer(Layer::Keyboard);  // makes sure the layers exist
    insertSubviewBelow(std::move(view), layers_[0].get());
}

void Window::setRootViewController(ViewControllerPtr vc) {
    if (vc == root_) return;
    auto old = root_;
    // Set before any callback runs, so code called from them already sees the new root.
    root_ = vc;
    if (old) {
        if (visible_) old->beginAppearance(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
    }
    // Loading the new root's view may replace the root again (a first screen
    // that hands over at once); whatever happens, only the root of the
    // moment is placed.
    if (vc && visible_) vc->beginAppearance(true, false);
    // A hidden window does not load the view just to place it; makeKeyAndVisible does that later.
    if (vc && root_ == vc && (visible_ || vc->isViewLoaded())) {
        auto v = vc->view();
        if (root_ == vc) {
            v->setFrame(bounds());
            layer(Layer::Keyboard);
            insertSubview(v, 0);
        }
    }
    if (old && visible_) old->endAppearance();
    // A root replaced meanwhile got its closing calls from the nested call that replaced it.
    if (vc && visible_ && root_ == vc) vc->endAppearance();
}

void Window::makeKeyAndVisible() {
    if (auto self = std::dynamic_pointer_cast<Window>(sharedSelf())) Application::shared().setKeyWindow(self);
    if (visible_) return;
    // Set before the root appears, so a replacement made while it loads is placed by
    // setRootViewController itself.
    visible_ = true;
    auto vc = root_;
    if (!vc) return;
    vc->beginAppearance(true, false);
    if (root_ != vc) return;  // replaced while it loaded: that one is shown already
    auto v = vc->view();
    if (v->superview().get() != this) {
        v->setFrame(bounds());
        layer(Layer::Keyboard);
        insertSubview(v, 0);
    }
    vc->endAppearance();
}

void Window::addPresented(const ViewControllerPtr& vc) {
    presented_.push_back(vc);
    auto v = vc->view();
    v->setFrame(bounds());
    addSubview(v);
}

void Window::removePresented(const ViewControllerPtr& vc) {
    presented_.erase(std::remove(presented_.begin(), presented_.end(), vc), presented_.end());
    // An unloaded view is not loaded merely to be removed.
    if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
}

ViewControllerPtr Window::visibleViewController() const {
    // The latest presented controller wins over the root; the loop then follows the last visible
    // child down to one that has none.
    auto vc = presented_.empty() ? root_ : presented_.back();
    while (vc) {
        auto kids = vc->visibleChildren();
        if (kids.empty()) break;
        vc = kids.back();
    }
    return vc;
}

void Window::syncKeyboard() {
    auto fr = firstResponder();
    // A responder that left this window must not keep its bars here.
    if (fr && fr->window() != this) {
        setFirstResponder(nullptr);
        fr = nullptr;
    }
    ViewPtr accessory, input;
    if (auto tf = std::dynamic_pointer_cast<TextField>(fr)) {
        accessory = tf->inputAccessoryView();
        input = tf->inputView();
    } else if (auto tv = std::dynamic_pointer_cast<TextView>(fr)) {
        accessory = tv->inputAccessoryView();
    }
    auto& kb = layer(Layer::Keyboard);
    // The superview test spares a view that has since been moved elsewhere.
    if (shownAccessory_ && shownAccessory_ != accessory && shownAccessory_->superview().get() == &kb) shownAccessory_->removeFromSuperview();
    if (shownInputView_ && shownInputView_ != input && shownInputView_->superview().get() == &kb) shownInputView_->removeFromSuperview();
    shownAccessory_ = accessory;
    shownInputView_ = input;
    Rect b = bounds();
    // In a window 480 high the keyboard starts at 264, so an accessory without a height of its own
    // sits at 220. An input view 260 high moves these to 220 and 176.
    double top = b.height - kKeyboardHeight;
    if (input) {
        double h = input->frame().height > 0 ? input->frame().height : kKeyboardHeight;
        top = b.height - h;
        if (input->superview().get() != &kb) kb.addSubview(input);
        input->setFrame({0, top, b.width, h});
    }
    if (accessory) {
        double h = accessory->frame().height > 0 ? accessory->frame().height : 44;
        if (accessory->superview().get() != &kb) kb.addSubview(accessory);
        accessory->setFrame({0, top - h, b.width, h});
    }
}

void Window::layoutAll() {
    layer(Layer::Keyboard);
    for (auto& l : layers_) l->setFrame(bounds());
    // Places the keyboard views first so that the layout below covers them.
    syncKeyboard();
    layoutIfNeeded();
    // Layout may have moved the first responder; place the keyboard bar again.
    syncKeyboard();
}

}  // namespace platform::ui

namespace platform::ui {

Screen& Screen::main() {
    // Built on the first call and shared by all callers.
    static Screen screen;
    return screen;
}

}  // namespace platform::ui
