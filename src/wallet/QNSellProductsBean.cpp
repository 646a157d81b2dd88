/*
 * Names the request for the bean products and reads its reply, copying each field as raw JSON so
 * that text and numbers keep their type.
 */
#include "wallet/QNSellProductsBean.h"

QNGetSellProductsProtocol::QNGetSellProductsProtocol() { setBaseUrlWithHostPath(QNHostKind::Api, "ics/beanProductList"); }

QNSellProductBean QNSellProductBean::initWithDictionary(const platform::Json& object) {
    // A key sent as null is still present and yields a JSON null, not nothing.
    auto field = [&object](const char* key) -> std::optional<platform::Json> {
        if (!object.is_object()) return std::nullopt;
        auto it = object.find(key);
        if (it == object.end()) return std::nullopt;
        return *it;
    };
    QNSellProductBean p;
    p.productId = field("id");
    p.title = field("title");
    p.beanNum = field("beanNum");
    p.amount = field("amount");
    p.productAppstoreId = field("iapId");
    return p;
}

void QNSellProductsBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    sellProducts.reset();
    if (!json || !json->is_array()) return;
    std::vector<QNSellProductBean> list;
    for (const platform::Json& element : *json) {
        if (element.is_object()) list.push_back(QNSellProductBean::initWithDictionary(element));
    }
    // An empty array is valid with zero products; a reply of another shape leaves sellProducts
    // unset.
    sellProducts = std::move(list);
    setValid(true);
}
