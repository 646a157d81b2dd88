/*
 * Declares the controls a user can tap and the base class they share. The base holds the enabled,
 * selected and highlighted flags and the actions stored by event; each control overrides handleTap
 * to change its value and send the matching events. Setting a value from code sends no action, so
 * callers that need one must send it themselves. visibleText gives each control a text form, by
 * which the driver can find it.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Views.h"

namespace platform::ui {

// The keys under which actions are stored. The taps handled by these controls send TouchUpInside
// and ValueChanged.
enum class ControlEvent {
    TouchDown,
    TouchUpInside,
    ValueChanged,
    EditingDidBegin,
    EditingChanged,
    EditingDidEnd,
    EditingDidEndOnExit,
};

// One state at a time, worked out by Control::state() from the flags. The order of the names here
// is not the order of precedence.
enum class ControlState { Normal, Highlighted, Disabled, Selected };
enum class HorizontalAlignment { Center, Left, Right, Fill };
enum class VerticalAlignment { Center, Top, Bottom, Fill };

// Base of the views that turn touches into actions.
class Control : public View {
public:
    using View::View;
    std::string kind() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    // Virtual, unlike the setters of the other two flags, so a subclass can do more when it is
    // enabled or disabled.
    virtual void setEnabled(bool e) { update(enabled_, e); }
    bool isSelected() const { return selected_; }
    void setSelected(bool s) { update(selected_, s); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { update(highlighted_, h); }
    ControlState state() const;

    HorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(HorizontalAlignment a) { update(hAlign_, a); }
    VerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(VerticalAlignment a) { update(vAlign_, a); }

    // Actions run in the order they were added. An action may remove the
    // control from the tree or release its owner.
    void addAction(ControlEvent event, std::function<void()> action);
    // Drops all actions of the event; a single one cannot be taken out.
    void removeActions(ControlEvent event);
    bool hasActions(ControlEvent event) const;
    void sendActions(ControlEvent event);

    // Needs both the view's own consent and the enabled flag.
    bool takesTouches() const override;

private:
    // The three flags are set independently of each other; state() folds them into one.
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    HorizontalAlignment hAlign_ = HorizontalAlignment::Center;
    VerticalAlignment vAlign_ = VerticalAlignment::Center;
    // A multimap, so that one event can have several actions, kept in the order they were added.
    std::multimap<ControlEvent, std::function<void()>> actions_;
};

// Decides the title color a button starts with: blue for System, white for Custom. It cannot be
// changed after construction.
enum class ButtonType { Custom, System };

// Shows a title, colors and pictures that may differ by state. The current... methods ask state()
// on each call, so a change of a flag changes what is shown without any value being copied.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    std::string kind() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }

    // Per-state values; a state without its own value shows the normal one.
    std::string title(ControlState s = ControlState::Normal) const;
    // Passing nullopt removes the state's own title, so the normal one shows again; setImage and
    // setBackgroundImage work the same way.
    void setTitle(std::optional<std::string> title, ControlState s = ControlState::Normal);
    Color titleColor(ControlState s = ControlState::Normal) const;
    void setTitleColor(Color c, ControlState s = ControlState::Normal);
    std::optional<Image> image(ControlState s = ControlState::Normal) const;
    void setImage(std::optional<Image> image, ControlState s = ControlState::Normal);
    std::optional<Image> backgroundImage(ControlState s = ControlState::Normal) const;
    void setBackgroundImage(std::optional<Image> image, ControlState s = ControlState::Normal);
    std::string currentTitle() const { return title(state()); }
    Color currentTitleColor() const { return titleColor(state()); }
    std::optional<Image> currentImage() const { return image(state()); }

    Font titleFont() const { return titleFont_; }
    void setTitleFont(Font f) { update(titleFont_, std::move(f)); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    // Stored apart from the content insets, which are the only ones sizeThatFits adds.
    void setImageEdgeInsets(EdgeInsets e) { update(imageInsets_, e); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { update(titleInsets_, e); }
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { update(contentInsets_, e); }

    bool handleTap(Point p) override;
    // The title, or the name of the picture of a button without a title.
    std::string visibleText() const override;
    Size sizeThatFits(Size) const override;

private:
    ButtonType type_;
    // Each map holds just the states that were given a value; a missing key is what sends the
    // getters to the normal one.
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    std::map<ControlState, Image> images_;
    std::map<ControlState, Image> backgroundImages_;
    Font titleFont_ = Font::system(15);
    EdgeInsets imageInsets_, titleInsets_, contentInsets_;
};

// The on/off switch. A tap flips it and sends ValueChanged, then
// TouchUpInside.
class Switch : public Control {
public:
    // Uses the origin of the frame and ignores its size.
    explicit Switch(Rect frame = {});
    std::string kind() const override { return "Switch"; }
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c) { update(onTint_, c); }
    bool handleTap(Point p) override;
    std::string visibleText() const override { return on_ ? "ON" : "OFF"; }

private:
    bool on_ = false;
    Color onTint_ = Color::rgb(76, 217, 100);
};

// Segments are buttons laid side by side; tapping a segment that is not the
// selected one selects it and sends ValueChanged.
class SegmentedControl : public Control {
public:
    explicit SegmentedControl(std::vector<std::string> items = {}, Rect frame = {});
    std::string kind() const override { return "SegmentedControl"; }

    // Counts the items, not the buttons; every index check of this class relies on it.
    int numberOfSegments() const { return static_cast<int>(items_.size()); }
    std::string titleForSegment(int i) const;
    void setTitleForSegment(const std::string& title, int i);
    // The place is clamped to the valid range, so a large one appends and a negative one inserts
    // in front. The selection moves along with its segment.
    void insertSegment(const std::string& title, int at);
    void removeAllSegments();
    // -1 when no segment is selected. Setting it sends nothing.
    int selectedSegmentIndex() const { return selected_; }
    // Any index without a segment clears the selection.
    void setSelectedSegmentIndex(int i);
    Color tintColor() const { return tint_; }
    void setTintColor(Color c) { update(tint_, c); }
    // The segment's button (for tests and the driver).
    std::shared_ptr<Button> segmentButton(int i) const;

    // Adds the buttons as subviews on the first pass and gives them equal widths.
    void layoutSubviews() override;

private:
    // Must run after any change to the number of items, to bring the buttons back in step with
    // them.
    void rebuild();
    void tapSegment(int i);
    std::vector<std::string> items_;
    // buttons_[i] shows items_[i]; the two lists have the same length outside rebuild() and the
    // edits that lead to it.
    std::vector<std::shared_ptr<Button>> buttons_;
    int selected_ = -1;
    Color tint_ = Color::rgb(0, 122, 255);
};

// A ticked or cleared box with a text; a tap flips it and sends
// ValueChanged.
class CheckBox : public Control {
public:
    explicit CheckBox(Rect frame = {}, std::string text = "", bool checked = false);
    std::string kind() const override { return "CheckBox"; }
    bool isChecked() const { return checked_; }
    // Sends nothing, unlike a tap.
    void setChecked(bool c) { update(checked_, c); }
    const std::string& text() const { return text_; }
    void setText(std::string t) { update(text_, std::move(t)); }
    Font font() const { return font_; }
    void setFont(Font f) { update(font_, std::move(f)); }
    bool handleTap(Point p) override;
    // The text alone, without the tick, so a search by text finds the box in either state;
    // isChecked() tells which it is.
    std::string visibleText() const override { return text_; }

private:
    // Has no default here; the constructor sets it.
    bool checked_;
    std::string text_;
    Font font_ = Font::system(14);
};

// The row of dots under paged content.
class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {});
    std::string kind() const override { return "PageControl"; }
    int numberOfPages() const { return pages_; }
    // A negative count becomes 0, and the current page is pulled back into the new range.
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    // Clamped to the existing pages, so asking for page 9 of 3 gives page 2, counted from 0.
    void setCurrentPage(int p);
    bool hidesForSinglePage() const { return hidesForSingle_; }
    // Matters to visibleText at exactly one page; with no pages the text is empty in any case.
    void setHidesForSinglePage(bool h) { update(hidesForSingle_, h); }
    Color pageIndicatorTintColor() const { return tint_; }
    void setPageIndicatorTintColor(Color c) { update(tint_, c); }
    Color currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(Color c) { update(currentTint_, c); }
    bool handleTap(Point p) override;  // next page, as a tap on the right half does
    std::string visibleText() const override;

private:
    int pages_ = 0;
    // Counted from 0 and kept between 0 and the last page; it is 0 when there are no pages.
    int current_ = 0;
    bool hidesForSingle_ = false;
    Color tint_ = Color::white(1, 0.2);
    Color currentTint_ = Color::white();
};

}  // namespace platform::ui
