#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "portal/QNCMCCR2Protocol.h"
#include "portal/QNR2Bean.h"

namespace bench {

// Saves a lent account as the card's grant does: through the session's own
// event, the only writer of its keys.
inline void saveGrant(QNCarrierSession::Grant grant) {
    if (grant.savedAt.empty()) grant.savedAt = QNCommon::getTime();
    QNCarrierSession::Event event{QNCarrierSession::EventKind::GrantSaved};
    event.grant = std::move(grant);
    QNCarrierSession().apply(event);
}

// Asks the world's maker for a China Mobile grant and saves it as the card
// would: the lent account the next join posts. Off the main loop's
// schedule: the request is synchronous. False when no usable grant came.
inline bool grantCmccAccount() {
    auto grant = std::make_shared<QNCMCCR2Protocol>(QNCommon::getLocation(QNSettingData::getUserProvince()),
                                                    std::string("CMCC"), std::string(), std::string(), std::string(),
                                                    std::string(), std::string(), std::string());
    std::optional<std::string> reply = grant->startSyncRequest(true);
    auto bean = QNBaseBean::createWithJsonString<QNR2Bean>(reply.value_or(""));
    if (!bean->valid()) return false;
    QNCarrierSession::Grant saved;
    saved.data = bean->data;
    saved.type = "CMCC";
    saved.code = bean->code;
    saved.sessionId = bean->sessionId;
    saveGrant(std::move(saved));
    return QNSettingData::getCMCCR2CountBean() != nullptr;
}

}  // namespace bench
