#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/Views.h"
#include "shell/QNNetImageView.h"

// One coupon: its picture, title, description, days to expiry, bean value
// and, for a coupon not yet activated, the hint "请激活". Draws the rows of
// the coupon screen and of the coupon action sheet.
class QNCouponTableViewCell : public platform::ui::TableViewCell {
public:
    explicit QNCouponTableViewCell(const std::string& reuseIdentifier);
    std::string kind() const override { return "QNCouponTableViewCell"; }

    // A row of the coupon screen; status 1 (a bound coupon) shows "请激活".
    void drawContentWithTitleContentTaskBriefIconPointCouponStatus(const std::optional<std::string>& title,
                                                                   const std::optional<std::string>& content,
                                                                   const std::string& days,
                                                                   const std::optional<std::string>& icon,
                                                                   int64_t point, int32_t couponStatus);
    // A row of the action sheet: the hint is only ever hidden, and the bean
    // value keeps its place.
    void drawSubContentWithTitleContentTaskBriefIconPointCouponStatus(const std::optional<std::string>& title,
                                                                      const std::optional<std::string>& content,
                                                                      const std::string& days,
                                                                      const std::optional<std::string>& icon,
                                                                      int64_t point, int32_t couponStatus);

    std::shared_ptr<QNNetImageView> imageIcon;
    std::shared_ptr<platform::ui::Label> title;
    std::shared_ptr<platform::ui::Label> content;
    std::shared_ptr<platform::ui::Label> expire_date;
    std::shared_ptr<platform::ui::Label> award;
    std::shared_ptr<platform::ui::Label> couponStatus;
    std::shared_ptr<platform::ui::View> endline;
    std::shared_ptr<platform::ui::View> seperateLine;

private:
    void drawCommon(const std::optional<std::string>& title, const std::optional<std::string>& content,
                    const std::string& days, const std::optional<std::string>& icon, int64_t point);
};
