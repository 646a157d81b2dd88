/*
 * Declares a table row whose image and labels are held by shared pointers and handed out through
 * read accessors. Callers fill it through one of three draw calls, which take the same offer as a
 * JSON object, as separate texts with an icon string, or as texts with a ready image.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/text/Json.h"
#include "platform/ui/TableView.h"
#include "shell/QNNetImageView.h"

// A list row for an offer that rewards beans: icon, title, text, a brief
// of the task and the reward "+<n>Quorel豆". No list shows it yet.
class QNAdIconTableCell : public platform::ui::TableViewCell {
public:
    QNAdIconTableCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
    std::string kind() const override { return "QNAdIconTableCell"; }

    void initView();
    void showLine(bool show);
    void setContentTextColor(platform::ui::Color colour);
    void hiddenRightText();
    // "gameName", "slogan", "task_brief", "smallIconUrl" and "point" (0 when absent).
    void drawContent(const platform::Json& offer);
    // An absent brief is passed as nullopt, which stays distinct from a brief that is present but
    // empty.
    void drawContentWithTitleContentTaskBriefIconPoint(const std::string& title, const std::string& content,
                                                       const std::optional<std::string>& taskBrief, const std::string& icon,
                                                       int point);
    void drawContentWithTitleContentTaskBriefIconImagePoint(const std::string& title, const std::string& content,
                                                            const std::optional<std::string>& taskBrief,
                                                            const std::optional<platform::ui::Image>& iconImage, int point);
    // Being static, the height can be asked for before any cell exists, as a table does when it
    // lays out its rows.
    static double getHeight() { return 100.0; }

    std::shared_ptr<QNNetImageView> imageIcon() const { return imageIcon_; }
    std::shared_ptr<platform::ui::Label> title() const { return title_; }
    std::shared_ptr<platform::ui::Label> content() const { return content_; }
    std::shared_ptr<platform::ui::Label> award() const { return award_; }
    std::shared_ptr<platform::ui::Label> taskBrief() const { return taskBrief_; }
    std::shared_ptr<platform::ui::View> endline() const { return endline_; }

private:
    // Takes the four text values and no icon, so it does not depend on which form the picture
    // comes in.
    void drawTexts(const std::string& title, const std::string& content, const std::optional<std::string>& taskBrief, int point);

    std::shared_ptr<QNNetImageView> imageIcon_;
    std::shared_ptr<platform::ui::Label> title_, content_, award_, taskBrief_;
    std::shared_ptr<platform::ui::View> endline_;
};
