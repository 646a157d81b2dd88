// Replies of the bean product list and of a receipt upload as their records read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wallet/QNSellProductsBean.h"
#include "wallet/QNStoreManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto products = QNBaseBean::createWithJsonString<QNSellProductsBean>(text);
    if (products->valid() && !products->sellProducts) __builtin_trap();
    QNBaseBean::createWithJsonString<QNPurpaseResultBean>(text);
    return 0;
}
