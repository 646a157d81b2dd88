/*
 * Clears the bean before reading, so a failed reply leaves no id, key or validity from an earlier
 * one.
 */
#include "core/QNInitBean.h"

#include "core/ReplyFields.h"

void QNInitBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    cid = 0;
    key.reset();
    if (!json || !json->is_object()) return;
    cid = core::reply::integerOf(*json, "cid").value_or(0);
    key = core::reply::textOf(*json, "key");
    setValid(json->contains("key") && key.has_value());
}
