#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/Http.h"
#include "platform/net/HttpHeaders.h"
#include "platform/text/Json.h"

// What a synchronous helper of QNHTTPUtil hands back instead of failing:
// either the error alone, or the status, body text and headers of a
// completed exchange, whatever its status.
struct QNHTTPResult {
    std::optional<platform::HttpError> error;
    std::optional<std::string> responseStatusCode;  // decimal text, "302"
    std::optional<std::string> responseString;      // body decoded by the Content-Type charset
    // Case-insensitive lookup, as the platform's header dictionary; absent
    // when the reply had no header fields.
    std::optional<platform::HttpHeaders> responseHeaders;
    // The address the reply came from: past the redirects the client
    // followed, so that a page's relative addresses resolve as a browser
    // would resolve them. Nothing when the exchange failed.
    std::optional<std::string> responseUrl;

    bool hasError() const { return error.has_value(); }
    // The status as an integer, 0 when there is none.
    int statusCode() const;
    // A header field of responseHeaders; nothing when absent.
    std::optional<std::string> header(std::string_view name) const;
};

// Form fields in the order they are posted.
using QNFormPairs = std::vector<std::pair<std::string, std::string>>;

// The client settings of one helper. Certificates are verified whatever a
// portal would rather have.
struct QNHTTPPreset {
    double timeout = 10;
    bool followRedirects = true;
    // Cookies kept in and sent from the process's shared cookie store.
    bool persistence = true;
    std::optional<std::string> userAgent;  // nothing: the client's own
    std::vector<std::pair<std::string, std::string>> headers;
};

// One exchange as a request's delegate sees it: where it went, the caller's
// user information, and its outcome.
struct QNHTTPRequest {
    std::string url;
    platform::Json userInfo;  // null when none was attached
    std::optional<platform::HttpError> error;
    int responseStatusCode = 0;
    std::string responseString;
    platform::HttpHeaders responseHeaders;
};

// Receives the outcome of a request on the main thread.
class QNHTTPRequestDelegate {
public:
    virtual ~QNHTTPRequestDelegate() = default;
    virtual void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) { (void)request; }
    virtual void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) { (void)request; }
};

// The blocking HTTP exchanges with everything that is not the maker's server:
// portals, probe sites, the clock check and the location lookup. Each helper
// fixes the settings a portal needs (method, time-out, redirects, User-Agent,
// cookie persistence); callers pick a helper rather than setting them.
// TLS certificates are always verified.
class QNHTTPUtil {
public:
    // The User-Agents the portals are spoken to with: a carrier client's, the
    // China Telecom client's, and a desktop browser's.
    static constexpr const char* kPortalAgent = "G3WLAN";
    static constexpr const char* kChinaNetAgent = "CDMA+WLAN";
    static constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
    // The lookup on the IP-location service ("services.ipLocation") that
    // names the device's province and city.
    static constexpr const char* kLocationPath = "/iplookup/iplookup.php?format=json";

    // The User-Agent the HTTP client sends when a helper names none.
    static std::string clientUserAgent();
    // "/favicon.ico" on a public web site of the configuration
    // ("services.probeSites"), the address the probes and the clock check
    // fetch. Site 0 unless another is asked for; "" when there is none.
    static std::string publicSiteIconUrl(size_t site = 0);

    // A form dictionary's fields as posted: every entry but "action" (the
    // form's target), numbers and flags as their text, in the dictionary's order.
    static QNFormPairs formFieldPairs(const platform::Json& formFields);
    // The exchanges of the helpers below, for engines whose portal wants
    // settings of their own: a GET, and a form POST of the given pairs.
    static QNHTTPResult requestWithPreset(const std::string& url, const QNHTTPPreset& preset,
                                          const std::optional<std::string>& cookie = std::nullopt);
    static QNHTTPResult postFormWithPreset(const std::string& url, const QNFormPairs& fields,
                                           const QNHTTPPreset& preset,
                                           const std::optional<std::string>& cookie = std::nullopt);

    // GET, 10 s, redirects not followed.
    static QNHTTPResult requestFromUrl(const std::string& url);
    // GET, 10 s, redirects followed.
    static QNHTTPResult requestFromUrlChinaNet(const std::string& url);
    // GET, 10 s, redirects followed, the given User-Agent.
    static QNHTTPResult requestWithUrlChinaNetUserAgent(const std::string& url, const std::string& userAgent);
    // The WISPr login post: "button", "Username", "Password", "FNAME" and
    // "OriginatingServer"; 18 s, redirects followed.
    static QNHTTPResult requestLoginByFormChinaNetUserAgentWithUsernameWithPassword(const std::string& url,
                                                                                     const std::string& userAgent,
                                                                                     const std::string& username,
                                                                                     const std::string& password);
    // GET, 15 s, redirects followed, "CDMA+WLAN"; the result holds the error
    // or the body text alone.
    static QNHTTPResult logoutChinaNetRequestWithUrl(const std::string& url);
    // The settings of that logout, for an engine that fetches through a
    // transport of its own.
    static QNHTTPPreset chinaNetLogoutPreset();
    // GET, 10 s, redirects not followed, no shared cookies; a Cookie header
    // when a cookie is given (an empty one sends an empty header).
    static QNHTTPResult requestSynWithUrlCookieUserAgent(const std::string& url,
                                                         const std::optional<std::string>& cookie,
                                                         const std::string& userAgent);
    // Form POST of every field but "action", 18 s, redirects followed, "G3WLAN".
    static QNHTTPResult requestForLoginByFormWithFormFieldsCookie(const std::string& url,
                                                                  const platform::Json& formFields,
                                                                  const std::optional<std::string>& cookie);
    static QNHTTPResult requestLoginByDicWithFormFieldsCookie(const std::string& url, const platform::Json& formFields,
                                                              const std::optional<std::string>& cookie);
    // The same with the fields as pairs, so that a field named "action" is
    // posted like any other.
    static QNHTTPResult requestForLoginByFieldPairsCookie(const std::string& url, const QNFormPairs& formFields,
                                                          const std::optional<std::string>& cookie);
    // Form POST of every field but "action", 18 s; User-Agent, cookie
    // persistence and redirects by network type (1 to 5; others as 5).
    static QNHTTPResult requestSynByDicWithFormFieldsCookieNetType(const std::string& url,
                                                                   const platform::Json& formFields,
                                                                   const std::optional<std::string>& cookie,
                                                                   int netType);
    static QNHTTPResult requestSynByFieldPairsCookieNetType(const std::string& url, const QNFormPairs& formFields,
                                                            const std::optional<std::string>& cookie, int netType);
    // GET, 15 s, redirects followed: the body text of a 200 reply, nothing
    // otherwise. The delegate, when given, also gets its finished or failed
    // call on the main thread (before this returns when called there).
    static std::optional<std::string> requestSyncWithURLStringDelegateUserInfo(
        const std::string& url, const std::shared_ptr<QNHTTPRequestDelegate>& delegate,
        const platform::Json& userInfo);
    // GET, 15 s, redirects not followed: the reply decoded as JSON, nothing
    // when the exchange failed or the body is not JSON.
    static std::optional<platform::Json> initUserLocationRequest(const std::string& url);
    // The text of a JSON reply: JSON travels as UTF-8, so a body that is valid
    // UTF-8 is read as such whatever charset the reply named (or the Latin-1
    // default when it named none); only other bodies keep their decoding.
    static std::string jsonReplyText(const platform::HttpResponse& response);
    // The first IPv4 address of the name, dotted; nothing when it does not
    // resolve. Blocks for as long as the lookup takes.
    static std::optional<std::string> convertHostToIPAddress(const std::string& host);
};
