/*
 * Strips passwords from a portal's logout form before it is kept, and later turns the form on file
 * into a logout address. getCMCCLogoutUrl reads the form through getCMCCLoginParam and gives an
 * empty string when there is no form or no usable action.
 */
#include "portal/QNCMCCWisprParam.h"

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Url.h"

namespace {

constexpr const char* kPasswordField = "PWD";
// The password fields of the China Mobile portals' login forms.
constexpr const char* kPasswordFields[] = {"PWD", "pwd", "userPwd", "userpwd", "bpssBUSPWD"};

}  // namespace

QNCarrierSession::PortalLogout QNCMCCWisprParam::logoutToKeep(const platform::Json& form,
                                                              const std::string& pageAddress) {
    platform::Json kept = form;
    if (kept.is_object()) {
        // Works on a copy, so the caller's form keeps its fields. Names match by exact case, which
        // is why both "PWD" and "pwd" are listed.
        for (const char* field : kPasswordFields) kept.erase(field);
    }
    return QNCarrierSession::PortalLogout::form(kept, pageAddress);
}

std::optional<platform::Json> QNCMCCWisprParam::getCMCCLoginParam() {
    using Logout = QNCarrierSession::PortalLogout;
    // The page the form came from is not kept; the portal address its
    // session's login posted to is the nearest the file keeps.
    return Logout::onFile(Logout::Kind::Form, QNCarrierSession::loginUrlOnFile("CMCC")).value();
}

std::string QNCMCCWisprParam::getCMCCLogoutUrl() {
    std::optional<platform::Json> form = getCMCCLoginParam();
    if (!form || !form->is_object()) return std::string();
    auto action = form->find("action");
    if (action == form->end() || !action->is_string() || action->get<std::string>().empty()) return std::string();

    std::string url = action->get<std::string>();
    for (const auto& [name, value] : QNHTTPUtil::formFieldPairs(*form)) {
        if (name == kPasswordField) continue;
        // The first field opens the query unless the action already has one: "/out" with a=1 and
        // b=2 becomes "/out?a=1&b=2", while "/out?x=0" continues with "&a=1".
        url += url.find('?') == std::string::npos ? "?" : "&";
        url += encodeString(name) + "=" + encodeString(value);
    }
    QNCommon::addLog("登出地址: " + url);
    return url;
}

std::string QNCMCCWisprParam::encodeString(const std::string& text) { return platform::escapeQueryValue(text); }
