#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"
#include "portal/PortalCore.h"
#include "portal/PortalTransport.h"
#include "portal/ProbeReply.h"

namespace platform {
struct Url;
}

// The text encodings a China Mobile portal page comes in, numbered as the
// platform numbers them (the log has always shown the number).
using QNStringEncoding = uint64_t;
inline constexpr QNStringEncoding kQNUTF8StringEncoding = 4;
inline constexpr QNStringEncoding kQNGB18030StringEncoding = 0x80000632;

namespace portal {

// A China Mobile login's result, turned into the engines' numbers only at
// their public operations.
enum class CmccLogin {
    LoggedIn,         // 0: the portal said so, or the internet answered right after
    NotLoggedIn,      // 1: the portal was reached but did not log the account in
    Unusable,         // -1: bad address, not a China Mobile portal, or no page
    ProvinceRefused,  // -3: the lent account may not be used in this province
    HostRefused,      // -4: ... nor at this portal
};
int cmccLoginCode(CmccLogin result);

}  // namespace portal

// What the China Mobile engines (generic, Zhejiang, Jiangxi) do alike on
// top of the carrier-neutral portal helper: the probe of the public site,
// the portal tables of the configuration, the access controller's location,
// the login page and form, the classic submit's verdict and the logout post
// of a saved form.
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
    static std::string probePortalAddress(const std::string& tag, bool statusInEndLine,
                                          const portal::ProbeTransport& transport = portal::ProbeTransport::system());

    // ---- Portal tables ("portal.cmccWhitelist", "portal.cmccZjHosts",
    // "portal.cmccJxHosts") ----

    // Whether the address's host, lower-cased, is a China Mobile portal.
    static bool isValidLoginUrl(const std::string& url);
    // Whether a host (exactly as written) is one of the Zhejiang or Jiangxi
    // portal addresses; portal::cmccEngineForHost (CmccEngines.h) chooses
    // the engine by them, for login and logout alike.
    static bool isZJPortalHost(const std::string& host);
    static bool isJXPortalHost(const std::string& host);

    // ---- Texts ----

    // UTF-8 when the content type names a "utf" charset or there is none,
    // else GB18030. The page text itself is not looked at.
    static QNStringEncoding getEncodeFromContentType(const std::optional<std::string>& contentType);
    static bool startsWith(const std::string& text, const std::string& prefix);
    // First "FORM" occurrences (at most 101) then "INPUT" ones (at most 2001)
    // rewritten in lower case, as some portals write their markup.
    static std::string lowerCapitalFormTags(std::string page);

    // ---- Location and the lent account's limits ----

    struct AccessController {
        std::optional<std::string> province;  // two-letter code; "" when the name does not tell
        std::optional<std::string> city;
    };
    // Province and city from the "wlanacname" of the address's query.
    static AccessController accessControllerOf(const platform::Url& url);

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
    // account may log in there: nothing, ProvinceRefused (recorded only when
    // the rules say so) or HostRefused (always recorded).
    static std::optional<portal::CmccLogin> admitLocation(const std::optional<std::string>& province,
                                                          const std::optional<std::string>& city,
                                                          const std::string& host, const LocationRules& rules);

    // ---- Failure records and waits ----

    // The portal failure record of the "CMCC" network.
    static void recordFailure(portal::OpCode code, const std::optional<std::string>& wlanHost,
                              const std::optional<platform::HttpError>& error = std::nullopt);
    static void recordFailure(const std::string& portalCode, const std::optional<std::string>& wlanHost);
    // The pause before the engines look again whether a login went through;
    // false when a quit cut it short (nothing is to be looked at then).
    static bool waitBeforeProbe();

    // ---- The login page ----

    struct PageFetch {
        std::string tag;  // "[QNCMCCProtocol]"
        portal::PageFetcher fetch;
        // Whether the status and the contents of the replies are logged.
        bool logPages = true;
        // Whether a redirect that names no address is recorded as a failed
        // fetch, with its error, rather than as a bare failure.
        bool missingLocationIsError = true;
        // Whether a failed fetch of the redirect's target is logged.
        bool logRedirectError = true;
    };
    struct LoginPage {
        std::optional<portal::CmccLogin> failure;  // set when there is no page to read
        std::optional<std::string> page;
        std::optional<std::string> contentType;
        // The portal answered the login address itself; then the cookie is
        // the login page's own.
        bool direct = false;
        std::optional<std::string> cookie;
    };
    // The login page behind a login address, one redirect followed; logged
    // and recorded as the engine's rules say.
    static LoginPage fetchLoginPage(const PageFetch& how, const std::string& loginUrl, const std::string& host);

    // The login form of a page handed over as text, posted to fetch the
    // login page; the location the form names is admitted first.
    using FormParser = std::function<std::optional<portal::PortalForm>(const std::string& page,
                                                                       const std::string& formKey)>;
    using FormPoster = std::function<QNHTTPResult(const portal::PortalForm& form)>;
    static LoginPage loginPageFromText(const std::string& tag, const std::string& text, const std::string& host,
                                       const FormParser& parse, const FormPoster& post);

    // False, logged and recorded, when the portal gave no page.
    static bool hasLoginPage(const std::string& tag, const std::optional<std::string>& page, const std::string& host);
    // The classic engines' login form: the page logged, then the first form
    // of "loginform" by name, by id, or the page's first form. Nothing,
    // logged and recorded, when there is none.
    using KeyedFormParser =
        std::function<std::optional<portal::PortalForm>(const std::string& formKey, QNStringEncoding encoding)>;
    static std::optional<portal::PortalForm> findLoginForm(const std::string& tag, const std::string& page,
                                                           const std::optional<std::string>& contentType,
                                                           const std::string& host, const KeyedFormParser& parse);
    // The login page's form could not be read: logged and recorded.
    static void loginFormMissing(const std::string& tag, const std::string& host);

    // ---- Forms ----

    // The form the XPath key selects (see portal::readFormByXPath); nothing
    // when there is none. A form without an action is logged as the
    // engine's reading exception.
    static std::optional<portal::PortalForm> readLoginForm(const std::string& tag, const std::string& page,
                                                           const std::string& formKey);
    // The logout form of a success page: the first form's "action" and the
    // named, valued inputs of every form, apostrophes read as double quotes.
    // Empty when the page has no form or its first form has no action; the
    // failure lines then name the engine by its tag.
    static platform::Json logoutFormFromPage(const std::string& tag, const std::string& page);
    // A success page's logout form, its "action" read on the page it came
    // from (pages write "logout.do", "/portal/logout" or "", the page
    // itself, which a later logout could never post to), into the attempt's
    // context for the session to keep. False, and nothing kept, when the
    // action is no web address.
    static bool keepLogoutForm(portal::EngineContext& context, platform::Json form, const std::string& pageAddress);

    // ---- Logout by the saved form ----

    // What a logout gives: the portal let the device go; it did not; or it
    // had let the device go already ("自动下线": its session timed out or
    // another took its place), which ends the session as a logout does.
    static constexpr int kLoggedOut = 0;
    static constexpr int kLogoutFailed = 1;
    static constexpr int kAlreadyOffline = 2;

    // Posts the saved logout form, form-encoded, with the given User-Agent
    // (nothing: the client's own); kLoggedOut when the portal's status
    // comment says "0", kAlreadyOffline when the portal says the device was
    // already taken offline, else kLogoutFailed and a "1003" record.
    static int loginOutBySavedForm(const std::optional<std::string>& userAgent);

    // ---- The classic submit's verdict (generic and Jiangxi) ----

    struct ClassicRules {
        std::string tag;  // "[QNCMCCProtocol]"
        int redirectNetType = 1;
        // A success message that speaks of remaining time becomes the
        // package information.
        bool packageFromRemainingMessage = true;
        bool saveFormOnRefusal = true;
        // Fields a success by probe leaves out of the saved form.
        std::vector<std::string> probeDrops;
        std::string (*probe)(const portal::ProbeTransport& transport) = nullptr;
        // The line of a failed fetch of the post's redirect (the error follows).
        std::string redirectErrorLine;
        // Whether reading the verdict logs its fields.
        bool logResultFields = true;
        // The success page's logout form.
        platform::Json (*logoutForm)(const std::string& page, QNStringEncoding encoding) = nullptr;
    };
    // The verdicts below are written into the context of the login attempt
    // they belong to.
    //
    // The login post got no answer: a success after all when the internet
    // answers, else NotLoggedIn, logged and recorded.
    static portal::CmccLogin failedSubmit(const ClassicRules& rules, portal::EngineContext& context,
                                          const portal::PortalForm& form, const platform::HttpError& error,
                                          const portal::PortalTransport& transport = portal::PortalTransport::system());
    // Reads the reply to a login post (after its redirect, if it left one)
    // into the context, the logout form with it.
    static portal::CmccLogin finishClassicLogin(const ClassicRules& rules, portal::EngineContext& context,
                                                const portal::PortalForm& form, std::optional<std::string> cookie,
                                                QNHTTPResult reply, std::optional<std::string> contentType,
                                                const portal::PortalTransport& transport = portal::PortalTransport::system());
    // The internet answered after all: the submitted fields, without the
    // credentials, become the logout form with "actiontype" "LOGOUT".
    static portal::CmccLogin successByProbe(const ClassicRules& rules, portal::EngineContext& context,
                                            portal::PortalForm form);
    // The login form, without the credentials and with "actiontype"
    // "LOGOUT", kept in the context as the logout form: the engines' own
    // logout where the portal named none.
    static void keepLoginFormForLogout(const ClassicRules& rules, portal::EngineContext& context,
                                       portal::PortalForm form);
    // "0" or the status of the "cmcccs" comment; "-1" without a usable one.
    static std::string parseLoginResult(const std::string& reply, bool logFields);
    // The same, from the reply's fields already read.
    static std::string loginResultCode(const std::optional<std::vector<std::string>>& fields, bool logFields);
};
