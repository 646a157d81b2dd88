#include "portal/CmccEngines.h"

#include "portal/QNCMCCJXProcotol.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCZJProtocol.h"

namespace portal {

namespace {

CmccLogin outcomeOf(int code) {
    switch (code) {
        case 0: return CmccLogin::LoggedIn;
        case 1: return CmccLogin::NotLoggedIn;
        case -3: return CmccLogin::ProvinceRefused;
        case -4: return CmccLogin::HostRefused;
        default: return CmccLogin::Unusable;
    }
}

}  // namespace

CmccEngine cmccEngineForHost(const std::string& host) {
    if (QNCMCCBase::isJXPortalHost(host)) return CmccEngine::Jiangxi;
    if (QNCMCCBase::isZJPortalHost(host)) return CmccEngine::Zhejiang;
    return CmccEngine::Generic;
}

CmccEngine cmccEngineForUrl(const std::string& url) { return cmccEngineForHost(hostOf(url).value_or("")); }

CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password) {
    return cmccLogin(engine, loginUrl, username, password, PortalTransport::system());
}

CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password, const PortalTransport& transport) {
    int code = -1;
    switch (engine) {
        case CmccEngine::Jiangxi:
            code = QNCMCCJXProcotol::loginByFormUsernamePassword(loginUrl, username, password, transport);
            break;
        case CmccEngine::Zhejiang:
            code = QNCMCCZJProtocol::loginByFormUsernamePassword(loginUrl, username, password, transport);
            break;
        case CmccEngine::Generic:
            code = QNCMCCProtocol::loginByFormUsernamePassword(loginUrl, username, password, transport);
            break;
    }
    CmccLoginResult result = cmccLastResult(engine);
    result.outcome = outcomeOf(code);
    return result;
}

int cmccLogout(CmccEngine engine) { return cmccLogout(engine, PortalTransport::system()); }

int cmccLogout(CmccEngine engine, const PortalTransport& transport) {
    switch (engine) {
        case CmccEngine::Jiangxi: return QNCMCCJXProcotol::loginOut(transport);
        case CmccEngine::Zhejiang: return QNCMCCZJProtocol::loginOut(transport);
        case CmccEngine::Generic: break;
    }
    return QNCMCCProtocol::loginOut();
}

CmccLoginResult cmccLastResult(CmccEngine engine) {
    CmccLoginResult result;
    if (engine == CmccEngine::Jiangxi) {
        result.resultCode = QNCMCCJXProcotol::getLoginResultCode();
        result.resultMsg = QNCMCCJXProcotol::getLoginResultMsg();
        result.wlanHost = QNCMCCJXProcotol::getLoginWlanHost();
        result.packageInfo = QNCMCCJXProcotol::getLoginPackageInfo();
    } else {
        result.resultCode = QNCMCCProtocol::getLoginResultCode();
        result.resultMsg = QNCMCCProtocol::getLoginResultMsg();
        result.wlanHost = QNCMCCProtocol::getLoginWlanHost();
        result.packageInfo = QNCMCCProtocol::getLoginPackageInfo();
    }
    return result;
}

void cmccForgetResult(CmccEngine engine) {
    if (engine == CmccEngine::Jiangxi) {
        QNCMCCJXProcotol::clearAllStatus();
    } else {
        QNCMCCProtocol::clearAllStatus();
    }
}

}  // namespace portal
