#include "portal/QNCMCCWisprParam.h"

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"

namespace {

constexpr const char* kFormKey = QNCarrierSession::kLogoutForm;
constexpr const char* kPasswordField = "PWD";
// The password fields of the China Mobile portals' login forms.
constexpr const char* kPasswordFields[] = {"PWD", "pwd", "userPwd", "userpwd", "bpssBUSPWD"};

}  // namespace

QNCarrierSession::PortalLogout QNCMCCWisprParam::logoutToKeep(const platform::Json& form) {
    platform::Json kept = form;
    if (kept.is_object()) {
        for (const char* field : kPasswordFields) kept.erase(field);
    }
    return QNCarrierSession::PortalLogout::form(std::move(kept));
}

std::optional<platform::Json> QNCMCCWisprParam::getCMCCLoginParam() {
    std::optional<platform::Json> form = platform::UserDefaults::standard().object(kFormKey);
    if (!form || !form->is_object()) return form;
    // Earlier builds kept the action as the page wrote it ("logout.do"), and
    // such a session could never be closed. It resolves against the portal
    // address its login posted to, the nearest this store keeps to the page
    // it came from.
    auto action = form->find("action");
    if (action == form->end() || !action->is_string() || action->get<std::string>().empty()) return form;
    if (!platform::urlScheme(action->get<std::string>()).empty()) return form;
    std::optional<QNCarrierSession::Record> session = QNCarrierSession::fromFile();
    if (session && platform::equalsIgnoringCase(session->type, "CMCC") && !session->loginUrl.empty()) {
        *action = platform::resolveUrl(session->loginUrl, action->get<std::string>());
    }
    return form;
}

std::string QNCMCCWisprParam::getCMCCLogoutUrl() {
    std::optional<platform::Json> form = getCMCCLoginParam();
    if (!form || !form->is_object()) return std::string();
    auto action = form->find("action");
    if (action == form->end() || !action->is_string() || action->get<std::string>().empty()) return std::string();

    std::string url = action->get<std::string>();
    for (const auto& [name, value] : QNHTTPUtil::formFieldPairs(*form)) {
        if (name == kPasswordField) continue;
        url += url.find('?') == std::string::npos ? "?" : "&";
        url += encodeString(name) + "=" + encodeString(value);
    }
    QNCommon::addLog("登出地址: " + url);
    return url;
}

std::string QNCMCCWisprParam::encodeString(const std::string& text) { return platform::escapeQueryValue(text); }
