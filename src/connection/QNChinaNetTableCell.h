#pragma once

#include "connection/QNCarrierTableCell.h"

// The China Telecom card, row 1 of the off-hotspot table.
class QNChinaNetTableCell : public QNCarrierTableCell {
public:
    static const QNCarrierCardKind kKind;

    explicit QNChinaNetTableCell(const std::string& reuseIdentifier = "ChinaNetCell");
    std::string kind() const override { return "QNChinaNetTableCell"; }

    // 116 with a usable China Telecom package, else 66.
    static double getExpandHeight();
};
