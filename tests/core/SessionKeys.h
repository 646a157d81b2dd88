#pragma once

#include <optional>
#include <string>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"

// The session's keys as the tests' fixtures set them up: through the
// carrier session's own events where one writes the key alone, else
// written as the session writes them. Only the session writes them in the
// application.
namespace session_keys {

// One event through a machine of its own, as an owner fires it.
inline void fire(const QNCarrierSession::Event& event) { QNCarrierSession().apply(event); }

inline void saveGrant(QNCarrierSession::Grant grant) {
    if (grant.savedAt.empty()) grant.savedAt = QNCommon::getTime();
    QNCarrierSession::Event e{QNCarrierSession::EventKind::GrantSaved};
    e.grant = std::move(grant);
    fire(e);
}

inline void clearGrant(const std::optional<std::string>& closing, bool spent) {
    QNCarrierSession::Event e{QNCarrierSession::EventKind::GrantCleared};
    e.grantClear = QNCarrierSession::GrantClear{closing, std::nullopt, spent};
    fire(e);
}

inline void saveIsLogined() {
    for (const std::string& mark : QNCarrierSession::deviceMarks()) core::settings::setText(mark, "1");
    core::settings::flushNow();
}

inline void clearLogined() { fire(QNCarrierSession::Event{QNCarrierSession::EventKind::MarksCleared}); }

// Nothing or the empty text clears the account; otherwise it is kept only
// for the codes of a granted account.
inline void saveR2CountDataTypeCode(const std::optional<std::string>& data, const std::optional<std::string>& type,
                                    int32_t code) {
    if (!data || data->empty()) {
        clearGrant(std::nullopt, false);
        return;
    }
    QNCarrierSession::Grant grant;
    grant.data = data;
    grant.type = type.value_or("");
    grant.code = code;
    saveGrant(grant);
}

inline void clearR2CountData() { clearGrant(std::nullopt, true); }

inline void saveR2SessionID(const std::optional<std::string>& sessionId) {
    QNCarrierSession::Grant grant;
    grant.sessionId = sessionId;
    saveGrant(grant);
}

inline void saveR2Duration(const std::optional<std::string>& seconds) {
    QNCarrierSession::Grant grant;
    grant.grantedSeconds = seconds;
    saveGrant(grant);
}

inline void saveR2TotalDuration(const std::optional<std::string>& seconds) {
    QNCarrierSession::Grant grant;
    grant.totalSeconds = seconds;
    saveGrant(grant);
}

// The logout a portal's answer left, as the session keeps it with the
// login's outcome: a China Mobile logout form (an object) or an address
// (nothing removes it).
inline void saveLogoutForm(const platform::Json& form) {
    core::settings::setObject(QNCarrierSession::kLogoutForm, form);
}
inline void saveLogoutUrl(const std::optional<std::string>& url) {
    core::settings::setText(QNCarrierSession::kLogoutUrl, url);
}

// What a login's attempt left for the session's logout, written as the
// session writes it with the login's outcome.
inline void keepLogout(const std::optional<QNCarrierSession::PortalLogout>& logout) {
    if (!logout) return;
    if (!logout->value()) {
        core::settings::remove(logout->key());
    } else if (logout->value()->is_string()) {
        core::settings::setText(logout->key(), logout->value()->get<std::string>());
    } else {
        core::settings::setObject(logout->key(), *logout->value());
    }
}

// The online clock starts now, as a check that finds the device logged out
// starts it.
inline void clearStartTime() { QNCarrierSession::foundLoggedOut(); }

// The online clock starts so that it counts the time already used of a
// grant whose total is larger than the time granted now.
inline void resetStartTime() {
    const int64_t total = core::settings::parseInt64(QNSettingData::getR2TotalDurationSeconds()).value_or(0);
    const int64_t granted = core::settings::parseInt64(QNSettingData::getR2DurationSeconds()).value_or(0);
    core::settings::setText("QN_NET_WORK_START_TIME",
                            std::to_string(QNCarrierSession::startOf(QNSettingData::getCurTime(), granted, total)));
}

// The lent account stays saved for that many minutes, as a heartbeat's
// reply keeps it.
inline void setR2LocalSaveTimeOut(int64_t minutes) {
    QNCarrierSession().moveDurations(std::nullopt, std::nullopt, std::nullopt, std::nullopt, minutes);
}

inline void saveCMCCLoginWithR2(bool withR2) { core::settings::setText("get_CMCC_lastlogin_user2", withR2 ? "Y" : "N"); }

inline void saveChinaNetLoginWithR2(bool withR2) {
    core::settings::setText("get_ChinaNet_lastlogin_user2", withR2 ? "Y" : "N");
}

}  // namespace session_keys

// A session's events as the fixtures fire them on its machine (an owner's,
// or one of the test's own), each through its one transition function.
namespace session_events {

using C = QNCarrierSession;

// The attempt is posted; the session it replaced when that one is owed its
// stop.
inline std::optional<C::Record> posted(C& session, const std::string& type, const std::string& sessionId, int64_t grantedSeconds,
                                       int64_t totalSeconds, int32_t code, const std::string& network,
                                       const std::string& loginUrl) {
    C::Event e{C::EventKind::Posted};
    e.attempt = {type, sessionId, grantedSeconds, totalSeconds, code, network, loginUrl};
    std::optional<C::Transition> t = session.apply(e);
    if (!t || t->report != C::Report::Stop) return std::nullopt;
    return t->reportFor;
}

// The portal accepted, now; the session's start.
inline int64_t accepted(C& session, const std::string& type, const std::string& sessionId, int64_t grantedSeconds,
                        int64_t totalSeconds, int32_t code) {
    C::Event e{C::EventKind::Accepted};
    e.attempt = {type, sessionId, grantedSeconds, totalSeconds, code, "", ""};
    e.now = QNSettingData::getCurTime();
    std::optional<C::Transition> t = session.apply(e);
    if (t && t->next) return t->next->start;
    std::optional<C::Record> r = session.current();
    return r ? r->start : 0;
}

inline void refused(C& session) { session.apply(C::Event{C::EventKind::Refused}); }

// The start report went out and its chain ended.
inline void startSent(C& session) {
    session.apply(C::Event{C::EventKind::StartSent});
    session.apply(C::Event{C::EventKind::StartAnswered});
}

// The stop report's chain ended.
inline void stopSent(C& session) { session.apply(C::Event{C::EventKind::StopAnswered}); }

inline void stopAsked(C& session, bool user) {
    C::Event e{C::EventKind::StopAsked};
    e.user = user;
    session.apply(e);
}

}  // namespace session_events
