#pragma once

#include <optional>
#include <string>

#include "core/QNCarrierSession.h"
#include "platform/text/Json.h"

// The China Mobile portal's logout form, kept from a login for the logout
// that may come much later, also after a restart: "action" (where the form
// goes) and the fields to post. It lives in the user-defaults store under
// "CMCC_LOGIN_PARAM_DIC" and is replaced by every China Mobile login; the
// carrier session (core/QNCarrierSession.h) alone writes it, with the
// outcome of the login whose answer left it.
class QNCMCCWisprParam {
public:
    // The form as the session keeps it, read on the page at pageAddress:
    // the portals' password fields ("PWD" and its kin) are never kept, as
    // the logout never needs them.
    static QNCarrierSession::PortalLogout logoutToKeep(const platform::Json& form, const std::string& pageAddress);
    // The saved form, read again as the session's logout is read; nothing
    // when none was saved, or its action is no web address. Earlier builds
    // kept the action as the page wrote it: a relative one reads against
    // the address the China Mobile session's login posted to.
    static std::optional<platform::Json> getCMCCLoginParam();
    // The saved "action" with every other field but "PWD" appended as a
    // query, names and values escaped; empty text when no form with an
    // action was saved.
    static std::string getCMCCLogoutUrl();
    // Percent-escapes a query name or value (UTF-8), reserved marks included.
    static std::string encodeString(const std::string& text);
};
