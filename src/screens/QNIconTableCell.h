#pragma once

#include <memory>
#include <string>

#include "platform/text/Json.h"
#include "platform/ui/TableView.h"
#include "shell/QNNetImageView.h"

// A list row with a 50-point icon, a title, a line of text and a reward
// label ("+20Quorel豆") on the right until it is hidden: the game rows of
// the game centre.
class QNIconTableCell : public platform::ui::TableViewCell {
public:
    QNIconTableCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
    std::string kind() const override { return "QNIconTableCell"; }

    // "gameName", "slogan" and the icon at "smallIconUrl" (no default picture).
    void drawContent(const platform::Json& entry);
    void hiddenRightText();
    static double getHeight() { return 70.0; }

    std::shared_ptr<QNNetImageView> iconView() const { return icon_; }
    std::shared_ptr<platform::ui::Label> titleLabel() const { return title_; }
    std::shared_ptr<platform::ui::Label> contentLabel() const { return content_; }
    std::shared_ptr<platform::ui::Label> awardLabel() const { return award_; }

private:
    std::shared_ptr<QNNetImageView> icon_;
    std::shared_ptr<platform::ui::Label> title_, content_, award_;
};
