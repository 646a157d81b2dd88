#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNBaseBean.h"
#include "core/QNBaseProcotol.h"
#include "platform/text/Json.h"

// The bean products on sale ("ics/beanProductList" on the API host over
// plain HTTP): the common parameters and nothing more. The reply is a bare
// JSON array of products.
class QNGetSellProductsProtocol : public QNBaseProcotol {
public:
    QNGetSellProductsProtocol();
};

// One bean product. Each field holds the JSON value as it came (text or
// number); nothing when the key is absent.
struct QNSellProductBean {
    std::optional<platform::Json> productId;          // "id"
    std::optional<platform::Json> title;              // "title"
    std::optional<platform::Json> beanNum;            // "beanNum"
    std::optional<platform::Json> amount;             // "amount", the price
    std::optional<platform::Json> productAppstoreId;  // "iapId", the id in the platform's store

    static QNSellProductBean initWithDictionary(const platform::Json& object);
};

// The reply of "ics/beanProductList": valid when it is a JSON array; the
// products in reply order. Elements that are not objects are no product and
// are left out.
class QNSellProductsBean : public QNBaseBean {
public:
    std::optional<std::vector<QNSellProductBean>> sellProducts;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};
