#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace platform::ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int) {}
};

// A modal alert: a title, a message and buttons. With a cancel button it is
// index 0 and the other buttons follow from 1; without one the others
// start at 0. A pressed button tells the delegate (clicked, will dismiss,
// did dismiss) and then the handler, with the button's index.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static std::shared_ptr<AlertView> create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    std::weak_ptr<AlertViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    void setHandler(std::function<void(int)> h) { handler_ = std::move(h); }

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    int cancelButtonIndex() const { return cancelIndex_; }

    // Shows it on the key window, over whatever alert is up already.
    void show();
    bool isVisible() const { return visible_; }
    // The user presses button i.
    void press(int index);
    // Dismissal in code: will and did dismiss, no click.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The box on the window (null while not shown).
    ViewPtr view() const { return view_; }
    std::shared_ptr<Button> buttonView(int i) const;

private:
    AlertView() = default;
    void build();
    void close();
    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::function<void(int)> handler_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    int tag_ = 0;
    bool visible_ = false;
    size_t historyIndex_ = 0;
    ViewPtr view_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

// The alerts on screen, bottom first, and what was shown.
class AlertStack {
public:
    struct Record {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        int pressed = -1;  // the button that closed it, -1 while open or closed in code
    };
    const std::vector<std::shared_ptr<AlertView>>& visible() const { return shown_; }
    std::shared_ptr<AlertView> top() const { return shown_.empty() ? nullptr : shown_.back(); }
    const std::vector<Record>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

private:
    friend class AlertView;
    std::vector<std::shared_ptr<AlertView>> shown_;
    std::vector<Record> history_;
};

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int) {}
};

enum class SheetButtonStyle { Default, Disabled, Destructive, Cancel };

// The bottom action sheet: an optional title or header view, buttons (plain
// titles, or rows drawn by a view of the caller's) and a cancel button,
// sliding up from the bottom over a dimmed screen. A touched button tells
// the delegate at once; the sheet then closes over its animation time, and
// the button's handler runs once it has gone. Disabled buttons do nothing.
class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
public:
    // Buttons in order: the destructive one, the others, then cancel.
    static std::shared_ptr<ActionSheet> create(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                                               std::optional<std::string> cancelButtonTitle = std::nullopt,
                                               std::optional<std::string> destructiveButtonTitle = std::nullopt,
                                               std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    std::weak_ptr<ActionSheetDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // rowView (optional) draws the row instead of the title, rowHeight tall.
    int addButtonWithTitle(std::string title, SheetButtonStyle style = SheetButtonStyle::Default,
                           std::function<void()> handler = {}, ViewPtr rowView = nullptr, double rowHeight = 0);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    SheetButtonStyle buttonStyleAtIndex(int i) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int i);
    // A cancel button at the bottom, kept apart from the rows (as the sheets
    // built on rows have it); returns its index.
    int setCancelButton(std::string title, std::function<void()> handler = {});

    ViewPtr headerView() const { return header_; }
    void setHeaderView(ViewPtr v) { header_ = std::move(v); }

    // Looks, readable by tests; only the heights and time change behaviour.
    struct Appearance {
        double buttonHeight = 44;
        double cancelButtonHeight = 44;
        double animationDuration = 0.3;
        Color blurTintColor = Color::clear();
        double blurRadius = 0;
        Color separatorColor = Color::lightGray();
        Color selectedBackgroundColor = Color::lightGray();
        Color cancelShadowColor = Color::clear();
        Font buttonFont = Font::system(17);
        Color normalTextColor = Color::rgb(0, 122, 255);
        Color disabledTextColor = Color::gray();
        Color destructiveTextColor = Color::rgb(255, 0, 0);
        Color cancelTextColor = Color::rgb(0, 122, 255);
    };
    Appearance& appearance() { return appearance_; }

    // Shows it over the key window; nothing when it is up already.
    void show();
    void showInView(const ViewPtr&) { show(); }
    bool isVisible() const { return visible_; }
    // The user touches button i.
    void press(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    ViewPtr view() const { return view_; }
    std::shared_ptr<Button> buttonView(int i) const;

private:
    ActionSheet() = default;
    struct Entry {
        std::string title;
        SheetButtonStyle style = SheetButtonStyle::Default;
        std::function<void()> handler;
        ViewPtr rowView;
        double rowHeight = 0;
    };
    void build();
    void close(int index, bool animated, bool runHandler);
    std::optional<std::string> title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<Entry> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool separateCancel_ = false;
    int tag_ = 0;
    ViewPtr header_;
    Appearance appearance_;
    bool visible_ = false;
    ViewPtr view_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

class SheetStack {
public:
    const std::vector<std::shared_ptr<ActionSheet>>& visible() const { return shown_; }
    std::shared_ptr<ActionSheet> top() const { return shown_.empty() ? nullptr : shown_.back(); }

private:
    friend class ActionSheet;
    std::vector<std::shared_ptr<ActionSheet>> shown_;
};

// The alert banner: a strip at the top of the screen with a title and a
// text that goes away by itself after its duration, or when tapped (which
// runs its tap action).
class Banner {
public:
    static void show(const std::string& title, const std::string& subtitle, double duration = 3.0,
                     std::function<void()> onTap = {});
    static void hide();
    static bool isVisible();
    static std::string title();
    static std::string subtitle();
};

}  // namespace platform::ui
