/*
 * Keeps one constant row per hotspot carrier and finds a row by network kind, exact name or
 * current SSID. The lookups walk one shared list and return pointers to static rows, so callers
 * never free them. Rows are filled by position: a field inserted in Carrier needs its value at the
 * same place in each row.
 */
#include "core/Carrier.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/text/Strings.h"

namespace core {

namespace {

// Only the second China Mobile network is matched in any letter case; the
// other names must match exactly, as the portals' own SSIDs do.
const Carrier kCmcc{
    QN_NET_KIND_CMCC, "CMCC", "CMCC", "CMCC-WEB", "cmcc", kCmccPackageExpireTimeKey, "cmcc", "CMCC或CMCC-WEB",
    "QNExistCMCCQuorelXiangBao", "connected_cmcc_img", "中国移动WLAN", "CMCC/CMCC-WEB", "wlan_cmcc", 0,
    {REQUEST_TYPE_CMCC_R2_START, REQUEST_TYPE_CMCC_R2_RESTART, REQUEST_TYPE_CMCC_R2_STOP, REQUEST_TYPE_CMCC_R2_RESTOP},
    true,
    &QNSettingData::getCMCCR2CountBean, &QNSettingData::isCMCCLoginWithR2, "get_CMCC_lastlogin_user2", true,
};

const Carrier kChinaNet{
    QN_NET_KIND_CHINANET, "ChinaNet", "ChinaNet", nullptr, "chinanet", kChinaNetPackageExpireTimeKey, "ChinaNet",
    "ChinaNet", "QNExistQuorelXiangBao", "connected_chinanet_img", "中国电信WLAN", "ChinaNet", "wlan_chinanet", 1,
    {REQUEST_TYPE_CHINANET_R2_START, REQUEST_TYPE_CHINANET_R2_RESTART, REQUEST_TYPE_CHINANET_R2_STOP,
     REQUEST_TYPE_CHINANET_R2_RESTOP},
    false,
    &QNSettingData::getChinaNetR2CountBean, &QNSettingData::isChinaNetLoginWithR2, "get_ChinaNet_lastlogin_user2",
    false,
};

// The null lentAccount makes lends() false, and the empty braces leave all four report tags at -1.
const Carrier kOwn{
    QN_NET_KIND_QUORELWIFI, "QuorelWiFi", "QuorelWiFi", nullptr, nullptr, nullptr, nullptr, "QuorelWiFi", nullptr,
    "connected_quorelwifi_img", nullptr, nullptr, nullptr, -1, {}, false, nullptr, nullptr, nullptr, false,
};

}  // namespace

const std::vector<const Carrier*>& carriers() {
    static const std::vector<const Carrier*> all{&kCmcc, &kChinaNet, &kOwn};
    return all;
}

// QN_NET_KIND_OTHER has no row, so it gives null, as an unknown kind does.
const Carrier* carrierFor(int kind) {
    for (const Carrier* c : carriers()) {
        if (c->kind == kind) return c;
    }
    return nullptr;
}

const Carrier* carrierNamed(const std::string& name) {
    for (const Carrier* c : carriers()) {
        if (name == c->name) return c;
    }
    return nullptr;
}

// For example "cmcc-web" gives 1 through ssidAnyCase, while "cmcc" fails the exact match and gives
// 0.
int carrierKindOfSsid(const std::string& ssid) {
    for (const Carrier* c : carriers()) {
        if (ssid == c->ssid || (c->ssidAnyCase && platform::equalsIgnoringCase(ssid, c->ssidAnyCase))) return c->kind;
    }
    return QN_NET_KIND_OTHER;
}

// Reads the SSID afresh on each call, so two calls may differ if the device changes network
// between them.
const Carrier* currentCarrier() { return carrierFor(carrierKindOfSsid(QNCommon::getSSID())); }

}  // namespace core
