#include <exception>

#include "core/QNHTTPUtil.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCProtocol.h"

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
    portal::SocketProbeLines lines;
    lines.emptyPage = "[QNCMCCProtocol][initNetworkRequestBDBySocket][error] response is null";
    lines.noLocation = "[QNCMCCProtocol][initNetworkRequestBDBySocket][error] Location is null";
    lines.badStatus = "[QNCMCCProtocol][initNetworkRequestBDBySocket][error]http 返回状态码错误[";
    return portal::probeAddressBySocket(QNHTTPUtil::publicSiteIconUrl(), lines);
}
