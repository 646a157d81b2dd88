#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "portal/QNWisprParam.h"

namespace portal {
struct PortalForm;
}

// Pulls values out of the pages and messages carrier portals send, with ICU
// regular expressions applied case-insensitively ("." stops at line breaks).
// Keeps no state and fetches nothing. Every search is bounded in time, so a
// hostile page ends in no result instead of holding the calling thread.
// Forms are read by their tags in one pass over the page, as an HTML
// tokenizer reads them: tag and attribute names in any letter case,
// comments passed over, a quoted value may hold '>'. The China Mobile status
// comment, on every login's reply, is read by a scan that matches what its
// expression would.
class QNHtmlParser {
public:
    // Whether the pattern matches anywhere.
    static bool parseExistRegex(const std::string& text, const std::string& pattern);
    // Capture group 1 of the pattern's only match; empty text when it matches
    // never or more than once, or has no group.
    static std::string parseContentRegex(const std::string& text, const std::string& pattern);
    // The target of the page's only meta refresh; else the China Telecom
    // portal's default page.
    static std::string parseChinaNetLogintUrl(const std::string& page);
    static QNWisprParam parseWispr(const std::string& message);
    // The address a script assigns to the named frame's "src" (the frame name
    // must occur exactly once); empty text otherwise.
    static std::string parseHTMLContentRegex(const std::string& page, const std::string& frameName);
    // The "|"-separated fields of the China Mobile status comment
    // "<!--cmcccs|login_res|status|message|package-->"; nothing unless the
    // page holds exactly one.
    static std::optional<std::vector<std::string>> getCMCCResponseCodeAndReason(const std::string& page);
    // The Jiangxi portal page's logout address: the one address holding
    // "logout.do" that the page's links and form actions name, else the one
    // its scripts' quoted texts name, as written (maybe relative); nothing
    // without one, or when they name different addresses.
    static std::optional<std::string> getCMCCJXLogoutUrl(const std::string& page);
    // The form named by formKey (its name or id, or "form[N]" for the N-th
    // named form): "action" (always present, maybe empty) and one entry per
    // named input after the form's opening tag, name to value, as written
    // (no entity decoding). An empty object when there is no page.
    static platform::Json parseFormContent(const std::string& formKey, const std::optional<std::string>& page);
    // The same form as the engines post it: the target from the form's own
    // opening tag, and the inputs in page order, one named "action" among
    // them.
    static portal::PortalForm readNamedForm(const std::string& formKey, const std::string& page);
};
