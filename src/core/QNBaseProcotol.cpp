/*
 * Builds, signs and sends requests from one ordered parameter list. The constructor fills the
 * common pairs, subclasses add theirs, and each send refreshes "t" and "rnd" before the address
 * and the signed text are read from that list. Asynchronous sends go through send, which may first
 * park the request until registration ends and leaves the signing to the exchange;
 * startSyncRequest signs and sends on the calling thread. Both paths turn the response into a
 * reply record for the delegate.
 */
#include "core/QNBaseProcotol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/QNCommon.h"
#include "core/QNManager.h"
#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/Http.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"

QNBaseProcotol::QNBaseProcotol() {
    baseUrl_ = hostUrl(QNHostKind::Api);
    // An empty id becomes nothing, so no "cid" pair is added; waitsForClientId looks for exactly
    // that gap.
    addParamValue("cid", [] {
        std::string cid = QNSettingData::getCID();
        return cid.empty() ? std::nullopt : std::optional<std::string>(cid);
    }());
    addParamValue("versionCode", QNCommon::getAppBuild());
    addParamValue("pv", "7");
    addParamValue("osVersion", QNCommon::getIOSVersion());
    addParamValue("platform", "IOS");
    addParamValue("publishType", "appstore");
    std::optional<std::string> carrier = QNCommon::getCellularProviderName();
    addParamValue("operatorName", carrier && !carrier->empty() ? *carrier : std::string("N/A"));
}

QNBaseProcotol::~QNBaseProcotol() = default;

