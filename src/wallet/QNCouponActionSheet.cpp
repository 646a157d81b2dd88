/*
 * Collects coupon rows and looks, and builds a platform action sheet from them when shown. The
 * rows, title, header and cancel handler stay here after the sheet closes, so a further show()
 * makes a fresh sheet from the same state. A row added while a sheet is up appears only in the
 * next one.
 */
#include "wallet/QNCouponActionSheet.h"

#include "wallet/QNCouponTableViewCell.h"

using namespace platform::ui;

namespace {

// Any type not named here gets the default style, so a row of type 7 looks like a Normal one.
SheetButtonStyle styleOf(int type) {
    switch (type) {
    case QNCouponActionSheet::Disabled:
        return SheetButtonStyle::Disabled;
    case QNCouponActionSheet::Destructive:
        return SheetButtonStyle::Destructive;
    default:
        return SheetButtonStyle::Default;
    }
}

}  // namespace

QNCouponActionSheet::QNCouponActionSheet(std::optional<std::string> title) : title_(std::move(title)) {}

// Has to run before show(), which hands appearance_ to the new sheet and reads the highlight
// colour from it.
void QNCouponActionSheet::applyCouponConfiguration() {
    appearance_.blurTintColor = Color::black().withAlpha(0.75);
    appearance_.blurRadius = 8;
    appearance_.buttonHeight = 50;
    appearance_.cancelButtonHeight = 50;
    appearance_.animationDuration = 0.5;
    appearance_.cancelShadowColor = Color::black().withAlpha(0.1);
    appearance_.separatorColor = Color::white().withAlpha(0.3);
    appearance_.selectedBackgroundColor = Color::black().withAlpha(0.5);
    appearance_.buttonFont = Font::named("Avenir", 17);
    appearance_.normalTextColor = Color::white();
    appearance_.disabledTextColor = Color::gray();
    appearance_.destructiveTextColor = Color::rgb(255, 0, 0);
    appearance_.cancelTextColor = Color::white();
}

void QNCouponActionSheet::addButtonWithTitleImageUrlCouponDescExpireDateConsumeBeansTypeHandler(
    const std::string& title, const std::string& imageUrl, const std::string& couponDesc,
    const std::string& expireDate, int64_t consumeBeans, int type, std::function<void()> handler) {
    items_.push_back({title, couponDesc, expireDate, imageUrl, consumeBeans, type, std::move(handler)});
}

void QNCouponActionSheet::show() {
    if (isVisible()) return;
    sheet_ = ActionSheet::create(title_, {});
    sheet_->appearance() = appearance_;
    if (headerView_) sheet_->setHeaderView(headerView_);
    for (const Item& item : items_) {
        // Every row draws a cell of its own.
        auto cell = std::make_shared<QNCouponTableViewCell>("Cell");
        // The last argument is 0 for each row, whatever its type; the type shows only in the
        // selection style and the button style below.
        cell->drawSubContentWithTitleContentTaskBriefIconPointCouponStatus(item.title, item.couponDesc, item.expireDate,
                                                                           item.imageUrl, item.consumeBeans, 0);
        cell->setBackgroundColor(Color::rgb(238, 238, 238));
        if (item.type == Disabled) cell->setSelectionStyle(SelectionStyle::None);
        auto selected = std::make_shared<View>();
        selected->setBackgroundColor(appearance_.selectedBackgroundColor);
        cell->setSelectedBackgroundView(selected);
        sheet_->addButtonWithTitle(item.title, styleOf(item.type), item.handler, cell, kRowHeight);
    }
    sheet_->setCancelButton("取消", cancelHandler_);
    sheet_->show();
}
