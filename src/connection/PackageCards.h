#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/QNConnectionStatus.h"

class QNPfsyncBean;
class QNPfsyncList;

// What the package logins, their re-checks, the card sheet and the
// background expiry check share: the raw user-defaults keys of a package
// session and the tests that make a purchased package usable on a carrier.
namespace connection {

// Beside the carriers' expiry keys (core/Carrier.h): set to their own names
// after a background expiry logout, and after the user picked a card on the
// sheet.
inline constexpr const char* kPackageAutoLogout = "packageAutoLogout";
inline constexpr const char* kPackageLoginWithSelectBean = "packageLoginWithSelectBean";

// A raw key's text; nothing when the key is absent.
std::optional<std::string> packageKey(const char* key);
// Sets a raw key and writes the store out at once.
void setPackageKey(const char* key, const std::string& value);

// Now in ms since 1970, as the expiry times count.
int64_t nowMs();

// The record is switched on, holds a carrier account, and its ssid is
// absent or names the carrier (word, any letter case).
bool isCarrierCard(const QNPfsyncBean& bean, const char* word);
// A carrier card that has not expired at now and is usable in the user's
// province.
bool isUsableCard(const QNPfsyncBean& bean, const char* word, int64_t now);

// The carrier cards of the list that qualify for a login, in list order.
// Expired carrier cards are switched off on the way. verbose writes the
// China Telecom login's lines about each card.
std::vector<std::shared_ptr<QNPfsyncBean>> qualifyingCards(const std::shared_ptr<QNPfsyncList>& list, const char* word,
                                                           bool verbose);

}  // namespace connection
