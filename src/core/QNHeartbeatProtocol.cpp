#include "core/QNHeartbeatProtocol.h"

#include "core/QNSettingData.h"
#include "core/RequestParams.h"

using namespace core::request;

QNHeartbeatProtocol::QNHeartbeatProtocol(const std::optional<std::string>& sessionId) {
    setBaseUrlWithHostPath(QNHostKind::Api, "ics/heartbeat");
    addParamValue("sessionId", sessionId.value_or(""));
    addParamValue("uid", nonEmpty(QNSettingData::getUserID()));
    // The server matches heartbeats by installation, so "cid" goes out even
    // before registration, empty.
    addParamValue("cid", QNSettingData::getCID());
}
