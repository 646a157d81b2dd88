/*
 * Runs blocking HTTP exchanges on the calling thread. A portal helper picks a Preset, makeRequest
 * turns it into a platform request, run performs it and toResult reduces the reply to an error or
 * to its status, text, headers and address; form posts pass through postPairs on the way. Two GET
 * helpers work on the raw response instead, one to feed a delegate and the other to choose how the
 * body is decoded. The helpers hold no state of their own, but presets with persistence share the
 * process's cookie jar, so cookies set during a login reach later requests made with such presets.
 */
#include "core/QNHTTPUtil.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/config/AppConfig.h"
#include "platform/device/DeviceInfo.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Dns.h"
#include "platform/text/Charset.h"

namespace {

constexpr double kPostTimeout = 18;
constexpr double kLongTimeout = 15;

using Preset = QNHTTPPreset;

// The method is left at the request's default, which the GET helpers rely on; postPairs sets its
// own afterwards.
platform::HttpRequest makeRequest(const std::string& url, const Preset& p, const std::optional<std::string>& cookie) {
    platform::HttpRequest r;
    r.url = url;
    r.timeoutSeconds = p.timeout;
    r.followRedirects = p.followRedirects;
    // Only an absent agent falls back to the client's own; one that is present but empty is kept
    // as it is.
    r.userAgent = p.userAgent ? *p.userAgent : QNHTTPUtil::clientUserAgent();
    if (p.persistence) r.cookieJar = platform::CookieJar::shared();
    r.cookieHeader = cookie;
    r.headers = p.headers;
    return r;
}

QNHTTPResult toResult(const platform::HttpResponse& response) {
    QNHTTPResult result;
    // On an error the other fields stay absent, so statusCode() gives 0 and header() gives
    // nothing. A 404 or 500 is no error here and is passed on in full.
    if (response.error) {
        result.error = response.error;
        return result;
    }
    result.responseStatusCode = std::to_string(response.status);
    result.responseString = response.text;
    if (!response.headers.empty()) result.responseHeaders = response.headers;
    if (!response.effectiveUrl.empty()) result.responseUrl = response.effectiveUrl;
    return result;
}

QNHTTPResult run(const platform::HttpRequest& request) { return toResult(platform::Http::perform(request)); }

// The fields come by value so that they can be moved into the request; a caller passing a
// temporary, as postForm does, pays for no copy.
QNHTTPResult postPairs(const std::string& url, QNFormPairs fields, const std::optional<std::string>& cookie,
                       const Preset& preset) {
    platform::HttpRequest r = makeRequest(url, preset, cookie);
    r.method = "POST";
    r.formFields = std::move(fields);
    return run(r);
}

QNHTTPResult postForm(const std::string& url, const platform::Json& fields, const std::optional<std::string>& cookie,
                      const Preset& preset) {
    return postPairs(url, QNHTTPUtil::formFieldPairs(fields), cookie, preset);
}

// Type 2 stands apart: it uses no shared cookies, and a 302 comes back as the reply itself with
// its headers. Type 3 differs from the default in its agent only.
Preset presetForNetType(int netType) {
    Preset p;
    p.timeout = kPostTimeout;
    switch (netType) {
        case 2:
            p.userAgent = QNHTTPUtil::kDesktopAgent;
            p.persistence = false;
            p.followRedirects = false;
            break;
        case 3:
            p.userAgent = QNHTTPUtil::kDesktopAgent;
            break;
        default:  // 1, 4, 5 and anything else
            p.userAgent = QNHTTPUtil::kPortalAgent;
            break;
    }
    return p;
}

}  // namespace

int QNHTTPResult::statusCode() const {
    if (!responseStatusCode) return 0;
    return std::atoi(responseStatusCode->c_str());
}

std::optional<std::string> QNHTTPResult::header(std::string_view name) const {
    if (!responseHeaders) return std::nullopt;
    return responseHeaders->get(name);
}

