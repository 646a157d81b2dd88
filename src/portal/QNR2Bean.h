#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/QNBaseBean.h"
#include "core/QNCarrierSession.h"
#include "core/QNCountBean.h"

// The reply to a lent-account request. A granting reply (code 100, 102 or
// 200) that carries a session id and an account that deciphers is valid
// and hands out the grant's session state (grant), which the session's
// owner keeps; a refusal that carries data stores its reason. The account
// itself is deciphered into countBean, kept in memory only, and never
// stored here.
class QNR2Bean : public QNBaseBean {
public:
    int32_t code = 0;
    std::optional<std::string> codeDesc;
    std::optional<std::string> sessionId;
    std::string rid = "0";
    std::optional<std::string> ssid;
    std::optional<std::string> logoutUrl;
    int64_t duration = 0;       // seconds
    int64_t totalDuration = 0;  // seconds
    std::optional<std::string> allowLocation;
    std::optional<std::string> allowHost;
    std::optional<std::string> data;  // the account, enciphered
    // The deciphered account; no user name when the data did not decipher.
    std::shared_ptr<QNCountBean> countBean;
    // A granting reply no session could run on: durations not usable (a
    // granted duration, or a total other than 0, that is not above 0 and
    // within the longest grant, core/LentGrant.h), no session id the
    // reports could go under, or an account that is missing or does not
    // decipher. It is refused: nothing stored, the record invalid.
    bool refusedGrant = false;
    // A valid grant's session state (its session id, account id, code and
    // durations), for the session's owner to save with the account; the
    // reply itself writes none of it.
    std::optional<QNCarrierSession::Grant> grant;

    static bool isGrantCode(int32_t code) { return code == 100 || code == 102 || code == 200; }
    // Whether a session can run on these durations (see refusedGrant).
    // A total of 0 (or none) is no total: the granted duration is then the
    // session's length.
    static bool usableDurations(int64_t duration, int64_t totalDuration);

    void initDataWithJSON(const std::optional<platform::Json>& json) override;

    // The account inside lent-account data: AES under the client id and the
    // local key, then RSA with the installation's key, then JSON. A record
    // without an account when any step fails.
    static std::shared_ptr<QNCountBean> decipherAccount(const std::string& data);
};
