/*
 * Builds a table row once and refills it for each record it shows. The constructor creates the
 * subviews at fixed places, with the button, the mark and the end line hidden; the draw method
 * then sets the texts and shows or hides the button and the mark. A tap on the button goes to the
 * delegate with the index path last set on the cell.
 */
#include "wallet/QNTimeRecordTableViewCell.h"

#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNTimeRecordTableViewCell::QNTimeRecordTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Default, reuseIdentifier) {
    const double width = Screen::main().applicationFrame().width;
    auto text = [](Rect frame) {
        auto l = std::make_shared<Label>(frame);
        l->setFont(Font::system(14));
        l->setTextColor(Color::rgb(51, 51, 51));
        return l;
    };
    date = text({15, 9, 100, 30});
    // Each label is placed from the right edge of the one before: date ends at 115, ssid runs from
    // 111 to 171 and consumeBeans from 189 to 239.
    ssid = text({date->frame().maxX() - 4, 9, 60, 30});
    consumeBeans = text({ssid->frame().maxX() + 18, 9, 50, 30});

    // The button lives inside this cell, so its action never outlives it.
    deductionBtn = UIButtonCreate::createButtonWithFrameTitleTargetSelector({width - 61, 9, 46, 28}, "抵扣",
                                                                            [this] { touchDeductionBtn(); });
    deductionBtn->setBackgroundColor(Color::rgb(71, 149, 255));
    deductionBtn->setTitleColor(Color::white());
    deductionBtn->setTitleFont(Font::system(14));
    deductionBtn->setHidden(true);

    couponed = std::make_shared<ImageView>(Image::named("coupon_deduction_icon"));
    // The mark lies over the button's area: at width 320 the button spans 259 to 305 and the mark
    // 271 to 291.
    couponed->setFrame({width - 49, 15, 20, 20});
    couponed->setHidden(true);

    endline = std::make_shared<View>(Rect{0, 44, 310, 1});
    endline->setHidden(true);
    for (const ViewPtr& v : std::initializer_list<ViewPtr>{date, ssid, consumeBeans, deductionBtn, couponed, endline}) {
        contentView()->addSubview(v);
    }
}

void QNTimeRecordTableViewCell::drawContentWithDateSsidConsumBeansIsAvaliableCouponed(const std::string& dateText,
                                                                                      const std::string& ssidText,
                                                                                      int64_t beans, bool isAvaliable,
                                                                                      bool isCouponed) {
    date->setText(dateText);
    ssid->setText(ssidText);
    consumeBeans->setText(std::to_string(beans) + "Quorel豆");
    // Both flags are applied on every call, so a reused cell keeps nothing from its previous
    // record. The end line and the index path are not touched here.
    deductionBtn->setHidden(!isAvaliable);
    deductionBtn->setEnabled(isAvaliable);
    couponed->setHidden(!isCouponed);
}

void QNTimeRecordTableViewCell::touchDeductionBtn() {
    // The delegate is held weakly; once it is gone, a tap does nothing.
    if (auto d = delegate_.lock()) d->touchTableCellDeductionBtn(indexPath_);
}
