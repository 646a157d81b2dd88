/*
 * Sets the shared carrier card up for China Mobile and works out its expanded height from the
 * wallet.
 */
#include "connection/QNCMCCTableCell.h"

#include "core/Carrier.h"
#include "platform/text/Strings.h"
#include "wallet/QNPfsyncList.h"

const QNCarrierCardKind QNCMCCTableCell::kKind{QN_NET_KIND_CMCC, false};

QNCMCCTableCell::QNCMCCTableCell(const std::string& reuseIdentifier) : QNCarrierTableCell(kKind, reuseIdentifier) {}

double QNCMCCTableCell::getExpandHeight() {
    // Keep in step with hasValidPackage, which a static method cannot call.
    const bool package = QNPfsyncList::getValidBeanCount() >= 1 &&
                         platform::containsIgnoringCase(QNPfsyncList::validSSID(), core::carrierFor(kKind.carrierKind)->word);
    return package ? 116 : getNormalHeight();
}
