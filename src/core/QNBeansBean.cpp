#include "core/QNBeansBean.h"

#include "core/ReplyFields.h"

void QNBeansBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    beans = 0;
    if (!json || !json->is_object()) return;
    beans = core::reply::integerOf(*json, "userBean").value_or(0);
    // A refusal ("unknown client", "用户不存在") is an object too, but no balance.
    setValid(core::reply::integerOf(*json, "code") == 100);
}