QNFormPairs QNHTTPUtil::formFieldPairs(const platform::Json& fields) {
    // The form's target travels in "action" and is never a field of the post.
    QNFormPairs pairs;
    // Anything but an object, null included, gives no pairs, and the post then goes out without
    // fields.
    if (!fields.is_object()) return pairs;
    for (const auto& [name, value] : fields.items()) {
        if (name == "action") continue;
        if (value.is_string()) {
            pairs.emplace_back(name, value.get<std::string>());
        } else if (value.is_number() || value.is_boolean()) {
            // dump() writes the JSON text, so 5 becomes "5" and true becomes "true". Strings are
            // kept off this path because dump() would put quotes around them. Nulls, arrays and
            // nested objects match neither branch and are left out.
            pairs.emplace_back(name, value.dump());
        }
    }
    return pairs;
}

QNHTTPResult QNHTTPUtil::requestWithPreset(const std::string& url, const QNHTTPPreset& preset,
                                           const std::optional<std::string>& cookie) {
    return run(makeRequest(url, preset, cookie));
}

QNHTTPResult QNHTTPUtil::postFormWithPreset(const std::string& url, const QNFormPairs& fields,
                                            const QNHTTPPreset& preset, const std::optional<std::string>& cookie) {
    return postPairs(url, fields, cookie, preset);
}

std::string QNHTTPUtil::clientUserAgent() {
    return "QuorelWiFi/" + platform::DeviceInfo::appBuild() + " (Linux)";
}

std::string QNHTTPUtil::publicSiteIconUrl(size_t site) {
    std::vector<std::string> sites = platform::AppConfig::get().strings("services.probeSites");
    // An empty list ends here too, since even site 0 is then out of range.
    if (site >= sites.size()) return std::string();
    // Trailing slashes are cut before the path is joined, so "host//" and "host" both give
    // "host/favicon.ico".
    std::string base = sites[site];
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/favicon.ico";
}

QNHTTPResult QNHTTPUtil::requestFromUrl(const std::string& url) {
    Preset p;
    // With redirects off, a 302 reaches the caller with its Location header instead of the page
    // behind it.
    p.followRedirects = false;
    return run(makeRequest(url, p, std::nullopt));
}

QNHTTPResult QNHTTPUtil::requestFromUrlChinaNet(const std::string& url) {
    return run(makeRequest(url, Preset{}, std::nullopt));
}

QNHTTPResult QNHTTPUtil::requestWithUrlChinaNetUserAgent(const std::string& url, const std::string& userAgent) {
    Preset p;
    p.userAgent = userAgent;
    return run(makeRequest(url, p, std::nullopt));
}

QNHTTPResult QNHTTPUtil::requestLoginByFormChinaNetUserAgentWithUsernameWithPassword(const std::string& url,
                                                                                     const std::string& userAgent,
                                                                                     const std::string& username,
                                                                                     const std::string& password) {
    Preset p;
    p.timeout = kPostTimeout;
    p.userAgent = userAgent;
    platform::Json fields = {
        {"button", "Login"},
        {"Username", username},
        {"Password", password},
        {"FNAME", "0"},
        {"OriginatingServer", platform::AppConfig::get().string("services.originatingServer")},
    };
    // None of the five names is "action", so formFieldPairs keeps them all. No cookie is passed;
    // the preset's shared jar supplies any there are.
    return postForm(url, fields, std::nullopt, p);
}

QNHTTPPreset QNHTTPUtil::chinaNetLogoutPreset() {
    Preset p;
    p.timeout = kLongTimeout;
    p.userAgent = kChinaNetAgent;
    return p;
}

QNHTTPResult QNHTTPUtil::logoutChinaNetRequestWithUrl(const std::string& url) {
    // Status, headers and address are dropped below, so statusCode() is 0 even after a completed
    // logout; callers have to go by hasError() and the body text.
    QNHTTPResult full = run(makeRequest(url, chinaNetLogoutPreset(), std::nullopt));
    QNHTTPResult reduced;
    reduced.error = std::move(full.error);
    reduced.responseString = std::move(full.responseString);
    return reduced;
}

QNHTTPResult QNHTTPUtil::requestSynWithUrlCookieUserAgent(const std::string& url,
                                                          const std::optional<std::string>& cookie,
                                                          const std::string& userAgent) {
    Preset p;
    p.followRedirects = false;
    // The caller's cookie travels alone: nothing is added from the shared jar, and cookies set by
    // the reply are not kept there.
    p.persistence = false;
    p.userAgent = userAgent;
    return run(makeRequest(url, p, cookie));
}

