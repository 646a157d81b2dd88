#include "connection/QNCMCCTableCell.h"

#include "platform/text/Strings.h"
#include "wallet/QNPfsyncList.h"

const QNCarrierCardKind QNCMCCTableCell::kKind{"CMCC", "cmcc", "cmcc", "CMCC或CMCC-WEB", "QNExistCMCCQuorelXiangBao", false};

QNCMCCTableCell::QNCMCCTableCell(const std::string& reuseIdentifier) : QNCarrierTableCell(kKind, reuseIdentifier) {}

double QNCMCCTableCell::getExpandHeight() {
    const bool package = QNPfsyncList::getValidBeanCount() >= 1 &&
                         platform::containsIgnoringCase(QNPfsyncList::validSSID(), kKind.packageWord);
    return package ? 116 : getNormalHeight();
}
