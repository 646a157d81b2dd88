#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableView.h"

// The header row of the settings list: the application icon, the
// installation's client id and the slogan. Built once, when it is made, so
// the id shown is the one stored at that moment.
class QNAboutHeaderTableCell : public platform::ui::TableViewCell {
public:
    explicit QNAboutHeaderTableCell(const std::string& reuseIdentifier);
    std::string kind() const override { return "QNAboutHeaderTableCell"; }

    std::shared_ptr<platform::ui::Label> idLabel() const { return idLabel_; }
    std::shared_ptr<platform::ui::Label> sloganLabel() const { return sloganLabel_; }

private:
    std::shared_ptr<platform::ui::Label> idLabel_;
    std::shared_ptr<platform::ui::Label> sloganLabel_;
};
