#pragma once

#include <cstdint>

#include "account/QNNewLoginViewController.h"
#include "core/Carrier.h"

// The connection screen's status numbers. 8, 9 and 10 are rows of the status
// table that draw status 2 and are never stored as a status.
inline constexpr int32_t STATUS_CHECKING = 0;
inline constexpr int32_t STATUS_NO_WIFI = 1;
inline constexpr int32_t STATUS_NETWORK_OK = 2;
inline constexpr int32_t STATUS_CAN_LOGIN = 3;
inline constexpr int32_t STATUS_INTERNET_DIRECT = 4;
inline constexpr int32_t STATUS_NETWORK_ERROR = 5;
inline constexpr int32_t STATUS_UNSUPPORTED = 6;
inline constexpr int32_t STATUS_CMCC_ERROR = 7;
inline constexpr int32_t STATUS_PACKAGE_ONLINE = 8;
inline constexpr int32_t STATUS_QUORELWIFI_ONLINE = 9;
inline constexpr int32_t STATUS_FREE_ONLINE = 10;
inline constexpr int32_t STATUS_CHINANET_ERROR = 11;
inline constexpr int32_t STATUS_QUORELWIFI_ERROR = 12;

// Request tags of the connection screen ("RequestType" as decimal text);
// the carriers' session reports have theirs in core/Carrier.h, with the
// network kinds and the package expiry keys.
inline constexpr int REQUEST_TYPE_PACKAGE_SYNC = 4;
inline constexpr int REQUEST_TYPE_PACKAGE_FLUSH = 19;
inline constexpr int REQUEST_TYPE_ADD_DURATION = 21;

// Notifications the connection screen posts or observes; the sign-in
// screen's kLoginSuccessNotification comes with its header.
inline constexpr const char* kQNNotificationIsNetworkConnected = "QNNotificationIsNetworkConnected";
inline constexpr const char* kQNNotificationRefreshActivityView = "QNNotificationRefreshActivityView";
inline constexpr const char* kQuorelWiFiHasLoginSuccessNotification = "QuorelWiFiHasLoginSuccessNotification";
// A background logout handler logged the device out of the carrier portal:
// the screen shows what the portal now is.
inline constexpr const char* kQNNotificationCarrierLoggedOut = "QNNotificationCarrierLoggedOut";
// Whether the session of the hotspot the device is on is being logged out
// has changed (CarrierSessionOwner::endingHere): the screen draws it anew.
inline constexpr const char* kQNNotificationSessionEndingChanged = "QNNotificationSessionEndingChanged";
