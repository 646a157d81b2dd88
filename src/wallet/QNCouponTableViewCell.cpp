/*
 * Lays out one coupon row in the constructor and refills the same views on each draw. Both public
 * draw methods settle the activation hint themselves and leave the shared fields to drawCommon.
 * The coupon screen's version shows or hides the hint each time and also moves the bean value,
 * while the sheet's version can only hide the hint. Cells are reused, so a draw has to overwrite
 * whatever the previous coupon left behind.
 */
#include "wallet/QNCouponTableViewCell.h"

#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

// Passed again with each picture reload, so the view and the loaded image work from the same
// frame.
const Rect kIconFrame{15, 24, 40, 40};

std::shared_ptr<Label> label(Rect frame, double fontSize, Color color) {
    auto l = std::make_shared<Label>(frame);
    l->setFont(Font::system(fontSize));
    l->setTextColor(color);
    return l;
}

// Both lines start hidden at the same place, and nothing in this class shows them; the fields are
// public for an owner that wants one.
std::shared_ptr<View> hiddenLine() {
    auto line = std::make_shared<View>(Rect{0, 78, 310, 1});
    line->setHidden(true);
    return line;
}

}  // namespace

QNCouponTableViewCell::QNCouponTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Default, reuseIdentifier) {
    const double width = Screen::main().applicationFrame().width;
    const Color grey = Color::rgb(51, 51, 51);

    imageIcon = std::make_shared<QNNetImageView>(kIconFrame);
    imageIcon->setClipsToBounds(true);
    imageIcon->setContentMode(ContentMode::ScaleAspectFill);
    imageIcon->setBackgroundColor(Color::clear());
    title = label({65, 16, 200, 18}, 16, grey);
    // Each text line starts 1 point below the one above: title 16 to 34, this one 35 to 53, expiry
    // 54 to 72.
    content = label({65, title->frame().maxY() + 1, 200, 18}, 12, grey);
    expire_date = label({65, content->frame().maxY() + 1, 200, 18}, 12, Color::rgb(71, 149, 255));
    // Keeps 14 points from the right edge: on a width of 320 the label spans 250 to 306.
    award = label({width - 70, 29, 56, 20}, 16, grey);
    award->setTextAlignment(TextAlignment::Right);
    award->setNumberOfLines(0);
    // Placed from the bean value's first frame, so it starts at y 49 and stays there when a draw
    // moves that label.
    couponStatus = label({award->frame().x, award->frame().maxY(), 56, 20}, 12, Color::rgb(128, 127, 131));
    couponStatus->setTextAlignment(TextAlignment::Center);
    endline = hiddenLine();
    seperateLine = hiddenLine();
    for (const ViewPtr& v : std::initializer_list<ViewPtr>{imageIcon, title, content, expire_date, award, couponStatus,
                                                           endline, seperateLine}) {
        contentView()->addSubview(v);
    }
}

void QNCouponTableViewCell::drawCommon(const std::optional<std::string>& titleText,
                                       const std::optional<std::string>& contentText, const std::string& days,
                                       const std::optional<std::string>& icon, int64_t point) {
    title->setText(titleText.value_or(""));
    content->setText(contentText.value_or(""));
    // The server may send the days inside a template: "{0}5".
    std::string shownDays = days;
    // Three characters are cut at the first match, so "{0}5" shows as "5"; text without a match
    // stays whole.
    if (auto at = shownDays.find("{0}"); at != std::string::npos) shownDays.erase(at, 3);
    award->setText(std::to_string(point) + "Quorel豆");
    expire_date->setText("离到期还有:" + shownDays + "天");
    imageIcon->reloadWithURL(icon, "coupon_quorel_icon", kIconFrame);
}

void QNCouponTableViewCell::drawContentWithTitleContentTaskBriefIconPointCouponStatus(
    const std::optional<std::string>& titleText, const std::optional<std::string>& contentText,
    const std::string& days, const std::optional<std::string>& icon, int64_t point, int32_t status) {
    // Every status but 1 hides the hint, so a cell reused from a bound coupon does not keep it.
    const bool bound = status == 1;
    couponStatus->setHidden(!bound);
    if (bound) couponStatus->setText("请激活");
    drawCommon(titleText, contentText, days, icon, point);
    award->setFrame({Screen::main().applicationFrame().width - 70, 33, 56, 20});
}

void QNCouponTableViewCell::drawSubContentWithTitleContentTaskBriefIconPointCouponStatus(
    const std::optional<std::string>& titleText, const std::optional<std::string>& contentText,
    const std::string& days, const std::optional<std::string>& icon, int64_t point, int32_t status) {
    if (status != 1) couponStatus->setHidden(true);
    drawCommon(titleText, contentText, days, icon, point);
}
