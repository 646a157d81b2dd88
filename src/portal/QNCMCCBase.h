#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"

namespace platform {
struct Url;
}

// The text encodings a China Mobile portal page comes in, numbered as the
// platform numbers them (the log has always shown the number).
using QNStringEncoding = uint64_t;
inline constexpr QNStringEncoding kQNUTF8StringEncoding = 4;
inline constexpr QNStringEncoding kQNGB18030StringEncoding = 0x80000632;

// The last result of a China Mobile login, kept for the login flows to read
// right after the login, and the cookie of the last login page. Every field
// starts with no value. One login runs at a time; the lock only keeps a
// reader on another thread from seeing half a write.
class QNCMCCLoginState {
public:
    std::optional<std::string> resultCode() const;
    std::optional<std::string> resultMsg() const;
    std::optional<std::string> wlanHost() const;
    std::optional<std::string> packageInfo() const;
    std::optional<std::string> cookie() const;

    void setResultCode(std::optional<std::string> code);
    void setResultMsg(std::optional<std::string> msg);
    void setWlanHost(std::optional<std::string> host);
    void setPackageInfo(std::optional<std::string> info);
    void setCookie(std::optional<std::string> cookie);
    // The four result fields that hold a value become the empty text; the
    // cookie stays.
    void clearAll();

private:
    mutable std::mutex mu_;
    std::optional<std::string> resultCode_;
    std::optional<std::string> resultMsg_;
    std::optional<std::string> wlanHost_;
    std::optional<std::string> packageInfo_;
    std::optional<std::string> cookie_;
};

// What the China Mobile engines (generic, Zhejiang, Jiangxi) do alike: the
// probe reply readers, the portal tables of the configuration, the lent
// account's limits, the failure record, form reading and the logout post of
// a saved form.
class QNCMCCBase {
public:
    // ---- Probe replies ----

    // The reply's "Location" exactly as sent; nothing without one.
    static std::optional<std::string> getRequestLoginUrlBy302Status(const QNHTTPResult& result);
    // "0" when the reply is the icon (Content-Type exactly "image/x-icon"),
    // else the page text when there is one, else "-1".
    static std::string getRequestLoginUrlBy200Status(const QNHTTPResult& result);
    // The engines' HTTP probe of the public site: "0" online, the portal's
    // address or page, or "-1". Its log lines carry the engine's tag; the
    // generic engine names the status in its closing line.
    static std::string probePortalAddress(const std::string& tag, bool statusInEndLine);

    // ---- Portal tables ("portal.cmccWhitelist", "portal.cmccZjHosts",
    // "portal.cmccJxHosts") ----

    // Whether the address's host, lower-cased, is a China Mobile portal.
    static bool isValidLoginUrl(const std::string& url);
    // Whether a host (exactly as written) is one of the Zhejiang or Jiangxi
    // portal addresses by which the flows choose those engines.
    static bool isZJPortalHost(const std::string& host);
    static bool isJXPortalHost(const std::string& host);

    // ---- Texts ----

    // UTF-8 when the content type names a "utf" charset or there is none,
    // else GB18030. The page text itself is not looked at.
    static QNStringEncoding getEncodeFromContentType(const std::optional<std::string>& contentType);
    // The host of an address; nothing when it does not parse.
    static std::optional<std::string> hostOf(const std::string& url);
    static std::string describe(const platform::HttpError& error);
    static std::string textField(const platform::Json& form, const char* name);
    static bool startsWith(const std::string& text, const std::string& prefix);
    // First "FORM" occurrences (at most 101) then "INPUT" ones (at most 2001)
    // rewritten in lower case, as some portals write their markup.
    static std::string lowerCapitalFormTags(std::string page);
    // Each header field as "key:... value:..."; cookie values never reach
    // the log.
    static void logHeaders(const QNHTTPResult& reply);

    // ---- Location and the lent account's limits ----

    struct AccessController {
        std::optional<std::string> province;  // two-letter code; "" when the name does not tell
        std::optional<std::string> city;
    };
    // Province and city from the "wlanacname" of the address's query.
    static AccessController accessControllerOf(const platform::Url& url);
    // Whether the lent account may be used in that province / at that
    // portal. The lists hold whole entries separated by commas (or ";", "|",
    // blanks), compared without regard to letter case; an empty list allows
    // everything. A host is also tried by its IPv4 address.
    static bool isAllowedProvince(const std::optional<std::string>& provinceCode);
    static bool isAllowedHost(const std::string& host);

    // ---- Failure records and waits ----

    // The portal failure record: "CMCC", the saved province's code, the host,
    // the step's code, the client id and the transport error.
    static void recordFailure(const std::string& opCode, const std::optional<std::string>& wlanHost,
                              const std::optional<platform::HttpError>& error = std::nullopt);
    // The pause before the engines look again whether a login went through.
    static void waitBeforeProbe();

    // A failed fetch whose redirect named no address.
    static QNHTTPResult noAddress();
    // The text between a start line and an end line.
    static void logBetween(const std::string& start, const std::optional<std::string>& text, const std::string& end);

    // ---- The login page ----

