#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNBaseBean.h"

// One product of the package catalogue. Absent or non-numeric numbers read
// as 0, absent texts as nothing.
class QNProduct {
public:
    int32_t pid = 0;
    std::optional<std::string> productName;
    std::optional<std::string> description;
    int64_t type = 0;
    std::optional<std::string> ssid;
    int64_t duration = 0;
    int32_t validPeriod = 0;
    int64_t beanNum = 0;
    int64_t renewable = 0;
    int64_t ctrlPeriod = 0;
    int64_t maxTradeCountPerUser = 0;
    int64_t state = 0;
    int64_t renewNum = 0;  // read only for a renewable product
    int64_t clientTradeAble = 0;

    void initWithDic(const platform::Json& dic);
};

// The package catalogue: a JSON array of products, in order. Valid for any
// array, the empty one included.
class QNProductList : public QNBaseBean {
public:
    const std::vector<std::shared_ptr<QNProduct>>& products() const { return products_; }
    void setProducts(std::vector<std::shared_ptr<QNProduct>> products) { products_ = std::move(products); }

    void initDataWithJSON(const std::optional<platform::Json>& json) override;

private:
    std::vector<std::shared_ptr<QNProduct>> products_;
};
