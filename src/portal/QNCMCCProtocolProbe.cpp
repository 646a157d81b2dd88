#include <cstdlib>
#include <exception>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSocketUtil.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCProtocol.h"

namespace {

std::string describe(const platform::HttpError& error) {
    return error.domain + " " + std::to_string(error.code) + " " + error.message;
}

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
    QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD]---start---");
    QNHTTPResult result = QNHTTPUtil::requestFromUrl(QNHTTPUtil::publicSiteIconUrl());
    if (result.error) {
        QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD] error[" + describe(*result.error) + "] ---end---");
        return "-1";
    }
    QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD] response start");
    QNCommon::addLog(result.responseString);
    QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD] response end");

    const int status = result.statusCode();
    if (status == 200) {
        QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD]---200 end---");
        return QNCMCCBase::getRequestLoginUrlBy200Status(result);
    }
    if (status == 302) {
        std::optional<std::string> target = QNCMCCBase::getRequestLoginUrlBy302Status(result);
        if (!target || target->empty()) {
            QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD] error---end---");
            return "-1";
        }
        QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD]---302 end---");
        return *target;
    }
    QNCommon::addLog("[QNCMCCProtocol][initNetworkRequestBD] error statusCode[" + std::to_string(status) + "]---end---");
    return "-1";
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
