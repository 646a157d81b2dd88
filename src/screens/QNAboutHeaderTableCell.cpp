/*
 * Lays out the header cell with fixed vertical positions, centring an icon above two labels that
 * span the screen's width.
 */
#include "screens/QNAboutHeaderTableCell.h"

#include "core/QNSettingData.h"
#include "platform/ui/Screen.h"
#include "shell/QNRGBColorUtil.h"

using namespace platform::ui;

QNAboutHeaderTableCell::QNAboutHeaderTableCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Value1, reuseIdentifier) {
    const double width = Screen::main().size.width;
    setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("ededf3", 1.0));

    // Half of the remaining width goes on each side: a 320 wide screen puts the icon at x 125. It
    // ends at y 80, 4 above the id label.
    auto icon = std::make_shared<ImageView>(Rect{(width - 70) / 2, 10, 70, 70});
    icon->setImageNamed("icon_About_Img");
    contentView()->addSubview(icon);

    const std::string cid = QNSettingData::getCID();
    // Without a client id the label is blank, with no bare prefix, and still takes up its row.
    idLabel_ = std::make_shared<Label>(Rect{0, 84, width, 20}, cid.empty() ? "" : "QuorelID:" + cid);
    idLabel_->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha("7c7c7d", 1.0));
    idLabel_->setFont(Font::system(10));
    idLabel_->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(idLabel_);

    // Starts at 104, exactly where the id label ends (84 + 20).
    sloganLabel_ = std::make_shared<Label>(Rect{0, 104, width, 20}, "QuorelWiFi 让WiFi更简单");
    sloganLabel_->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha("6e6e70", 1.0));
    sloganLabel_->setFont(Font::system(16));
    sloganLabel_->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(sloganLabel_);
}
