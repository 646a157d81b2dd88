/*
 * Finds out whether the network is open by trying an HTTP fetch first and a raw-socket fetch only
 * when that fails. Both fetches report failure as "-1", which isNetworkAuthentication keeps from
 * its callers by answering "1" when both fail.
 */
#include <exception>

#include "core/QNHTTPUtil.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCBase.h"
#include "portal/QNCMCCProtocol.h"

std::string QNCMCCProtocol::isNetworkAuthentication() {
    return isNetworkAuthentication(portal::ProbeTransport::system());
}

std::string QNCMCCProtocol::isNetworkAuthentication(const portal::ProbeTransport& transport) {
    std::string result;
    try {
        result = initNetworkRequestBD(transport);
    } catch (const std::exception&) {
        // A fetch that throws counts as a failed one, so the socket still gets its turn. The
        // socket fetch runs outside the try, so its exceptions reach the caller.
        result = "-1";
    }
    if (result != "-1") return result;
    std::string bySocket = initNetworkRequestBDBySocket(transport);
    // HTTP "-1" then socket "0" gives "0"; "-1" from both gives "1".
    return bySocket == "-1" ? "1" : bySocket;
}

std::string QNCMCCProtocol::initNetworkRequestBD() { return initNetworkRequestBD(portal::ProbeTransport::system()); }

std::string QNCMCCProtocol::initNetworkRequestBD(const portal::ProbeTransport& transport) {
    return QNCMCCBase::probePortalAddress("[QNCMCCProtocol]", true, transport);
}

std::string QNCMCCProtocol::initNetworkRequestBDBySocket() {
    return initNetworkRequestBDBySocket(portal::ProbeTransport::system());
}

std::string QNCMCCProtocol::initNetworkRequestBDBySocket(const portal::ProbeTransport& transport) {
    portal::SocketProbeLines lines;
    lines.emptyPage = "[QNCMCCProtocol][initNetworkRequestBDBySocket][error] response is null";
    lines.noLocation = "[QNCMCCProtocol][initNetworkRequestBDBySocket][error] Location is null";
    lines.badStatus = "[QNCMCCProtocol][initNetworkRequestBDBySocket][error]http 返回状态码错误[";
    return portal::probeAddressBySocket(QNHTTPUtil::publicSiteIconUrl(), lines, transport);
}
