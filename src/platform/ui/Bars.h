#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

enum class SystemItem { None, Done, Cancel, FlexibleSpace, FixedSpace, Edit, Save, Add };
enum class BarStyle { Default, Black, BlackTranslucent };

// An item of a navigation bar or toolbar: a custom view, or a title (or
// system item) that the bar shows as a button.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withCustomView(ViewPtr view);
    static std::shared_ptr<BarButtonItem> system(SystemItem item, std::function<void()> action = {});

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t);
    ViewPtr customView() const { return customView_; }
    SystemItem systemItem() const { return system_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void trigger() const;
    bool isSpace() const { return system_ == SystemItem::FlexibleSpace || system_ == SystemItem::FixedSpace; }

    // What a bar shows for the item: the custom view, or a button made once
    // for the title; nothing for spaces.
    ViewPtr view();

private:
    std::optional<std::string> title_;
    ViewPtr customView_;
    SystemItem system_ = SystemItem::None;
    bool enabled_ = true;
    double width_ = 0;
    std::function<void()> action_;
    std::shared_ptr<Button> button_;
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

// What a screen shows in the navigation bar while it is on top.
struct NavigationItem {
    std::optional<std::string> title;  // the screen's title when unset
    ViewPtr titleView;
    BarButtonItemPtr leftBarButtonItem;
    BarButtonItemPtr rightBarButtonItem;
    bool hidesBackButton = false;
};

struct TabBarItem {
    std::string title;
    std::optional<Image> image;
    std::optional<Image> selectedImage;
    std::optional<std::string> badgeValue;
    int tag = 0;
    bool operator==(const TabBarItem&) const = default;
};

class Toolbar : public View {
public:
    explicit Toolbar(Rect frame = {});
    std::string kind() const override { return "Toolbar"; }
    const std::vector<BarButtonItemPtr>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemPtr> items);
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s) { style_ = s; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t) { translucent_ = t; }
    Size sizeThatFits(Size limit) const override { return {limit.width > 0 ? limit.width : frame().width, kToolbarHeightPt}; }
    void layoutSubviews() override;

    static constexpr double kToolbarHeightPt = 44;

private:
    std::vector<BarButtonItemPtr> items_;
    BarStyle style_ = BarStyle::Default;
    bool translucent_ = false;
};

// The bar at the top of a navigation controller. It shows the top screen's
// navigation item: the title (or title view), the left item or a back
// button, and the right item.
class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {});
    std::string kind() const override { return "NavigationBar"; }

    Color titleColor() const { return titleColor_; }
    Font titleFont() const { return titleFont_; }
    void setTitleTextAttributes(Color color, Font font);
    const std::string& backgroundImageName() const { return backgroundImage_; }
    void setBackgroundImageName(std::string name) { backgroundImage_ = std::move(name); }
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s) { style_ = s; }

    // Shows an item; back (when set) is the action of the back button shown
    // in place of a missing left item.
    void show(const NavigationItem& item, const std::string& fallbackTitle, std::function<void()> back);
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }

private:
    void place(const ViewPtr& v, double x);
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    Color titleColor_ = Color::black();
    Font titleFont_ = Font::boldSystem(17);
    std::string backgroundImage_;
    BarStyle style_ = BarStyle::Default;
};

// The row of tab buttons of a tab bar controller.
class TabBar : public View {
public:
    explicit TabBar(Rect frame = {});
    std::string kind() const override { return "TabBar"; }
    void setItems(const std::vector<TabBarItem>& items, int selected, std::function<void(int)> onTap);
    std::shared_ptr<Button> buttonAt(int i) const;
    int count() const { return static_cast<int>(buttons_.size()); }

private:
    std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace platform::ui
