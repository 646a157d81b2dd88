#pragma once

#include "connection/QNCarrierTableCell.h"

// The China Mobile card, row 0 of the off-hotspot table.
class QNCMCCTableCell : public QNCarrierTableCell {
public:
    static const QNCarrierCardKind kKind;

    explicit QNCMCCTableCell(const std::string& reuseIdentifier = "CMCCCell");
    std::string kind() const override { return "QNCMCCTableCell"; }

    // 116 with a usable China Mobile package, else 66.
    static double getExpandHeight();
};
