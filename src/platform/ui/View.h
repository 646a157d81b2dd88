#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class Window;
class Label;

// What changed in what views show, noted as it happens, so that a drawing
// can tell what changed since it was made without walking the tree. Every
// change a drawing could show goes through a setter of a view, which notes
// it here: a label's new text as that label's own (the online clock's tick
// redraws the clock's cells alone), anything else as a change of the
// revision, after which a drawing is made anew. Setting what a view already
// has notes nothing. Views belong to the main loop's thread; the notes are
// kept per thread.
class DisplayChanges {
public:
    // Moves with every change but a label's text.
    static uint64_t revision();
    // Moves with every change of a label's text.
    static uint64_t textSerial();
    // The labels whose text changed since the revision last moved, each
    // once, with the text serial of its last change. A label listed may be
    // gone by now (a view that goes moves the revision, but only on its own
    // thread): look one up only among the views of a drawing made at this
    // revision.
    struct Retexted {
        const Label* label;
        uint64_t serial;
    };
    static const std::vector<Retexted>& retexted();

    static void noteChange();
    static void noteText(Label& label);
};

enum class LineCap { Butt, Round, Square };

// A drawing context that records what is drawn, so that custom drawing
// (drawRect) can be read back; nothing is rasterised.
class GraphicsContext {
public:
    struct State {
        Color strokeColor = Color::black();
        double lineWidth = 1;
        LineCap lineCap = LineCap::Butt;
        Size shadowOffset;
        double shadowBlur = 0;
        Color shadowColor = Color::clear();
    };
    struct Stroke {
        std::vector<Point> path;
        State state;
    };

    void saveState();
    void restoreState();
    void setLineCap(LineCap cap) { state_.lineCap = cap; }
    void setStrokeColor(Color c) { state_.strokeColor = c; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    void setShadow(Size offset, double blur, Color color);
    void moveTo(Point p);
    void lineTo(Point p);
    void strokePath();

    const State& state() const { return state_; }
    const std::vector<Stroke>& strokes() const { return strokes_; }

private:
    State state_;
    std::vector<State> saved_;
    std::vector<Point> path_;
    std::vector<Stroke> strokes_;
};

// A node of the retained interface tree. Every property can be read back;
// nothing is drawn. Views are held by shared_ptr; the link to the parent is
// weak, so a view lives as long as its superview (or its owner) keeps it.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The class of view, for tree dumps and the text renderer.
    virtual std::string kind() const { return "View"; }

    // Geometry. The frame is in the superview's coordinates; the bounds'
    // origin is where the view's own content starts (a scroll view's offset).
    Rect frame() const { return frame_; }
    // A subclass that overrides it calls this one.
    virtual void setFrame(Rect frame);
    Rect bounds() const { return {boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height}; }
    Point boundsOrigin() const { return boundsOrigin_; }
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point c);

    // Tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    virtual void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* child);
    void sendSubviewToBack(const View* child);
    bool isDescendantOf(const View* ancestor) const;  // true for itself
    // The view itself or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    // The nearest window above (or this view when it is one).
    Window* window() const;
    std::shared_ptr<View> sharedSelf() { return weak_from_this().lock(); }

    // Look and state.
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { update(hidden_, h); }
    double alpha() const { return alpha_; }
    void setAlpha(double a) { update(alpha_, a); }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) { update(backgroundColor_, c); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { update(borderWidth_, w); }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { update(borderColor_, c); }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { update(cornerRadius_, r); }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { update(clipsToBounds_, c); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { update(contentMode_, m); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // A name for tests and the terminal front end (never shown).
    const std::string& testId() const { return testId_; }
    void setTestId(std::string id) { testId_ = std::move(id); }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    // A container that is never the target of a touch itself: touches that
    // miss its subviews go to whatever lies beneath it.
    bool passesTouchesThrough() const { return passThrough_; }
    void setPassesTouchesThrough(bool p) { passThrough_ = p; }

    // A tap gesture on the view. It fires only when the view takes touches.
    void setTapHandler(std::function<void()> fn) { tapHandler_ = std::move(fn); }
    bool hasTapHandler() const { return static_cast<bool>(tapHandler_); }

    // Touches. hitTest takes a point in this view's own coordinates and gives
    // the deepest view that takes the touch there, or null.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;
    // Whether the view itself takes touches (it may still pass them to
    // subviews when it does not): visible, enabled for interaction.
    virtual bool takesTouches() const;
    // A tap delivered by the driver at a point in the view's coordinates.
    // Returns whether the view handled it; unhandled taps go to the superview.
    virtual bool handleTap(Point p);
    // A swipe by the user over the view; unhandled swipes go to the
    // superview. dx, dy: -1, 0 or 1, the direction the finger moves.
    virtual bool handleSwipe(int /*dx*/, int /*dy*/) { return false; }

    Point convertToWindow(Point p) const;
    Rect frameInWindow() const;
    // The part of the view that shows on the window, after the clipping of
    // the scroll views and clipping views above it.
    Rect visibleRectInWindow() const;
    // Hidden or transparent itself or through an ancestor.
    bool isEffectivelyHidden() const;

    // Layout: layoutSubviews runs (from layoutIfNeeded) once the view was
    // marked, by a change of size or by setNeedsLayout.
    virtual void layoutSubviews() {}
    void setNeedsLayout() {
        needsLayout_ = true;
        DisplayChanges::noteChange();
    }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size) const { return frame_.size(); }
    void sizeToFit();

    // What the view itself shows as text (not its subviews). What it
    // depends on changes through setters that note the change
    // (DisplayChanges).
    virtual std::string visibleText() const { return ""; }

    // Custom drawing into a recording context; draw() returns the record.
    virtual void drawRect(GraphicsContext&, Rect) {}
    GraphicsContext draw();

    // First responder (text input).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Makes the first responder among this view and its descendants resign.
    bool endEditing(bool force = true);

protected:
    virtual void didMoveToSuperview() {}
    // Subviews added while this view was being constructed (before a shared
    // pointer held it) get their link back here.
    void repairLinks();
    void setBoundsOrigin(Point p) { update(boundsOrigin_, p); }
    // Marks the view for layout without noting a change: for a layout that
    // follows what changes elsewhere, where each change is noted.
    void setNeedsLayoutAgain() { needsLayout_ = true; }
    // Sets a field that what the view shows depends on, and notes the
    // change when it is one.
    template <class T, class V>
    void update(T& field, V&& value) {
        if (field == value) return;
        field = std::forward<V>(value);
        DisplayChanges::noteChange();
    }

private:
    friend class Window;
    Rect frame_;
    Point boundsOrigin_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    Color backgroundColor_ = Color::clear();
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    double cornerRadius_ = 0;
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int tag_ = 0;
    std::string testId_;
    bool userInteraction_ = true;
    bool passThrough_ = false;
    bool needsLayout_ = true;
    bool linksPending_ = false;
    std::function<void()> tapHandler_;
};

using ViewPtr = std::shared_ptr<View>;

// Creates a view of type T held by a shared pointer.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace platform::ui
