/*
 * Builds a row with an icon, texts and a reward, and fills it from a JSON offer or from separate
 * values. The subviews are made once, at construction; drawing only changes their contents, so a
 * reused row keeps its line, its text colour and a hidden reward from earlier use. Both ways of
 * drawing share the text step and differ in where the icon comes from and in its frame.
 */
#include "screens/QNAdIconTableCell.h"

#include "core/ReplyFields.h"

using namespace platform::ui;

namespace {

std::shared_ptr<Label> cellLabel(Rect frame, double size, bool blue) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::system(size));
    // Zero means no limit on lines, so long text wraps within the frame.
    label->setNumberOfLines(0);
    label->setBackgroundColor(Color::clear());
    if (blue) label->setTextColor(Color::rgb(0, 0, 255));
    return label;
}

}  // namespace

QNAdIconTableCell::QNAdIconTableCell(CellStyle style, const std::string& reuseIdentifier) : TableViewCell(style, reuseIdentifier) {
    initView();
}

void QNAdIconTableCell::initView() {
    imageIcon_ = std::make_shared<QNNetImageView>(Rect{5, 5, 50, 50});
    imageIcon_->setClipsToBounds(true);
    imageIcon_->setBackgroundColor(Color::clear());
    imageIcon_->setContentMode(ContentMode::ScaleAspectFill);
    title_ = cellLabel({60, 5, 200, 25}, 18, false);
    content_ = cellLabel({60, 25, 250, 18}, 12, false);
    award_ = cellLabel({260, 0, 80, 30}, 14, true);
    // Shown only until the first draw, which writes the actual points.
    award_->setText("+20Quorel豆");
    taskBrief_ = cellLabel({60, 40, 250, 30}, 11, true);
    // Sits at 99 with a height of 1, so it forms the bottom edge of a row 100 pt high. It stays
    // hidden until showLine asks for it.
    endline_ = std::make_shared<View>(Rect{0, 99, 310, 1});
    endline_->setBackgroundColor(Color{0.627, 0.627, 0.627, 0.6});
    endline_->setHidden(true);
    for (const auto& v : std::initializer_list<ViewPtr>{imageIcon_, title_, content_, award_, taskBrief_, endline_})
        contentView()->addSubview(v);
}

void QNAdIconTableCell::showLine(bool show) { endline_->setHidden(!show); }

void QNAdIconTableCell::setContentTextColor(Color colour) { content_->setTextColor(colour); }

// Drawing sets the reward's text but not its visibility, so the label stays hidden through later
// draws.
void QNAdIconTableCell::hiddenRightText() { award_->setHidden(true); }

void QNAdIconTableCell::drawTexts(const std::string& title, const std::string& content, const std::optional<std::string>& taskBrief,
                                  int point) {
    title_->setText(title);
    content_->setText(content);
    // An absent brief becomes empty text, which also clears what a reused row showed. "Play {0},
    // then {0}" turns into "Play , then {0}".
    std::string brief = taskBrief.value_or("");
    // Only the first placeholder goes; any later one is part of the text.
    if (auto at = brief.find("{0}"); at != std::string::npos) brief.erase(at, 3);
    taskBrief_->setText(brief);
    // Five points read "+5Quorel豆".
    award_->setText("+" + std::to_string(point) + "Quorel豆");
}

void QNAdIconTableCell::drawContentWithTitleContentTaskBriefIconPoint(const std::string& title, const std::string& content,
                                                                      const std::optional<std::string>& taskBrief, const std::string& icon,
                                                                      int point) {
    drawTexts(title, content, taskBrief, point);
    // An empty address is passed on as no address, and the frame is given again because the other
    // variant uses a smaller one.
    imageIcon_->reloadWithURL(icon.empty() ? std::nullopt : std::optional<std::string>(icon), std::nullopt, {5, 5, 50, 50});
}

void QNAdIconTableCell::drawContentWithTitleContentTaskBriefIconImagePoint(const std::string& title, const std::string& content,
                                                                           const std::optional<std::string>& taskBrief,
                                                                           const std::optional<Image>& iconImage, int point) {
    drawTexts(title, content, taskBrief, point);
    // Whatever the view was still loading gives way to the given picture.
    imageIcon_->reloadWithURL(std::nullopt, std::nullopt, {5, 15, 40, 40});
    // Set after the reload, which would otherwise act on the view last and could replace this
    // picture.
    imageIcon_->setImage(iconImage);
}

void QNAdIconTableCell::drawContent(const platform::Json& offer) {
    using namespace core::reply;
    // Missing texts become empty strings, so an incomplete offer still draws and leaves nothing
    // from the previous one.
    drawContentWithTitleContentTaskBriefIconPoint(textOf(offer, "gameName").value_or(""), textOf(offer, "slogan").value_or(""),
                                                  textOf(offer, "task_brief"), textOf(offer, "smallIconUrl").value_or(""),
                                                  int32Of(offer, "point"));
}
