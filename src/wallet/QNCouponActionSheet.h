#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Alerts.h"
#include "platform/ui/View.h"

// The bottom action sheet as the wallet lets the user pick one coupon: a
// list of coupon rows over the dimmed screen, a cancel button "取消" under
// them, and an optional header view above. Choosing a row closes the sheet
// and then runs that row's handler; cancelling runs the cancel handler, if
// one was given.
class QNCouponActionSheet {
public:
    enum ItemType { Normal = 0, Disabled = 1, Destructive = 2 };

    struct Item {
        std::string title;
        std::string couponDesc;
        std::string expireDate;
        std::string imageUrl;
        int64_t consumeBeans = 0;
        int type = Normal;
        std::function<void()> handler;
    };

    static constexpr double kRowHeight = 88;

    explicit QNCouponActionSheet(std::optional<std::string> title = std::nullopt);

    // The looks both coupon pickers use: black blur at 0.75, radius 8, rows
    // and cancel 50 high, 0.5 s slides, "Avenir" 17 texts.
    void applyCouponConfiguration();

    void addButtonWithTitleImageUrlCouponDescExpireDateConsumeBeansTypeHandler(
        const std::string& title, const std::string& imageUrl, const std::string& couponDesc,
        const std::string& expireDate, int64_t consumeBeans, int type, std::function<void()> handler);
    // What cancelling runs (nothing unless set).
    void setCancelHandler(std::function<void()> handler) { cancelHandler_ = std::move(handler); }
    void setHeaderView(platform::ui::ViewPtr header) { headerView_ = std::move(header); }

    platform::ui::ActionSheet::Appearance& appearance() { return appearance_; }
    const std::vector<Item>& items() const { return items_; }

    // Shows the sheet; nothing when it is up already.
    void show();
    bool isVisible() const { return sheet_ && sheet_->isVisible(); }
    const std::shared_ptr<platform::ui::ActionSheet>& sheet() const { return sheet_; }

private:
    std::optional<std::string> title_;
    std::vector<Item> items_;
    std::function<void()> cancelHandler_;
    platform::ui::ViewPtr headerView_;
    platform::ui::ActionSheet::Appearance appearance_;
    std::shared_ptr<platform::ui::ActionSheet> sheet_;
};
