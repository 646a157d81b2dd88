// Stand-ins for what the China Mobile login and the session reports bring;
// removed when they land.

#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/text/Strings.h"
#include "portal/QNCMCCProtocol.h"

// The plain name must match "CMCC" exactly while "CMCC-WEB" matches in any case, so "cmcc-web"
// gives STATUS_CMCC_ERROR but "cmcc" gives STATUS_NO_WIFI.
int32_t QNNewMainViewController::cmccProbeErrorStatus() const {
    const std::string ssid = QNCommon::getSSID();
    return ssid == "CMCC" || platform::equalsIgnoringCase(ssid, "CMCC-WEB") ? STATUS_CMCC_ERROR : STATUS_NO_WIFI;
}

int QNNewMainViewController::cmccPortalLogin(const std::string& loginUrl, const std::string& user, const std::string& password,
                                             const char* failLine, const char*) {
    // 0 means success here; any other result logs the caller's failLine and is handed back
    // unchanged.
    const int r = QNCMCCProtocol::loginByFormUsernamePassword(loginUrl, user, password);
    if (r != 0) QNCommon::addLog(failLine);
    // Cleared after success and failure alike, once the result is held in r.
    QNCMCCProtocol::clearAllStatus();
    return r;
}

void QNNewMainViewController::doR2Logic() { QNSettingData::saveR2CountDataTypeCode(std::nullopt, std::nullopt, -1); }
void QNNewMainViewController::useCMCCPStartProtocolTradeId(const std::string&, const std::string&) {}
void QNNewMainViewController::useChinaNetStartProtocol() {}
void QNNewMainViewController::useChinaNetPStartProtocolTradeId(const std::string&, const std::string&) {}
