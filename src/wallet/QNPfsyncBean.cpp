#include "wallet/QNPfsyncBean.h"

#include <cmath>

#include "core/QNSecureUtil.h"

using platform::Json;

namespace {

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The integer at the start of a text: blanks, a sign, digits.
int64_t leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int64_t int64Of(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return 0;
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    if (v->is_string()) return leadingInteger(v->get<std::string>());
    return 0;
}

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

// Truth of a JSON boolean, number or text ("Y", "T" or a non-zero digit).
bool truthOf(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<int64_t>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0;
    if (!v.is_string()) return false;
    const std::string text = v.get<std::string>();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < text.size() && (text[i] == 'Y' || text[i] == 'y' || text[i] == 'T' || text[i] == 't')) return true;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

std::string lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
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
    isValid_ = !valid || valid->is_null() || truthOf(*valid);

    cardBean = std::make_shared<QNCardBean>();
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
            joined += code.is_string() ? code.get<std::string>() : platform::dumpJson(code);
        }
    } else if (location->is_string()) {
        // A list sent already joined.
        joined = location->get<std::string>();
    } else {
        return false;
    }
    return lowercase(joined).find(lowercase(provinceCode)) != std::string::npos;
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
    out["isValid"] = isValid_;
    if (description) out["description"] = *description;
    return out;
}
