/*
 * Turns one package element of a sync reply or of the cache into a record, and the record back
 * into cache JSON. Reading is lenient: a missing or mistyped field takes a default and the rest of
 * the record is still read. The account is deciphered as the last step of that read, and
 * holdsAccount rests on its result. The cache form carries the enciphered text alone, so a record
 * read back deciphers its account anew.
 */
#include "wallet/QNPfsyncBean.h"

#include <cmath>

#include "core/QNSecureUtil.h"
#include "core/ReplyFields.h"
#include "platform/text/Strings.h"

using platform::Json;

namespace {

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

int64_t int64Of(const Json& object, const char* key) {
    const Json* v = member(object, key);
    // A Boolean is no count here.
    if (!v || v->is_boolean()) return 0;
    return core::reply::integerValue(*v).value_or(0);
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a bare cast would give a
// negative number.
int32_t int32Of(const Json& object, const char* key) {
    int64_t v = int64Of(object, key);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::optional<std::string> textOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

void QNPfsyncBean::initWithDic(const Json& value) {
    *this = QNPfsyncBean();
    if (!value.is_object()) return;
    tradeId = int64Of(value, "tradeId");
    pid = int32Of(value, "pid");
    productName = textOf(value, "productName");
    ssid = textOf(value, "ssid");
    duration = int64Of(value, "duration");
    tradeTime = int64Of(value, "tradeTime");
    availableTime = int64Of(value, "availableTime");
    if (const Json* v = member(value, "location"); v && !v->is_null()) location = *v;
    expireTime = int64Of(value, "expireTime");
    keyData = textOf(value, "keyData");
    if (const Json* v = member(value, "description"); v && (v->is_string() || v->is_null())) description = *v;
    const Json* valid = member(value, "isValid");
    // An absent or null switch counts as on, although the member itself starts as false.
    isValid_ = !valid || valid->is_null() || core::reply::truthValue(*valid);

    cardBean = std::make_shared<QNCardBean>();
    // Has to come after keyData is read, because decryKeyData takes its input from that member.
    cardBean->initWithJsonString(decryKeyData());
}

std::string QNPfsyncBean::decryKeyData() const {
    if (!keyData) return "";
    return QNSecureUtil::RSADecrypt(*keyData);
}

bool QNPfsyncBean::holdsAccount() const {
    return cardBean && cardBean->resource && cardBean->resource->username.has_value();
}

bool QNPfsyncBean::matchesProvince(const std::string& provinceCode) const {
    if (!location) return true;
    std::string joined;
    if (location->is_array()) {
        bool first = true;
        for (const Json& code : *location) {
            if (!first) joined += ",";
            first = false;
            // A code sent as the number 31 is joined as "31", so it matches just as the text
            // would: ["11", 31] gives "11,31".
            joined += code.is_string() ? code.get<std::string>() : platform::dumpJson(code);
        }
    } else if (location->is_string()) {
        // A list sent already joined.
        joined = location->get<std::string>();
    } else {
        // A number or an object as location matches no province, whereas a missing location
        // matches every one.
        return false;
    }
    return platform::containsIgnoringCase(joined, provinceCode);
}

Json QNPfsyncBean::toCacheJson() const {
    Json out = Json::object();
    out["tradeId"] = tradeId;
    out["pid"] = pid;
    if (productName) out["productName"] = *productName;
    if (ssid) out["ssid"] = *ssid;
    out["duration"] = duration;
    if (location) out["location"] = *location;
    out["tradeTime"] = tradeTime;
    out["expireTime"] = expireTime;
    out["availableTime"] = availableTime;
    if (keyData) out["keyData"] = *keyData;
    // Written even when false, since initWithDic would read a missing key as switched on.
    out["isValid"] = isValid_;
    if (description) out["description"] = *description;
    return out;
}
