/*
 * Lays out a message row from the screen width and switches it between three states: collapsed,
 * expanded with a spinner, and expanded with text. The constructor creates the views, and the
 * first drawContent attaches them. Each later drawContent resets the visibility before choosing a
 * state, since a reused cell still carries the previous row's. The static height functions must be
 * asked separately, as drawing does not resize the row.
 */
#include "screens/QNMsgTableCell.h"

#include <chrono>

#include "core/QNCommon.h"
#include "core/ReplyFields.h"
#include "platform/text/Regex.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

double screenWidth() { return Screen::main().applicationFrame().width; }

// The height the text needs at the width in the font, wrapped.
double textHeight(const std::string& text, double width, const Font& font, LineBreakMode mode) {
    // The label is never shown: it only measures. Zero lines means no line limit, and the height
    // of 100000 leaves the width as the only real constraint.
    Label measure(Rect{0, 0, width, 0}, text);
    measure.setFont(font);
    measure.setNumberOfLines(0);
    measure.setLineBreakMode(mode);
    return measure.sizeThatFits({width, 100000}).height;
}

}  // namespace

QNMsgTableCell::QNMsgTableCell(CellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    const double W = screenWidth();
    titleLabel_ = std::make_shared<Label>(Rect{15, 10, W - 55, 25});
    titleLabel_->setFont(Font::system(16));
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setBackgroundColor(Color::clear());
    timeLabel_ = std::make_shared<Label>(Rect{W - 35, 10, 30, 25});
    timeLabel_->setFont(Font::system(10));
    timeLabel_->setBackgroundColor(Color::clear());
    contentLabel_ = std::make_shared<Label>(Rect{15, 60, W - 30, 50});
    contentLabel_->setFont(Font::system(14));
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setHidden(true);
    indicator_ = std::make_shared<Spinner>(Rect{60, 20, 50, 50}, SpinnerStyle::Gray);
    indicator_->setHidden(true);
}

std::string QNMsgTableCell::withoutTags(const std::string& text) {
    // Compiled once, on the first call. If compiling fails, the text is returned with its tags.
    static const std::optional<platform::Regex> tag = platform::Regex::compile("<[^>]+>");
    return tag ? tag->replaceAll(text, "") : text;
}

double QNMsgTableCell::getExpandHeight(const std::string& text) {
    // The 60 is the top of the content label, and the width is that label's W - 30: text measuring
    // 40 high gives a row of 100.
    return textHeight(text, screenWidth() - 30, Font::system(16), LineBreakMode::CharWrap) + 60;
}

void QNMsgTableCell::drawContent(const platform::Json& message, bool selected) {
    // Attaches the views only once, however often the cell is reused.
    if (!titleLabel_->superview()) {
        for (ViewPtr v : {ViewPtr(titleLabel_), ViewPtr(timeLabel_), ViewPtr(contentLabel_), ViewPtr(indicator_)})
            contentView()->addSubview(v);
    }
    titleLabel_->setText(core::reply::textOrEmpty(message, "title"));
    const int64_t start = core::reply::integerOf(message, "start").value_or(0);
    // "start" is divided from milliseconds to seconds, dropping the fraction: 1999 becomes 1. A
    // missing value counts as 0.
    timeLabel_->setText(QNCommon::getStringWithSimpleDate(QNCommon::Date(std::chrono::seconds(start / 1000))));
    contentLabel_->setHidden(true);
    indicator_->setHidden(true);
    if (!selected) {
        indicator_->stopAnimating();
        return;
    }
    contentLabel_->setHidden(false);
    const std::string content = core::reply::textOrEmpty(message, "content");
    if (content.empty()) {
        indicator_->setHidden(false);
        indicator_->startAnimating();
        return;
    }
    indicator_->stopAnimating();
    const std::string shown = withoutTags(content);
    contentLabel_->setText(shown);
    Rect frame = contentLabel_->frame();
    // Only the height changes. It is measured on the tagless text in the label's own font, so it
    // fits what is displayed.
    frame.height = textHeight(shown, screenWidth() - 30, contentLabel_->font(), LineBreakMode::WordWrap);
    contentLabel_->setFrame(frame);
}
