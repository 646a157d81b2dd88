#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/QNCarrierSession.h"
#include "core/QNHTTPUtil.h"
#include "platform/net/Http.h"
#include "platform/text/Json.h"

// What every portal engine does alike, whatever the carrier: addresses and
// redirects, the portal failure record and its operation codes, the lent
// account's limits, login forms, the login page behind a login address, and
// the context of one login attempt. An engine adds its carrier's pages,
// verdicts and log lines on top; together with the probe reader
// (portal/ProbeReply.h) this is all a new engine needs.
namespace portal {

// ---- Addresses ----

// The host of an address as written; nothing when it does not parse or has none.
std::optional<std::string> hostOf(const std::string& url);
// The host in lower case, as the carriers' whitelists write it; "" when
// there is none.
std::string lowerHostOf(const std::string& url);
// A redirect's Location resolved against the address whose reply it came in,
// as a browser follows it: portals often send "/portal/login.jsp" or
// "login.jsp?x=1".
std::string resolveLocation(const std::string& requestUrl, const std::string& location);
// The address of the page a reply carries, against which its relative
// addresses resolve: where the client's own redirects ended, else the
// address asked for.
std::string pageAddress(const std::string& requestUrl, const QNHTTPResult& reply);
// "domain code message" of a failed exchange, as the log shows it.
std::string describe(const platform::HttpError& error);
// A text member of a form dictionary; "" when absent or not text.
std::string textField(const platform::Json& form, const char* name);

// ---- The portal failure record ----

// The step that failed, by the operation code the record carries.
enum class OpCode {
    NotOnWhitelist,   // "-2": a hotspot that borrows the carrier's name
    ProvinceRefused,  // "-3": the lent account may not be used in this province
    HostRefused,      // "-4": ... nor at this portal
    LoginFailed,      // "1002": the login page, its form or the submit failed
    LogoutFailed,     // "1003"
};
std::string opCodeText(OpCode code);

// Records a failed step of the network's portal (network: the carrier's
// name, core/Carrier.h): the saved province's code, the host, the operation
// code, the client id and the transport error. Nothing is recorded without
// a host or a code.
void recordFailure(const std::string& network, OpCode code, const std::optional<std::string>& host,
                   const std::optional<platform::HttpError>& error = std::nullopt);
// A failure named by the portal's own status code.
void recordFailure(const std::string& network, const std::optional<std::string>& portalCode,
                   const std::optional<std::string>& host,
                   const std::optional<platform::HttpError>& error = std::nullopt);
// A login address off the carrier's whitelist: recorded as "-2" and
// reported as the analytics event "ios_monitor_fake".
void reportFakePortal(const std::string& network, const std::optional<std::string>& host);

// ---- The lent account's limits ----

// Whether the lent account may be used in that province / at that portal.
// The lists hold whole entries separated by commas (or ";", "|", blanks),
// compared without regard to letter case; an empty list allows everything.
// A host is also tried by its IPv4 address.
bool isAllowedProvince(const std::optional<std::string>& provinceCode);
bool isAllowedHost(const std::string& host);

// ---- Forms ----

// A login form as the portal wrote it: its target (the form's own "action"
// attribute) and its fields in page order. A field may itself be named
// "action"; it is posted like any other.
struct PortalForm {
    std::string action;
    QNFormPairs fields;

