/*
 * Turns the choice of a China Mobile engine into calls on three engine classes that share method
 * names. A login address or host picks an enum value, the attempt builds the matching engine
 * inside a variant, and a visit runs the login and copies the engine's readings into one result.
 * Logout needs no attempt: it goes straight to the chosen engine's static function.
 */
#include "portal/CmccEngines.h"

namespace portal {

namespace {

// Any number not listed, -1 included, ends as Unusable.
CmccLogin outcomeOf(int code) {
    switch (code) {
        case 0: return CmccLogin::LoggedIn;
        case 1: return CmccLogin::NotLoggedIn;
        case -3: return CmccLogin::ProvinceRefused;
        case -4: return CmccLogin::HostRefused;
        default: return CmccLogin::Unusable;
    }
}

// The portal's reading of an engine that keeps one.
template <typename Engine>
void readResult(const Engine& engine, CmccLoginResult& result) {
    result.resultCode = engine.getLoginResultCode();
    result.resultMsg = engine.getLoginResultMsg();
    result.wlanHost = engine.getLoginWlanHost();
    result.packageInfo = engine.getLoginPackageInfo();
}
// Overload resolution prefers this plain function to the template for the Zhejiang engine, so its
// four result fields stay without a value.
void readResult(const QNCMCCZJProtocol&, CmccLoginResult&) {}

std::variant<QNCMCCProtocol, QNCMCCZJProtocol, QNCMCCJXProcotol> engineFor(CmccEngine engine) {
    switch (engine) {
        case CmccEngine::Jiangxi: return QNCMCCJXProcotol();
        case CmccEngine::Zhejiang: return QNCMCCZJProtocol();
        case CmccEngine::Generic: break;
    }
    return QNCMCCProtocol();
}

}  // namespace

// Jiangxi is asked first, so a host configured in both lists gets the Jiangxi engine.
CmccEngine cmccEngineForHost(const std::string& host) {
    if (QNCMCCBase::isJXPortalHost(host)) return CmccEngine::Jiangxi;
    if (QNCMCCBase::isZJPortalHost(host)) return CmccEngine::Zhejiang;
    return CmccEngine::Generic;
}

CmccEngine cmccEngineForUrl(const std::string& url) { return cmccEngineForHost(hostOf(url).value_or("")); }

CmccLoginAttempt::CmccLoginAttempt(CmccEngine engine) : engine_(engineFor(engine)) {}

CmccLoginResult CmccLoginAttempt::login(const std::string& loginUrl, const std::string& username,
                                        const std::string& password, const PortalTransport& transport) {
    // The engine is taken by reference, not copied, so what one try stores in it is still there
    // for a retry.
    return std::visit(
        [&](auto& engine) {
            CmccLoginResult result;
            // The login must run before the reads below, since they pick up what it left in the
            // engine.
            result.outcome = outcomeOf(engine.loginByFormUsernamePassword(loginUrl, username, password, transport));
            readResult(engine, result);
            result.logout = engine.getLogout();
            result.heldLogout = engine.getHeldLogout();
            return result;
        },
        engine_);
}

CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password) {
    return CmccLoginAttempt(engine).login(loginUrl, username, password);
}

CmccLoginResult cmccLogin(CmccEngine engine, const std::string& loginUrl, const std::string& username,
                          const std::string& password, const PortalTransport& transport) {
    return CmccLoginAttempt(engine).login(loginUrl, username, password, transport);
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

}  // namespace portal