QNHTTPResult QNHTTPUtil::requestForLoginByFormWithFormFieldsCookie(const std::string& url,
                                                                   const platform::Json& formFields,
                                                                   const std::optional<std::string>& cookie) {
    // Redirects and the shared jar stay on by the preset's defaults, so a given cookie header
    // comes on top of the jar.
    Preset p;
    p.timeout = kPostTimeout;
    p.userAgent = kPortalAgent;
    return postForm(url, formFields, cookie, p);
}

QNHTTPResult QNHTTPUtil::requestForLoginByFieldPairsCookie(const std::string& url, const QNFormPairs& formFields,
                                                                   const std::optional<std::string>& cookie) {
    Preset p;
    p.timeout = kPostTimeout;
    p.userAgent = kPortalAgent;
    return postPairs(url, formFields, cookie, p);
}

QNHTTPResult QNHTTPUtil::requestLoginByDicWithFormFieldsCookie(const std::string& url,
                                                               const platform::Json& formFields,
                                                               const std::optional<std::string>& cookie) {
    // A second name for the same post: a change to the settings there applies here as well.
    return requestForLoginByFormWithFormFieldsCookie(url, formFields, cookie);
}

QNHTTPResult QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(const std::string& url,
                                                                    const platform::Json& formFields,
                                                                    const std::optional<std::string>& cookie,
                                                                    int netType) {
    return postForm(url, formFields, cookie, presetForNetType(netType));
}

QNHTTPResult QNHTTPUtil::requestSynByFieldPairsCookieNetType(const std::string& url, const QNFormPairs& formFields,
                                                                    const std::optional<std::string>& cookie,
                                                                    int netType) {
    return postPairs(url, formFields, cookie, presetForNetType(netType));
}

std::optional<std::string> QNHTTPUtil::requestSyncWithURLStringDelegateUserInfo(
    const std::string& url, const std::shared_ptr<QNHTTPRequestDelegate>& delegate, const platform::Json& userInfo) {
    Preset p;
    p.timeout = kLongTimeout;
    platform::HttpResponse response = platform::Http::perform(makeRequest(url, p, std::nullopt));

    if (delegate) {
        auto request = std::make_shared<QNHTTPRequest>();
        request->url = url;
        request->userInfo = userInfo;
        request->error = response.error;
        request->responseStatusCode = static_cast<int>(response.status);
        request->responseString = response.text;
        request->responseHeaders = response.headers;
        // The lambda holds both the delegate and the request by shared pointer, so they outlive
        // this call when delivery is queued.
        auto deliver = [delegate, request] {
            // Only an exchange that broke down counts as failed: a 404 goes to requestFinished,
            // although the return value is then nothing.
            if (request->error) {
                delegate->requestFailed(request);
            } else {
                delegate->requestFinished(request);
            }
        };
        // Held while posting: a test may replace the loop meanwhile.
        std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared();
        // On the loop thread the delegate is called at once. From another thread the call is
        // queued, and may run before or after this function returns.
        if (loop->isLoopThread()) {
            deliver();
        } else {
            loop->post(deliver);
        }
    }

    // Just 200 will do; a 204 or an unfollowed 304 gives nothing.
    if (response.error || response.status != 200) return std::nullopt;
    return response.text;
}

std::optional<platform::Json> QNHTTPUtil::initUserLocationRequest(const std::string& url) {
    Preset p;
    p.timeout = kLongTimeout;
    p.followRedirects = false;
    platform::HttpResponse response = platform::Http::perform(makeRequest(url, p, std::nullopt));
    // The status is not looked at: the body of a 404 or of an unfollowed 302 is parsed too, and
    // gives a value if it is JSON.
    if (response.error) return std::nullopt;
    return platform::parseJson(jsonReplyText(response));
}

std::string QNHTTPUtil::jsonReplyText(const platform::HttpResponse& response) {
    // The test is on the raw bytes, because text has already been through the reply's charset: a
    // UTF-8 "é" (C3 A9) read as Latin-1 would have become two characters.
    return platform::Charset::isValidUtf8(response.body) ? response.body : response.text;
}

std::optional<std::string> QNHTTPUtil::convertHostToIPAddress(const std::string& host) {
    std::vector<std::string> addresses = platform::resolveIPv4(host);
    if (addresses.empty()) return std::nullopt;
    // Takes the resolver's first answer and ignores the others, so a name with several addresses
    // is tried at one only.
    return addresses.front();
}
