/*
 * Runs the start-up tasks and turns their replies into stored settings and a report to the
 * delegate. Each starter tags its request with the task's type and the current run number;
 * requestFinished and requestFailed read the tag back, pick the handler and count the registration
 * or location task only if the run still matches. beginRun must precede the starters, which copy
 * the run number and may count a task at once. Apart from the runs, a counter of registrations in
 * flight and a list of waiters let other work hold until a registration has ended.
 */
#include "core/QNManager.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/QNBaseProcotol.h"
#include "core/QNCommon.h"
#include "core/QNConfigProtocol.h"
#include "core/QNInitBean.h"
#include "core/QNInitProtocol.h"
#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"
#include "core/QNUploadToken.h"
#include "core/ReplyFields.h"
#include "platform/config/AppConfig.h"
#include "platform/device/DeviceInfo.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/Http.h"

namespace {

constexpr const char* kRunKey = "initRun";

// Guards the creation and replacement of gShared; the coordinator's own counters have no lock and
// rely on the main thread.
std::mutex gSharedMu;
std::shared_ptr<QNManager> gShared;

// Registrations sent and not yet answered, and who waits for them to end
// (main thread only).
int gRegistrationsInFlight = 0;
std::vector<std::function<void()>> gRegistrationWaiters;

// With two registrations in flight, the first to end releases the waiters if a client id is stored
// by then; otherwise they stay until the second ends too.
void registrationEnded() {
    if (gRegistrationsInFlight > 0) --gRegistrationsInFlight;
    if (gRegistrationsInFlight > 0 && QNSettingData::getCID().empty()) return;
    // The list is taken over before any waiter runs, so one that registers a new waiter adds to a
    // fresh list and not to the one being walked.
    auto waiters = std::move(gRegistrationWaiters);
    gRegistrationWaiters.clear();
    for (auto& waiter : waiters) waiter();
}

// The registration and the location lookup decide a run's report.
constexpr int32_t kCountedTasks = 2;

std::map<std::string, std::string> installAttributes(const char* buildKey) {
    return {{buildKey, QNCommon::getAppBuild()}, {"iosVersion", QNCommon::getIOSVersion()}};
}

// The system version's leading number, "9.3.5" reading 9.3.
double systemVersionNumber() {
    // strtod stops at the second point. Text without a leading number gives 0, which fails the
    // test for version 6 in initializeApplication.
    std::string version = QNCommon::getIOSVersion();
    return std::strtod(version.c_str(), nullptr);
}

// A missing or non-text tag reads as empty, which matches no task and lands in the last branch of
// the reply methods.
std::string tagOf(const platform::Json& userInfo) {
    if (!userInfo.is_object()) return {};
    auto it = userInfo.find("requestType");
    return it != userInfo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// run_ starts at 0 and only grows, so the -1 given for a missing or non-integer run never equals
// the current one.
int64_t runOf(const platform::Json& userInfo) {
    if (!userInfo.is_object()) return -1;
    auto it = userInfo.find(kRunKey);
    return it != userInfo.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
}

}  // namespace

std::shared_ptr<QNManager> QNManager::sharedInstance() {
    std::lock_guard<std::mutex> lock(gSharedMu);
    if (!gShared) gShared = std::make_shared<QNManager>();
    return gShared;
}

void QNManager::resetForTests() {
    std::lock_guard<std::mutex> lock(gSharedMu);
    gShared.reset();
    gRegistrationsInFlight = 0;
    gRegistrationWaiters.clear();
}

bool QNManager::registrationUnderWay() { return gRegistrationsInFlight > 0; }

void QNManager::whenRegistrationEnds(double maxSeconds, std::function<void()> then) {
    if (!then) return;
    if (!registrationUnderWay()) {
        then();
        return;
    }
    // Whichever comes first runs it: the end of the registration or the
    // time limit.
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    // The waiter list and the timer each hold a copy of run, but both share one function through
    // once. Emptying it before the call makes the other copy do nothing, even if fn itself sets
    // that copy off.
    auto run = [once] {
        if (!*once) return;
        auto fn = std::move(*once);
        *once = nullptr;
        fn();
    };
    gRegistrationWaiters.push_back(run);
    // After a timeout the waiter stays in the list until the registrations end, and its emptied
    // function then does nothing.
    platform::MainLoop::main().postAfter(maxSeconds, run);
}

platform::Json QNManager::tagFor(const char* requestType, int64_t run) {
    return platform::Json{{"requestType", requestType}, {kRunKey, run}};
}

// When run_ goes from 1 to 2, a reply still tagged 1 no longer passes the counted test, so it
// cannot complete the new run's pair.
void QNManager::beginRun(std::weak_ptr<QNManagerDelegate> delegate) {
    ++run_;
    nDealTaskCount_ = 0;
    nFailedTaskCount_ = 0;
    delegate_ = std::move(delegate);
}

void QNManager::finishedTask() { countTask(true); }

void QNManager::failedTask() { countTask(false); }

void QNManager::countTask(bool success) {
    if (success) {
        ++nDealTaskCount_;
    } else {
        ++nFailedTaskCount_;
    }
    // Equality makes the report come once: one success and one failure add up to 2 and report,
    // while a third count makes 3 and stays silent.
    if (nDealTaskCount_ + nFailedTaskCount_ != kCountedTasks) return;
    // The delegate is held weakly and may be gone by now; the locked pointer keeps it alive
    // through its callback.
    std::shared_ptr<QNManagerDelegate> delegate = delegate_.lock();
    if (!delegate) return;
    // A run succeeds only when both of its tasks did: a finished lookup must
    // not hide a failed registration.
    if (nFailedTaskCount_ == 0) {
        delegate->onMangerFinished();
    } else {
        delegate->onMangerFailed();
    }
}

void QNManager::initializeApplication() {
    std::shared_ptr<QNManager> manager = sharedInstance();
    std::string cid = QNSettingData::getCID();
    // Registration is skipped only when all four conditions hold. A stored id of "0" fails the
    // last one, so the device registers again.
    if (!QNSettingData::getPrivateKey().empty() && !cid.empty() && QNSettingData::isPrivateKeyValid() &&
        core::reply::leadingInteger(cid).value_or(0) >= 1) {
        manager->finishedTask();
        return;
    }

    const platform::DeviceInfo& device = platform::DeviceInfo::current();
    const std::string& openUDID = device.openDeviceIdentifier();
    const std::string mac = QNCommon::macaddress();

    auto request = std::make_shared<QNInitProtocol>();
    request->setBaseUrlWithHostPath(QNHostKind::ApiTls, "ics/iosinstall");
    request->addParamValue("macAddress", mac);
    request->addParamValue("openUDID", openUDID);
    // iOS offers the advertising and vendor identifiers only from version 6 on.
    if (systemVersionNumber() >= 6) {
        request->addParamValue("idfa", device.advertisingIdentifier());
        request->addParamValue("idfv", device.vendorIdentifier());
    }
    request->addParamValue("curVersion", QNCommon::getAppVersion());
    request->addParamValue("versionCode", QNCommon::getAppBuild());
    request->addParamValue("osVersion", QNCommon::getIOSVersion());
    std::optional<std::string> carrier = QNCommon::getCellularProviderName();
    request->addParamValue("operatorName", carrier && !carrier->empty() ? *carrier : std::string("N/A"));
    request->addParamValue("channel", "appstore");
    request->addParamValue("pv", "7");
    request->addParamValue("model", platform::DeviceInfo::model());
    const std::string separator = platform::AppConfig::get().string("keys.registrationSeparator");
    // Enciphers the same openUDID and mac values that went out as parameters above, joined by the
    // configured separator, under a key that getLK gives for openUDID.
    request->addParamValue("checksum",
                           QNSecureUtil::AESEncryptKey(openUDID + separator + mac, QNSecureUtil::getLK(openUDID)));
    request->setDelegate(manager);
    request->setUserInfo(tagFor(REQUEST_INIT_APPLICATION, manager->run_));
    // Counted before the start: if the request failed before startRequest returned,
    // registrationEnded() would find a count of 0, and the increment after it would leave a
    // registration in flight for good.
    ++gRegistrationsInFlight;
    request->startRequest(false);
}

void QNManager::initLocationWithNet() {
    std::shared_ptr<QNManager> manager = sharedInstance();
    std::optional<std::string> byAc = QNSettingData::getUserLoactionByAcName();
    // Either a location from getUserLoactionByAcName or a stored province makes the lookup
    // unnecessary, and the task counts as finished without a request.
    if ((byAc && !byAc->empty()) || !QNSettingData::getUserProvince().empty()) {
        manager->finishedTask();
        return;
    }
    platform::HttpRequest http;
    http.url = platform::AppConfig::get().string("services.ipLocation") + QNHTTPUtil::kLocationPath;
    http.followRedirects = false;
    http.userAgent = QNHTTPUtil::clientUserAgent();
    platform::Json userInfo = tagFor(REQUEST_INIT_LOCATION, manager->run_);
    // http is moved into start() below, so the address is copied out first for makeReply.
    std::string url = http.url;
    // No delegate is set here: the callback builds a tagged reply and calls the delegate methods
    // itself, so the lookup ends on the same path as the other tasks. Its shared pointer keeps the
    // manager alive until the answer.
    platform::Http::start(std::move(http), [manager, userInfo, url](const platform::HttpResponse& response) {
        auto reply = QNBaseProcotol::makeReply(url, userInfo, response);
        // A location service that names no charset still sends UTF-8 (浙江).
        reply->responseString = QNHTTPUtil::jsonReplyText(response);
        if (reply->error) {
            manager->requestFailed(reply);
        } else {
            manager->requestFinished(reply);
        }
    });
}

void QNManager::initClientConfig() {
    std::shared_ptr<QNManager> manager = sharedInstance();
    auto request = std::make_shared<QNConfigProtocol>();
    request->setDelegate(manager);
    // The run travels in the tag but is not consulted for this task, which adds to neither
    // counter.
    request->setUserInfo(tagFor(REQUEST_INIT_CLIENT_CONFIG, manager->run_));
    request->startRequest(true);
}

void QNManager::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const std::string tag = tagOf(request->userInfo);
    const bool counted = runOf(request->userInfo) == run_;
    if (tag == REQUEST_INIT_APPLICATION) {
        onRegistration(request, counted);
        // Must follow onRegistration: registrationEnded() looks at the stored client id, and the
        // waiters it releases should find the new one in place.
        registrationEnded();
    } else if (tag == REQUEST_INIT_LOCATION) {
        onLocation(request, counted);
    } else if (tag == REQUEST_INIT_CLIENT_CONFIG) {
        onClientConfig(request);
    } else {
        finishedTask();
    }
}

