/*
 * Builds a row's four subviews once, in the constructor, at fixed positions, and refills three of
 * them from a JSON entry each time drawContent runs. The reward label keeps its constructor text;
 * hiddenRightText only hides it.
 */
#include "screens/QNIconTableCell.h"

#include "core/ReplyFields.h"

using namespace platform::ui;

QNIconTableCell::QNIconTableCell(CellStyle style, const std::string& reuseIdentifier) : TableViewCell(style, reuseIdentifier) {
    icon_ = std::make_shared<QNNetImageView>(Rect{5, 5, 50, 50});
    icon_->setClipsToBounds(true);
    icon_->setContentMode(ContentMode::ScaleAspectFill);
    title_ = std::make_shared<Label>(Rect{60, 5, 200, 25});
    title_->setFont(Font::system(18));
    content_ = std::make_shared<Label>(Rect{60, 32, 200, 20});
    content_->setFont(Font::system(14));
    award_ = std::make_shared<Label>(Rect{230, 20, 80, 30}, "+20Quorel豆");
    award_->setFont(Font::system(14));
    award_->setTextColor(Color::rgb(0, 0, 255));
    for (const auto& v : std::initializer_list<ViewPtr>{icon_, title_, content_, award_}) contentView()->addSubview(v);
}

void QNIconTableCell::drawContent(const platform::Json& entry) {
    // A missing key sets an empty text, so a reused row does not keep the words of its previous
    // entry.
    title_->setText(core::reply::textOf(entry, "gameName").value_or(""));
    content_->setText(core::reply::textOf(entry, "slogan").value_or(""));
    // No default picture: the view stays empty until the icon arrives.
    auto icon = core::reply::textOf(entry, "smallIconUrl");
    // An empty address becomes no address, so reloadWithURL is called the same way for a missing
    // and an empty "smallIconUrl".
    if (icon && icon->empty()) icon.reset();
    icon_->reloadWithURL(icon, std::nullopt, {5, 5, 50, 50});
}

void QNIconTableCell::hiddenRightText() { award_->setHidden(true); }