std::string QNBaseProcotol::hostUrl(QNHostKind kind) {
    const char* key = "hosts.api";
    switch (kind) {
        case QNHostKind::Api: key = "hosts.api"; break;
        case QNHostKind::ApiTls: key = "hosts.apiTls"; break;
        case QNHostKind::Account: key = "hosts.account"; break;
        case QNHostKind::Coupon: key = "hosts.coupon"; break;
        case QNHostKind::Info: key = "hosts.info"; break;
        case QNHostKind::Pay: key = "hosts.pay"; break;
    }
    // The loop below strips trailing slashes because setBaseUrlWithHostPath adds its own: "host//"
    // with path "a/b" gives "host/a/b".
    std::string url = platform::AppConfig::get().string(key);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void QNBaseProcotol::setBaseUrlWithHostPath(QNHostKind kind, const std::string& path) {
    baseUrl_ = hostUrl(kind) + "/" + path;
}

// The search keeps names unique and a replaced value in its old place, so the order stays stable.
// An empty string counts as a value and is stored.
void QNBaseProcotol::addParamValue(const std::string& name, const std::optional<std::string>& value) {
    if (!value) return;
    for (auto& [key, current] : conParams_) {
        if (key == name) {
            current = *value;
            return;
        }
    }
    conParams_.emplace_back(name, *value);
}

std::optional<std::string> QNBaseProcotol::param(const std::string& name) const {
    for (const auto& [key, value] : conParams_) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string QNBaseProcotol::encodeString(const std::string& value) { return platform::escapeQueryValue(value); }

// Only values are escaped, so names must already fit a URL. Pairs a=1 and b=2 turn base "x" into
// "x?a=1&b=2", or "x&a=1&b=2" when prefixed.
std::string QNBaseProcotol::getFullUrlWithBasePrefixed(const std::string& base, bool prefixed) const {
    if (conParams_.empty()) return base;
    std::string url = base;
    bool first = true;
    for (const auto& [name, value] : conParams_) {
        url += first ? (prefixed ? "&" : "?") : "&";
        first = false;
        url += name;
        url += '=';
        url += encodeString(value);
    }
    return url;
}

// The trailing "&" belongs to the signed text: a=1 and b=2 give "a=1&b=2&", unlike in the address.
// An empty list gives a lone "&".
std::string QNBaseProcotol::getQueryString() const {
    std::string text;
    for (const auto& [name, value] : conParams_) {
        text += name;
        text += '=';
        text += encodeString(value);
        text += '&';
    }
    return text.empty() ? std::string("&") : text;
}

void QNBaseProcotol::appendRandParam() {
    addParamValue("t", QNCommon::getTime());
    char rnd[32];
    std::snprintf(rnd, sizeof rnd, "%f", QNCommon::getRandrom());
    addParamValue("rnd", std::string(rnd));
}

// Joining with "&" needs an address that already has a query; unsignedAddress ensures one by
// adding "rnd" first.
std::string QNBaseProcotol::withChecksum(const std::string& address, const std::string& signature) {
    return address + "&checksum=" + encodeString(signature);
}

std::string QNBaseProcotol::unsignedAddress() {
    appendRandParam();
    return getFullUrlWithBasePrefixed(baseUrl_, false);
}

// unsignedAddress must run before getQueryString: it renews "t" and "rnd", and the signature has
// to cover the values the address carries.
std::string QNBaseProcotol::buildAddress(bool sign) {
    std::string address = unsignedAddress();
    return sign ? withChecksum(address, QNSecureUtil::signedString(getQueryString())) : address;
}

// Static, so a reply can still be built after the request itself was dropped.
std::shared_ptr<QNHTTPRequest> QNBaseProcotol::makeReply(const std::string& url, const platform::Json& userInfo,
                                                         const platform::HttpResponse& response) {
    auto reply = std::make_shared<QNHTTPRequest>();
    reply->url = url;
    reply->userInfo = userInfo;
    reply->error = response.error;
    reply->responseStatusCode = static_cast<int>(response.status);
    reply->responseString = response.text;
    reply->responseHeaders = response.headers;
    return reply;
}

// True means the send now belongs to the registration's callback and the caller must not send as
// well.
bool QNBaseProcotol::waitsForClientId(bool sign, double timeoutSeconds) {
    if (!sign || !QNManager::registrationUnderWay()) return false;
    std::optional<std::string> cid = param("cid");
    if (cid && !cid->empty()) return false;
    // The server refuses a signed request without the client id (or reads
    // it as an unknown user): the one being fetched is waited for, as long
    // as the request itself would have waited for its answer.
    auto waiting = std::make_shared<Wait>();
    waiting_ = waiting;
    // Keeps the request alive through the wait if its owner drops it; this throws unless a
    // shared_ptr owns the request.
    auto self = shared_from_this();
    QNManager::whenRegistrationEnds(timeoutSeconds, [self, waiting, sign, timeoutSeconds] {
        // Off means stopRequest came first: the parked send is dropped and the delegate hears
        // nothing.
        if (!waiting->on) return;
        waiting->on = false;
        if (std::string known = QNSettingData::getCID(); !known.empty()) {
            auto it = std::find_if(self->conParams_.begin(), self->conParams_.end(),
                                   [](const auto& p) { return p.first == "cid"; });
            // An empty "cid" is filled in place; a missing one goes to the front, where the
            // constructor would have put it.
            if (it != self->conParams_.end()) it->second = known;
            else self->conParams_.insert(self->conParams_.begin(), {"cid", known});
        }
        // Passing false for mayWait sends the request even if registration brought no id, instead
        // of parking it again.
        self->send(sign, timeoutSeconds, false);
    });
    return true;
}

void QNBaseProcotol::send(bool sign, double timeoutSeconds, bool mayWait) {
    // Zero, negative, infinite and NaN time-outs become 15 s here, before the wait uses the number
    // too.
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds <= 0) timeoutSeconds = kDefaultTimeout;
    if (mayWait && waitsForClientId(sign, timeoutSeconds)) return;
    // The address and the key are taken here, in call order, as buildAddress
    // takes them; only the RSA operation is left to the exchange's thread.
    auto address = std::make_shared<std::string>(unsignedAddress());
    std::function<void(platform::HttpRequest&)> signAddress;
    if (sign) {
        // The query and key are copies, so later parameter changes cannot alter this signature.
        // The signed address goes into the shared string, which onDone reads for the reply's url.
        signAddress = [address, query = getQueryString(),
                       key = QNSecureUtil::storedSigningKey()](platform::HttpRequest& request) {
            *address = withChecksum(*address, QNSecureUtil::signedStringWithKey(query, key));
            request.url = *address;
        };
    }
    // The exchange holds its delegate weakly: a delegate usually keeps its
    // request, and its owner decides how long it lives, not the network.
    std::weak_ptr<QNHTTPRequestDelegate> delegate = delegate_;

    platform::HttpRequest http;
    http.url = *address;
    http.timeoutSeconds = timeoutSeconds;
    http.userAgent = QNHTTPUtil::clientUserAgent();
    http.tlsHostName = tlsHostName_;

    // The reply comes through the main loop after the exchange, so the
    // signed address is complete when it is read here.
    auto onDone = [delegate, userInfo = userInfo_, address](const platform::HttpResponse& response) {
        // The lock keeps the delegate alive until its callback returns, even if its owner lets go
        // meanwhile.
        std::shared_ptr<QNHTTPRequestDelegate> target = delegate.lock();
        if (!target) return;
        auto reply = makeReply(*address, userInfo, response);
        // Only response.error decides: a status such as 404 without an error reaches
        // requestFinished, so delegates must check responseStatusCode themselves.
        if (reply->error) {
            target->requestFailed(reply);
        } else {
            target->requestFinished(reply);
        }
    };
    // request_ holds just the latest exchange, the one stopRequest cancels.
    request_ = platform::Http::start(std::move(http), std::move(signAddress), std::move(onDone));
}

void QNBaseProcotol::startRequest(bool sign) { send(sign, kDefaultTimeout); }

void QNBaseProcotol::startRequestWithTimeOutSeconds(double seconds) { send(true, seconds); }

// Unlike send, this never waits for the client id, and it holds the delegate strongly until the
// reply is delivered.
std::optional<std::string> QNBaseProcotol::startSyncRequest(bool sign) {
    std::string address = buildAddress(sign);
    std::shared_ptr<QNHTTPRequestDelegate> delegate = delegate_.lock();
    std::optional<std::string> body;
    if (!tlsHostName_) {
        body = QNHTTPUtil::requestSyncWithURLStringDelegateUserInfo(address, delegate, userInfo_);
    } else {
        // The backup address over TLS: the helper cannot name the host to
        // verify, so the same exchange is made here with that name.
        platform::HttpRequest http;
        http.url = address;
        http.timeoutSeconds = kDefaultTimeout;
        http.userAgent = QNHTTPUtil::clientUserAgent();
        http.tlsHostName = tlsHostName_;
        platform::HttpResponse response = platform::Http::perform(http);
        if (delegate) {
            auto reply = makeReply(address, userInfo_, response);
            auto deliver = [delegate, reply] {
                if (reply->error) {
                    delegate->requestFailed(reply);
                } else {
                    delegate->requestFinished(reply);
                }
            };
            // Held while posting: a test may replace the loop meanwhile.
            std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared();
            // On the loop thread the delegate is told before this method returns; from another
            // thread the body may be returned first.
            if (loop->isLoopThread()) {
                deliver();
            } else {
                loop->post(deliver);
            }
        }
        // Stricter than the delegate's path: status 204 returns nothing here, yet the delegate
        // gets requestFinished.
        if (!response.error && response.status == 200) body = response.text;
    }
    return body;
}

// Not a plain getter: each call rewrites "t" and "rnd" in the parameters.
std::string QNBaseProcotol::getFinalUrl() { return buildAddress(true); }

// Covers both stages: the flag stops a parked send, cancel stops an exchange already started.
void QNBaseProcotol::stopRequest() {
    if (auto waiting = waiting_.lock()) waiting->on = false;
    if (request_) request_->cancel();
}

// Call before sending, since an address already built does not change.
void QNBaseProcotol::changeHostToBak() {
    if (baseUrl_.empty()) return;
    std::optional<platform::Url> url = platform::Url::parse(baseUrl_);
    if (!url || url->host.empty()) return;
    std::string backup = platform::AppConfig::get().string("hosts.backupIPv4");
    // Without a configured backup, or when already aimed at it, nothing changes, so repeated calls
    // are harmless.
    if (backup.empty() || url->host == backup) return;

    // A colon within the host marks an IPv6 literal, which the address writes in brackets; they
    // are replaced along with it.
    const bool ipv6 = url->host.find(':') != std::string::npos;
    platform::replaceAll(baseUrl_, ipv6 ? "[" + url->host + "]" : url->host, backup);
    // Only the first name is kept, and an IPv6 literal has no name to verify.
    if (url->scheme == "https" && !ipv6 && !tlsHostName_) tlsHostName_ = url->host;
}
