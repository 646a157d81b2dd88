#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/CookieJar.h"
#include "platform/net/HttpHeaders.h"

namespace platform {

// Error domains of HttpError.
inline constexpr const char* kHttpErrorDomainCurl = "curl";  // code: the CURLcode
inline constexpr const char* kHttpErrorDomainHttp = "http";  // code: HttpErrorCode

// Our own refusals (domain "http").
enum HttpErrorCode : long {
    kHttpErrorBadRequest = 1,       // unusable url, method or header (CR/LF in a field)
    kHttpErrorRedirectRefused = 2,  // a redirect to a scheme other than http/https
    kHttpErrorBodyTooLarge = 3,     // reply body over maxBodyBytes
    kHttpErrorCancelled = 4,        // cancelled while running (never delivered)
};

struct HttpRequest {
    std::string method = "GET";  // a body or form fields with "GET" is sent as "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // "" value: sent as an empty field
    // URL-encoded (UTF-8) body, Content-Type application/x-www-form-urlencoded.
    std::optional<std::vector<std::pair<std::string, std::string>>> formFields;
    std::optional<std::string> body;  // raw body; used when formFields is absent
    double timeoutSeconds = 15;       // whole exchange, redirects included
    bool followRedirects = true;      // http and https targets only
    int maxRedirects = 10;
    std::optional<std::string> userAgent;  // nullopt: no User-Agent field at all
    // Cookies are read from and stored into this jar on every hop; null: no
    // cookies are sent or stored.
    std::shared_ptr<CookieJar> cookieJar;
    // Explicit Cookie field, sent instead of the jar's cookies ("" is sent as
    // an empty field). Not carried to a redirect to another host.
    std::optional<std::string> cookieHeader;
    size_t maxBodyBytes = 8u * 1024u * 1024u;
    // When the url's host is an IP literal (the backup address): connect to
    // that address, but send this name as Host and SNI and verify the
    // certificate for it.
    std::optional<std::string> tlsHostName;
};

struct HttpError {
    std::string domain;  // kHttpErrorDomainCurl or kHttpErrorDomainHttp
    long code = 0;
    std::string message;
};

// What a failed exchange means, read from its domain, code and message, so
// that callers need not know libcurl's numbers.
enum class HttpFailure {
    HostNotFound,       // the name (or the proxy's) did not resolve
    CannotConnect,      // refused, no route, unreachable
    TimedOut,
    ConnectionLost,     // closed without a reply, or broken while sending or receiving
    TlsByNetwork,       // the TLS handshake broke off for a network reason
    Tls,                // the peer's certificate or the handshake itself
    RedirectRefused,
    BodyTooLarge,
    BadRequest,
    Cancelled,
    Other,
};
HttpFailure classifyHttpError(const HttpError& error);
// The failures a hotspot's own network causes (no name service, no route,
// time-outs, dropped connections), as opposed to a peer that answered wrong.
bool isPlainNetworkFailure(HttpFailure failure);

struct HttpResponse {
    std::optional<HttpError> error;  // set: the exchange failed, nothing else is
    long status = 0;                 // of the last reply when redirects were followed
    HttpHeaders headers;             // of the last reply
    std::string body;                // bytes as received
    std::string text;                // body as UTF-8, decoded by the Content-Type charset
    std::string effectiveUrl;        // the address of the last reply
    std::string charset;             // charset named by Content-Type, lower case; "" when none

    // The exchange completed (whatever the status).
    bool ok() const { return !error.has_value(); }
};

// A request started with Http::start.
class HttpTask {
public:
    // From the main thread: the callback never runs after this returns, and
    // the transfer is stopped. Safe more than once and after completion.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // The callback has run (main thread).
    bool finished() const { return finished_.load(); }

private:
    friend class Http;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

// HTTP over libcurl. TLS certificates are always verified, against the
// system's CAs plus the extra CA file.
class Http {
public:
    // Runs the exchange on the calling thread.
    static HttpResponse perform(const HttpRequest& request);

    // Runs the exchange on a thread of the shared pool (ThreadPool::shared())
    // and delivers the response to onDone on platform::MainLoop::main(),
    // unless the task was cancelled first. At process exit the pool ends
    // running exchanges and nothing is delivered.
    static std::shared_ptr<HttpTask> start(HttpRequest request,
                                           std::function<void(const HttpResponse&)> onDone);
    // The same, with prepare run on the pool's thread just before the
    // exchange: for costly work the request still needs (a signature of its
    // address), which the main thread then does not wait for.
    static std::shared_ptr<HttpTask> start(HttpRequest request, std::function<void(HttpRequest&)> prepare,
                                           std::function<void(const HttpResponse&)> onDone);

    // PEM file of extra trusted CAs, added to the system's. When never set
    // (or set to ""), AppConfig "tls.caFile" is used. The file is read again
    // when it changes.
    static void setExtraCaFile(std::string path);
    static std::string extraCaFile();
};

}  // namespace platform
