#pragma once

#include <memory>
#include <string>

#include "platform/text/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Views.h"

// One row of the message list: title and date, and when expanded the
// message text without its tags, or a spinner while the text is fetched.
class QNMsgTableCell : public platform::ui::TableViewCell {
public:
    QNMsgTableCell(platform::ui::CellStyle style, std::string reuseIdentifier);

    // message: the message dictionary; selected: the row is expanded.
    void drawContent(const platform::Json& message, bool selected);

    // A collapsed row.
    static double getHeight() { return 46; }
    // An expanded row whose text is still being fetched.
    static double getIndicatorActivityHeight() { return 66; }
    // An expanded row showing text (measured with its tags).
    static double getExpandHeight(const std::string& text);

    // The message text with every tag ("<...>") removed.
    static std::string withoutTags(const std::string& text);

    std::shared_ptr<platform::ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<platform::ui::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<platform::ui::Label> contentLabel() const { return contentLabel_; }
    std::shared_ptr<platform::ui::Spinner> indicator() const { return indicator_; }

private:
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::Label> timeLabel_;
    std::shared_ptr<platform::ui::Label> contentLabel_;
    std::shared_ptr<platform::ui::Spinner> indicator_;
};
