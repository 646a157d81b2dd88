/*
 * Sets up the shared carrier card for China Telecom as a signed-in-only card, logs at construction
 * whether a usable package is held, and works out the row's expanded height.
 */
#include "connection/QNChinaNetTableCell.h"

#include "core/Carrier.h"
#include "core/QNCommon.h"
#include "platform/text/Strings.h"
#include "wallet/QNPfsyncList.h"

const QNCarrierCardKind QNChinaNetTableCell::kKind{QN_NET_KIND_CHINANET, true};

QNChinaNetTableCell::QNChinaNetTableCell(const std::string& reuseIdentifier) : QNCarrierTableCell(kKind, reuseIdentifier) {
    QNCommon::addLog(hasValidPackage() ? "[QNChinaNetTableCell][initWithStyle]本地有可用的ChinaNetQuorel享包"
                                       : "[QNChinaNetTableCell][initWithStyle]本地无可用的ChinaNetQuorel享包");
}

double QNChinaNetTableCell::getExpandHeight() {
    // The name match, which ignores case, keeps another carrier's package from opening this row.
    const bool package = QNPfsyncList::getValidBeanCount() >= 1 &&
                         platform::containsIgnoringCase(QNPfsyncList::validSSID(), core::carrierFor(kKind.carrierKind)->word);
    return package ? 116 : getNormalHeight();
}
