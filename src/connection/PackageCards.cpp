/*
 * Reads and writes single user-defaults keys, and sifts the wallet's list down to the cards a
 * carrier login may use. isUsableCard adds expiry and province to isCarrierCard for a single card;
 * qualifyingCards goes through the same tests step by step, so that it can switch off expired
 * cards and log between the steps.
 */
#include "connection/PackageCards.h"

#include <cstdlib>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Strings.h"
#include "wallet/QNPfsyncBean.h"
#include "wallet/QNPfsyncList.h"

namespace connection {

std::optional<std::string> packageKey(const char* key) {
    return platform::UserDefaults::standard().read(key, [](const platform::Json* value) -> std::optional<std::string> {
        // A value of another type counts as absent, so get_ref below meets nothing but strings.
        if (!value || !value->is_string()) return std::nullopt;
        return value->get_ref<const std::string&>();
    });
}

void setPackageKey(const char* key, const std::string& value) {
    auto defaults = platform::UserDefaults::standard();
    defaults.set(key, platform::Json(value));
    defaults.synchronizeSoon();
}

int64_t nowMs() { return std::strtoll(QNCommon::getTime().c_str(), nullptr, 10); }

bool isCarrierCard(const QNPfsyncBean& bean, const char* word) {
    // A card without an ssid passes for every word, so it counts for each carrier.
    return bean.isValid() && bean.holdsAccount() && (!bean.ssid || platform::containsIgnoringCase(*bean.ssid, word));
}

bool isUsableCard(const QNPfsyncBean& bean, const char* word, int64_t now) {
    // The bound is strict: a card whose expireTime equals now is already expired, as in
    // qualifyingCards.
    return isCarrierCard(bean, word) && bean.expireTime > now && bean.matchesProvince(QNSettingData::getUserProvinceCode());
}

std::vector<std::shared_ptr<QNPfsyncBean>> qualifyingCards(const std::shared_ptr<QNPfsyncList>& list, const char* word,
                                                           bool verbose) {
    std::vector<std::shared_ptr<QNPfsyncBean>> out;
    if (!list || !list->pfsyncList()) return out;
    // One clock reading and one province serve the whole loop, so all cards are judged alike.
    const int64_t now = nowMs();
    const std::string province = QNSettingData::getUserProvinceCode();
    for (const auto& bean : *list->pfsyncList()) {
        if (!bean || !isCarrierCard(*bean, word)) continue;
        if (verbose) QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]存在Quorel享包");
        if (bean->expireTime <= now) {
            if (verbose) QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]Quorel享包已过期");
            // Comes before the province test and whatever verbose says, so an expired card for
            // another province is switched off too.
            bean->setIsValid(false);
            continue;
        }
        if (verbose) {
            std::string joined;
            if (bean->location && bean->location->is_array()) {
                for (const auto& code : *bean->location) {
                    if (!joined.empty()) joined += ",";
                    joined += code.is_string() ? code.get<std::string>() : platform::dumpJson(code);
                }
            }
            QNCommon::addLog(platform::formatText("用户所在省份:%@ \nQuorel享包可用省份:%@", province, joined));
        }
        if (!bean->matchesProvince(province)) continue;
        if (verbose) QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]存在可用的Quorel享包");
        out.push_back(bean);
    }
    return out;
}

}  // namespace connection
