/*
 * Turns a JSON array into product objects, one for each element. The list is emptied first, so a
 * reply that is not an array leaves it empty and invalid.
 */
#include "core/QNProductList.h"

#include "core/ReplyFields.h"

using core::reply::int32Of;
using core::reply::integerOf;
using core::reply::textOf;

void QNProduct::initWithDic(const platform::Json& dic) {
    pid = int32Of(dic, "pid");
    productName = textOf(dic, "productName");
    description = textOf(dic, "description");
    type = integerOf(dic, "type").value_or(0);
    ssid = textOf(dic, "ssid");
    duration = integerOf(dic, "duration").value_or(0);
    validPeriod = int32Of(dic, "validPeriod");
    beanNum = integerOf(dic, "beanNum").value_or(0);
    renewable = integerOf(dic, "renewable").value_or(0);
    ctrlPeriod = integerOf(dic, "ctrlPeriod").value_or(0);
    maxTradeCountPerUser = integerOf(dic, "maxTradeCountPerUser").value_or(0);
    state = integerOf(dic, "state").value_or(0);
    // Relies on renewable having been read above: a reply with renewable 0 and renewNum 5 gives 0
    // here.
    renewNum = renewable == 1 ? integerOf(dic, "renewNum").value_or(0) : 0;
    clientTradeAble = integerOf(dic, "clientTradeAble").value_or(0);
}

void QNProductList::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    products_.clear();
    if (!json || !json->is_array()) return;
    for (const platform::Json& element : *json) {
        // Each parse makes new shared objects, so a product a caller still holds outlives the
        // clearing of the list and is not changed by it.
        auto product = std::make_shared<QNProduct>();
        product->initWithDic(element);
        products_.push_back(std::move(product));
    }
    setValid(true);
}