void QNManager::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const std::string tag = tagOf(request->userInfo);
    const bool counted = runOf(request->userInfo) == run_;
    if (tag == REQUEST_INIT_APPLICATION) {
        QNCommon::mobClickEventAttributes("ios_monitor_init_application_fail", installAttributes("versionCode"));
        // Added for replies of an earlier run as well; the next registration that succeeds clears
        // the count.
        QNSettingData::addInitFailTimes();
        if (counted) failedTask();
        registrationEnded();
    } else if (tag == REQUEST_INIT_LOCATION) {
        QNCommon::mobClickEventAttributes("ios_monitor_init_location_fail", installAttributes("versionCode"));
        if (counted) failedTask();
    } else if (tag == REQUEST_INIT_CLIENT_CONFIG) {
        // The configuration is optional; the next start-up asks again.
    } else {
        failedTask();
    }
}

// Deciphers the reply with the device identifier followed by getLK() as password, and stores the
// credentials only if the result parses into a usable bean.
void QNManager::onRegistration(const std::shared_ptr<QNHTTPRequest>& request, bool counted) {
    const std::string password = platform::DeviceInfo::current().openDeviceIdentifier() + QNSecureUtil::getLK();
    std::optional<std::string> plain = QNSecureUtil::AESDecryptKey(request->responseString, password);
    QNInitBean bean;
    bean.initWithJsonString(plain);
    // The bean is valid by its key alone, so the id needs its own test: a key with cid 0 is
    // refused here, as initializeApplication would not accept that id at the next start.
    if (!bean.valid() || bean.cid <= 0) {
        if (counted) failedTask();
        return;
    }
    // The stored key is enciphered under the client id: the id goes first.
    QNSettingData::setCID(std::to_string(bean.cid));
    QNSettingData::setPrivateKey(bean.key.value_or(""));
    // initializeApplication trusts the stored pair only while this flag is set, so it is raised
    // after both values are written.
    QNSettingData::savePrivateKeyValid(true);
    QNSettingData::clearInitFailTimes();
    QNUploadToken::UploadToken();
    if (counted) finishedTask();
}

void QNManager::onLocation(const std::shared_ptr<QNHTTPRequest>& request, bool counted) {
    std::optional<platform::Json> reply = platform::parseJson(request->responseString);
    if (reply && reply->is_object()) {
        QNSettingData::setUserProvince(core::reply::textOf(*reply, "province"));
        QNSettingData::setUserCity(core::reply::textOf(*reply, "city"));
    }
    // An answer that arrived counts as finished even when its text cannot be read; the stored
    // province and city then stay as they were.
    if (counted) finishedTask();
}

void QNManager::onClientConfig(const std::shared_ptr<QNHTTPRequest>& request) {
    std::optional<platform::Json> config = platform::parseJson(request->responseString);
    // Only a real configuration replaces the stored one: an error reply
    // ({"code": 205, ...}) or an empty object must not.
    if (!config || !config->is_object() || config->empty()) return;
    // A configuration without a code is accepted. If there is one it must be 100, and a code that
    // cannot be read counts as 0 and is refused.
    if (config->contains("code") && core::reply::integerOf(*config, "code").value_or(0) != 100) return;
    QNSettingData::saveClientConfig(config);
}