    struct LocationRules {
        // Logged ahead of the old and new codes when the province changes.
        std::string changeLine;
        // Whether the saved code is read before the portal's province is
        // saved; read after, it already is the portal's.
        bool codeBeforeSave = false;
        bool recordProvinceRefusal = false;
    };
    // The generic engine's rules, and those of every other China Mobile login.
    static const LocationRules kGenericLocation;
    static const LocationRules kRegionalLocation;
    // Saves where the portal says the device is and decides whether the lent
    // account may log in there: 0, -3 (province; recorded only when the
    // rules say so) or -4 (host, always recorded).
    static int admitLocation(const std::optional<std::string>& province, const std::optional<std::string>& city,
                             const std::string& host, const LocationRules& rules);

    struct PageFetch {
        std::string tag;  // "[QNCMCCProtocol]"
        // Fetches the login address, and then a redirect's target with the
        // redirect's cookie.
        std::function<QNHTTPResult(const std::string& url, const std::optional<std::string>& cookie)> fetch;
        // Whether the status and the contents of the replies are logged.
        bool logPages = true;
        // Whether a redirect that names no address is recorded as a failed
        // fetch, with its error, rather than as a bare failure.
        bool missingLocationIsError = true;
        // Whether a failed fetch of the redirect's target is logged.
        bool logRedirectError = true;
    };
    struct LoginPage {
        int failure = 0;  // the engine's result when there is no page to read
        std::optional<std::string> page;
        std::optional<std::string> contentType;
        // The portal answered the login address itself; then the cookie is
        // the login page's own.
        bool direct = false;
        std::optional<std::string> cookie;
    };
    // The login page behind a login address, one redirect followed.
    static LoginPage fetchLoginPage(const PageFetch& how, const std::string& loginUrl, const std::string& host);

    // The login form of a page handed over as text, posted to fetch the
    // login page; the location the form names is admitted first.
    using FormParser = std::function<platform::Json(const std::string& page, const std::string& formKey)>;
    using FormPoster = std::function<QNHTTPResult(const std::string& action, const platform::Json& form)>;
    static LoginPage loginPageFromText(const std::string& tag, const std::string& text, const std::string& host,
                                       const FormParser& parse, const FormPoster& post);

    // False, logged and recorded, when the portal gave no page.
    static bool hasLoginPage(const std::string& tag, const std::optional<std::string>& page, const std::string& host);
    // The classic engines' login form: the page logged, then the first form
    // of "loginform" by name, by id, or the page's first form. Empty, logged
    // and recorded, when there is none.
    using KeyedFormParser = std::function<platform::Json(const std::string& formKey, QNStringEncoding encoding)>;
    static platform::Json findLoginForm(const std::string& tag, const std::string& page,
                                        const std::optional<std::string>& contentType, const std::string& host,
                                        const KeyedFormParser& parse);
    // The login page's form could not be read: logged and recorded.
    static void loginFormMissing(const std::string& tag, const std::string& host);

    // ---- Forms ----

    struct FormReading {
        bool found = false;  // the key selected a form
        platform::Json fields = platform::Json::object();
        std::optional<std::string> failure;  // why reading stopped part way
    };
    // The first form the XPath key selects: "action" and its direct input
    // children, name to value ("null" reads as empty). Inputs without a name
    // (submit buttons) are left out. A form without an action stops the
    // reading with nothing gathered.
    static FormReading readFormByXPath(const std::string& page, const std::string& formKey);
    // The logout form of a success page: the first form's "action" and the
    // named, valued inputs of every form, apostrophes read as double quotes.
    // Empty when the page has no form or its first form has no action; the
    // failure lines then name the engine by its tag.
    static platform::Json logoutFormFromPage(const std::string& tag, const std::string& page);

    // ---- Logout by the saved form ----

    // Posts the saved logout form, form-encoded, with the given User-Agent
    // (nothing: the client's own); 0 when the portal's status comment says
    // "0", else 1 and a "1003" record unless the portal says the device was
    // already taken offline.
    static int loginOutBySavedForm(const std::optional<std::string>& userAgent);

    // ---- The classic submit's verdict (generic and Jiangxi) ----

    struct ClassicRules {
        std::string tag;  // "[QNCMCCProtocol]"
        QNCMCCLoginState* state = nullptr;
        int redirectNetType = 1;
        // A success message that speaks of remaining time becomes the
        // package information.
        bool packageFromRemainingMessage = true;
        bool saveFormOnRefusal = true;
        // Fields a success by probe leaves out of the saved form.
        std::vector<std::string> probeDrops;
        std::string (*probe)() = nullptr;
        // The line of a failed fetch of the post's redirect (the error follows).
        std::string redirectErrorLine;
        // Whether reading the verdict logs its fields.
        bool logResultFields = true;
        // The success page's logout form.
        platform::Json (*logoutForm)(const std::string& page, QNStringEncoding encoding) = nullptr;
    };
    // The login post got no answer: a success after all when the internet
    // answers, else 1, logged and recorded.
    static int failedSubmit(const ClassicRules& rules, const platform::Json& form, const platform::HttpError& error,
                            const std::optional<std::string>& host);
    // Reads the reply to a login post (after its redirect, if it left one)
    // into the state and saves the logout form: 0 logged in, 1 not.
    static int finishClassicLogin(const ClassicRules& rules, const platform::Json& form,
                                  std::optional<std::string> cookie, QNHTTPResult reply,
                                  std::optional<std::string> contentType);
    // The internet answered after all: the submitted fields, without the
    // credentials, become the logout form with "actiontype" "LOGOUT".
    static int successByProbe(const ClassicRules& rules, platform::Json form);
    // "0" or the status of the "cmcccs" comment; "-1" without a usable one.
    static std::string parseLoginResult(const std::string& reply, bool logFields);
};
