#include <cstdlib>
#include <exception>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSocketUtil.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCProtocol.h"

namespace {

std::string textEntry(const platform::Json& reply, const char* name) {
    auto it = reply.find(name);
    if (it == reply.end() || !it->is_string()) return std::string();
    return it->get<std::string>();
}

}  // namespace

std::string QNCMCCProtocol::isNetworkAuthentication() {
    std::string result;
    try {
        result = initNetworkRequestBD();
    } catch (const std::exception&) {
        result = "-1";
    }
    if (result != "-1") return result;
    std::string bySocket = initNetworkRequestBDBySocket();
    return bySocket == "-1" ? "1" : bySocket;
}

std::string QNCMCCProtocol::initNetworkRequestBD() {
    return QNCMCCBase::probePortalAddress("[QNCMCCProtocol]", true);
}

std::string QNCMCCProtocol::initNetworkRequestBDBySocket() {
    std::optional<std::string> data = QNSocketUtil::loadDataFormUrlError(QNHTTPUtil::publicSiteIconUrl());
    if (!data || data->empty()) return "-1";
    platform::Json reply = QNSocketUtil::parserWithResultData(*data);
    if (!reply.contains("responseStatusCode")) return "-1";

    const int status = std::atoi(textEntry(reply, "responseStatusCode").c_str());
    if (status == 200) {
        if (textEntry(reply, "Content-Type") == "image/x-icon") return "0";
        std::string body = textEntry(reply, "body");
        if (body.empty()) {
            QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBDBySocket][error] response is null");
            return "-1";
        }
        return body;
    }
    if (status == 302) {
        std::string location = textEntry(reply, "Location");
        if (location.empty()) {
            QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBDBySocket][error] Location is null");
            return "-1";
        }
        return location;
    }
    QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBDBySocket][error]http 返回状态码错误[" +
                     std::to_string(status) + "]");
    return "-1";
}