    bool has(const std::string& name) const;
    std::optional<std::string> get(const std::string& name) const;
    // Replaces the field's value, or adds the field at the end.
    void set(const std::string& name, const std::string& value);
    // set() for each pair in order, in one pass: a page of thousands of
    // inputs costs no more per input than a page of ten.
    void setEach(QNFormPairs pairs);
    void erase(const std::string& name);
    // The dictionary form that callers and the saved logout form use:
    // "action" is the target, so a field of that name is left out.
    platform::Json toJson() const;
    static PortalForm fromJson(const platform::Json& form);
};

struct FormReading {
    bool found = false;  // the key selected a form
    PortalForm form;
    std::optional<std::string> failure;  // why reading stopped part way
};
// The first form an XPath key selects ("//form[@name='loginform']": names
// and ids are matched without regard to case) and the inputs anywhere inside
// it (table layouts), name to value ("null" reads as empty). Inputs without
// a name (submit buttons) are left out. A form without an action stops the
// reading with nothing gathered.
FormReading readFormByXPath(const std::string& page, const std::string& formKey);

// ---- The login page ----

using PageFetcher = std::function<QNHTTPResult(const std::string& url, const std::optional<std::string>& cookie)>;

struct LoginPage {
    enum class Outcome {
        Page,                    // the page text is there (it may be empty)
        PageFailed,              // the login address did not answer
        RedirectWithoutAddress,  // a 302 that names no address
        RedirectFailed,          // the redirect's target did not answer
    };
    Outcome outcome = Outcome::PageFailed;
    std::optional<platform::HttpError> error;
    QNHTTPResult reply;  // the login address's own reply
    bool redirected = false;
    std::optional<std::string> redirectCookie;  // the 302's Set-Cookie
    std::optional<std::string> page;
    std::optional<std::string> contentType;
    // The portal answered the login address itself; its Set-Cookie is then
    // the login cookie.
    bool direct = false;
    std::optional<std::string> cookie;
};
// The login page behind a login address, one 302 followed by hand with
// the redirect's cookie; a relative Location is resolved against the login
// address. Nothing is logged.
LoginPage fetchLoginPage(const std::string& loginUrl, const PageFetcher& fetch);
// The lines of a login page that came through a 302: the status line when
// asked, each header ("key:... value:...", cookies never in the clear), the
// cookie and the target, each line behind the engine's tag.
void logPageRedirect(const std::string& tag, const QNHTTPResult& reply, bool withStatusLine);

// ---- One login attempt's context ----

// What one login attempt reads and carries from step to step: the portal's
// result code and message, the portal host, the package information, the
// cookie the portal set on its login page, and the logout its answer left. Every field starts with no
// value. The attempt creates it and owns it: its engine writes into it on
// the attempt's thread, and the caller reads it there once the login has
// returned. Two attempts never share one, so nothing of a login is seen by
// the next, and a login running beside another (a background handler's, a
// probe's) keeps its own.
struct EngineContext {
    std::optional<std::string> resultCode;
    std::optional<std::string> resultMsg;
    std::optional<std::string> wlanHost;
    std::optional<std::string> packageInfo;
    std::optional<std::string> cookie;
    // The logout form or address the portal's answer left (nothing: none
    // read). The engines write no setting: the session keeps it with the
    // attempt's outcome, so that it reaches the file in the same write-out
    // as the acceptance it belongs to. A later try of the same attempt
    // replaces it.
    std::optional<QNCarrierSession::PortalLogout> logout;
    // The logout of a session the portal still holds for the device, for an
    // answer that refused the post as a repeat login: the login form posted
    // back as the portal's own logout, as after a success the probe found.
    // Nothing where the answer refused no post.
    std::optional<QNCarrierSession::PortalLogout> heldLogout;

    // The result fields that hold a value become the empty text; the cookie
    // and the logout stay.
    void clearResults();
};

// ---- Log helpers ----

// Pages are logged once: a page this thread has just logged (the steps of
// one login pass it on) is written as a short note in its place.
//
// The text between a start line and an end line.
void logBetween(const std::string& start, const std::string& text, const std::string& end);
void logBetween(const std::string& start, const std::optional<std::string>& text, const std::string& end);
// The page behind a prefix on one line.
void logPage(const std::string& prefix, const std::string& page);
void logPage(const std::string& prefix, const std::optional<std::string>& page);

// Header dumps stay small whatever a portal sends: at most kLoggedHeaders
// headers, each name and value cut to kLoggedHeaderBytes.
inline constexpr size_t kLoggedHeaders = 24;
inline constexpr size_t kLoggedHeaderBytes = 200;
std::string boundedForLog(std::string_view text);

}  // namespace portal
