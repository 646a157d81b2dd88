/*
 * Turns the JSON reply to a lent-account request into a record and decides whether its grant can
 * be used. The plain fields are copied first, then the enciphered account is opened, and the code,
 * durations, session id and account together select one of three results: a refusal whose reason
 * is stored, a grant marked refused, or a valid grant. The settings are written on the first and
 * last of these only.
 */
#include "portal/QNR2Bean.h"

#include "core/LentGrant.h"
#include "core/QNCarrierSession.h"
#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"

using core::reply::integerOf;
using core::reply::textOf;

std::shared_ptr<QNCountBean> QNR2Bean::decipherAccount(const std::string& data) {
    std::optional<std::string> rsaText =
        QNSecureUtil::AESDecryptKey(data, QNSettingData::getCID() + QNSecureUtil::getLK());
    // An empty AES result stops here, before RSA. A failed step still has to return a bean and not
    // null, because initDataWithJSON writes countBean->code without a check.
    if (!rsaText || rsaText->empty()) return QNCountBean::fromJsonString(std::nullopt);
    std::string plain = QNSecureUtil::RSADecrypt(*rsaText);
    if (plain.empty()) return QNCountBean::fromJsonString(std::nullopt);
    return QNCountBean::fromJsonString(plain);
}

bool QNR2Bean::usableDurations(int64_t duration, int64_t totalDuration) {
    // A total of 0 is forgiven but a duration of 0 is not: (0, 3600) fails here, while (3600, 0)
    // passes if 3600 is within the longest grant.
    if (!core::lent::isSaneDuration(duration)) return false;
    return totalDuration == 0 || core::lent::isSaneDuration(totalDuration);
}

void QNR2Bean::initDataWithJSON(const std::optional<platform::Json>& json) {
    // The record can be filled more than once, so everything an earlier reply left, grant and
    // refusedGrant included, is dropped before the new reply is looked at.
    setValid(false);
    *this = QNR2Bean();
    if (!json || !json->is_object()) return;
    const platform::Json& reply = *json;

    code = core::reply::int32Of(reply, "code");
    codeDesc = textOf(reply, "codeDesc");
    sessionId = textOf(reply, "sessionId");
    rid = std::to_string(integerOf(reply, "rid").value_or(0));
    ssid = textOf(reply, "ssid");
    logoutUrl = textOf(reply, "logoutUrl");
    duration = integerOf(reply, "duration").value_or(0);
    totalDuration = integerOf(reply, "totalDuration").value_or(0);
    allowLocation = textOf(reply, "allowLocation");
    allowHost = textOf(reply, "allowHost");
    auto dataIt = reply.find("data");
    if (dataIt != reply.end() && dataIt->is_string()) data = dataIt->get<std::string>();

    // Without data the record stays invalid with refusedGrant false, and a refusal's codeDesc is
    // kept in the record but not stored.
    if (!data || data->empty()) return;

    countBean = decipherAccount(*data);
    countBean->code = code;

    if (!isGrantCode(code)) {
        QNSettingData::saveR2FailedReason(codeDesc);
        return;
    }
    const bool hasAccount =
        countBean->username && !countBean->username->empty() && countBean->password && !countBean->password->empty();
    // This return comes before any save, so the stored failure reason keeps its earlier value.
    if (!usableDurations(duration, totalDuration) || !sessionId || sessionId->empty() || !hasAccount) {
        refusedGrant = true;
        return;
    }
    // The grant's session state, for the session's owner to keep: a
    // session of its own, whose start is not reported yet.
    QNCarrierSession::Grant kept;
    kept.rid = rid;
    kept.code = code;
    kept.sessionId = sessionId;
    kept.grantedSeconds = std::to_string(duration);
    kept.totalSeconds = std::to_string(totalDuration);
    kept.newSession = true;
    grant = std::move(kept);
    QNSettingData::saveR2FailedReason(std::string());
    // A null list keeps the stored provinces and allows every host, as the
    // store's saves read nothing.
    if (reply.contains("allowLocation")) QNSettingData::saveAllowLocation(allowLocation);
    // An absent key skips the save, so the stored hosts stay as they were.
    if (reply.contains("allowHost")) QNSettingData::saveAllowHost(allowHost);
    setValid(true);
}
