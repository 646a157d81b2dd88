/*
 * Aims the sign-in request at the account host and fills in its two parameters; the constructor
 * does not send it.
 */
#include "core/QNLoginProtocol.h"


QNLoginProtocol::QNLoginProtocol(const std::optional<std::string>& userPhone, const std::optional<std::string>& pass) {
    setBaseUrlWithHostPath(QNHostKind::Account, "auth/login");
    addParamValue("mobileNum", userPhone);
    addParamValue("password", pass);
}
