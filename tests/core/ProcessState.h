#pragma once

#include "core/QNLoginInstance.h"
#include "core/QNManager.h"
#include "platform/net/CookieJar.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"

// What a process keeps beyond the home directory, back as a new process
// starts: the login holder, the start-up coordinator, the shared cookies,
// the analytics events and the sharing client's registrations, content and
// outbox.
inline void resetProcessState() {
    QNLoginInstance::resetForTests();
    QNManager::resetForTests();
    platform::CookieJar::shared()->clear();
    platform::Analytics::shared().clearForTests();
    platform::ShareClient::shared().resetForTests();
}
