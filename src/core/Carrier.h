#pragma once

#include <memory>
#include <string>
#include <vector>

class QNCountBean;

// The carriers' values as the rest of the system names them: the network
// kinds (QNWifiUtil getNetSSIDType), the request tags of their session
// reports ("RequestType" as decimal text) and the raw settings keys of a
// package session's expiry (ms since 1970 as text; empty when no package
// session runs).
inline constexpr int QN_NET_KIND_OTHER = 0;
inline constexpr int QN_NET_KIND_CMCC = 1;
inline constexpr int QN_NET_KIND_CHINANET = 2;
inline constexpr int QN_NET_KIND_QUORELWIFI = 3;

inline constexpr int REQUEST_TYPE_CMCC_R2_START = 8;
inline constexpr int REQUEST_TYPE_CMCC_R2_STOP = 9;
inline constexpr int REQUEST_TYPE_CMCC_R2_RESTART = 10;
inline constexpr int REQUEST_TYPE_CMCC_R2_RESTOP = 12;
inline constexpr int REQUEST_TYPE_CHINANET_R2_START = 15;
inline constexpr int REQUEST_TYPE_CHINANET_R2_RESTART = 16;
inline constexpr int REQUEST_TYPE_CHINANET_R2_STOP = 17;
inline constexpr int REQUEST_TYPE_CHINANET_R2_RESTOP = 18;

inline constexpr const char* kCmccPackageExpireTimeKey = "cmccPackageExpireTime";
inline constexpr const char* kChinaNetPackageExpireTimeKey = "chinaNetPackageExpireTime";

namespace core {

// The request tags of a carrier's session reports; -1 where it sends none.
struct CarrierReportTags {
    int start = -1;
    int restart = -1;
    int stop = -1;
    int restop = -1;
};

// What tells one hotspot carrier from another, read by every layer in place
// of a branch on its name: a new carrier is a new row of the table, and the
// login and logout steps it needs (src/connection) are found from the row.
struct Carrier {
    int kind;          // QN_NET_KIND_*
    const char* name;  // the network kind's name: the session's type, the grant's ssid and the analytics word
    // The SSID matched exactly, and one more matched in any letter case
    // (nothing where there is none).
    const char* ssid;
    const char* ssidAnyCase;
    // The word of its package cards (lower case, found in a card's ssid in
    // any case); nothing on the own hotspot.
    const char* word;
    const char* expiryKey;       // the raw key of its package's expiry; nothing on the own hotspot
    const char* couponWord;      // the coupon check's word; nothing on the own hotspot
    const char* networkNames;    // the networks the user is told to join
    const char* packageTextKey;  // the card's text while a package of it is usable
    const char* connectedImage;  // the icon of a session on it
    // Its card off the hotspot: title, the networks it names, and icon;
    // nothing on the own hotspot, which has no card.
    const char* cardTitle;
    const char* cardContent;
    const char* cardImage;
    // The network type of its probe operation (0 China Mobile, 1 China
    // Telecom); -1 where the own hotspot's probe serves.
    int probe;
    CarrierReportTags tags;
    // A free grant's session shows its time left and the free grant's
    // text, where the others count the time online.
    bool freeShowsTimeLeft;
    // The lent account saved for its next login, whether the session on it
    // runs on one, and the settings key of the mark that says so ("Y" or
    // "N", written by the carrier session alone: with the login's post, or
    // with the portal's acceptance); nothing on the own hotspot.
    std::shared_ptr<QNCountBean> (*lentAccount)();
    bool (*onLentAccount)();
    const char* lentMarkKey;
    bool lentMarkOnPost;

    // Whether it lends accounts (and so reports its sessions).
    bool lends() const { return lentAccount != nullptr; }
};

// Every carrier, in the order of the off-hotspot cards (the own hotspot last).
const std::vector<const Carrier*>& carriers();
// The record of a network kind; nothing off the known hotspots.
const Carrier* carrierFor(int kind);
// The record named name exactly (a session's or a grant's type).
const Carrier* carrierNamed(const std::string& name);
// The kind of an SSID: QN_NET_KIND_OTHER off the carriers' hotspots.
int carrierKindOfSsid(const std::string& ssid);
// The record of the network the device is on; nothing off the known hotspots.
const Carrier* currentCarrier();

}  // namespace core
