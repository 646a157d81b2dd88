#include "portal/QNHtmlParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/QNCommon.h"
#include "platform/config/AppConfig.h"
#include "platform/text/Html.h"
#include "platform/text/Regex.h"
#include "platform/text/Strings.h"
#include "portal/PortalCore.h"

namespace {

using platform::Match;
using platform::Regex;

// Time a page may cost one operation of the parser, across all its searches.
constexpr double kOperationBudgetSeconds = 1.5;
// The regex engine's time limit counts steps, about 3000 to the second.
constexpr double kStepsPerSecond = 3000;

class Budget {
public:
    Budget()
        : deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(kOperationBudgetSeconds))) {}

    // Limits for the next search; nothing once the budget is spent.
    std::optional<platform::RegexLimits> next() {
        if (spent_) return std::nullopt;
        double left = std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            spent_ = true;
            return std::nullopt;
        }
        platform::RegexLimits limits;
        limits.timeLimitSteps = std::max<int32_t>(1, static_cast<int32_t>(left * kStepsPerSecond));
        return limits;
    }
    void timedOut() { spent_ = true; }

private:
    std::chrono::steady_clock::time_point deadline_;
    bool spent_ = false;
};

// Patterns are few and fixed (a form key is a name from the engines), so
// they are compiled once; the cache is dropped should it ever grow large.
std::optional<Regex> compiled(const std::string& pattern) {
    static std::mutex mu;
    static std::map<std::string, std::optional<Regex>> cache;
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(pattern);
    if (it != cache.end()) return it->second;
    if (cache.size() > 256) cache.clear();
    return cache[pattern] = Regex::compile(pattern, Regex::CaseInsensitive);
}

std::vector<Match> allMatches(const std::string& pattern, std::string_view text, Budget& budget) {
    std::optional<Regex> re = compiled(pattern);
    std::optional<platform::RegexLimits> limits = budget.next();
    if (!re || !limits) return {};
    bool timedOut = false;
    std::vector<Match> found = re->allMatches(text, *limits, &timedOut);
    if (timedOut) budget.timedOut();
    return found;
}

std::optional<Match> firstMatch(const std::string& pattern, std::string_view text, Budget& budget) {
    std::optional<Regex> re = compiled(pattern);
    std::optional<platform::RegexLimits> limits = budget.next();
    if (!re || !limits) return std::nullopt;
    bool timedOut = false;
    std::optional<Match> found = re->firstMatch(text, *limits, &timedOut);
    if (timedOut) budget.timedOut();
    return found;
}

// The only match of the pattern, nothing with none or several.
std::optional<Match> singleMatch(const std::string& pattern, std::string_view text, Budget& budget) {
    std::vector<Match> found = allMatches(pattern, text, budget);
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

std::string singleGroup(const std::string& pattern, std::string_view text, Budget& budget) {
    std::optional<Match> m = singleMatch(pattern, text, budget);
    if (!m || m->groupCount < 1) return std::string();
    return m->group(1);
}

// Capture 1 of the first match of the first pattern that gives a non-empty one.
std::string firstCapture(std::initializer_list<const char*> patterns, std::string_view text, Budget& budget) {
    for (const char* pattern : patterns) {
        std::optional<Match> m = firstMatch(pattern, text, budget);
        if (m && !m->group(1).empty()) return m->group(1);
    }
    return std::string();
}

void replaceFirstOccurrences(std::string& text, std::string_view from, std::string_view to, int count) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        size_t at = text.find(from, pos);
        if (at == std::string::npos) return;
        text.replace(at, from.size(), to);
        pos = at + to.size();
    }
}

// The first third of the text, counted in UTF-16 units as the portal
// engines have always counted it, cut on a character boundary.
std::string_view firstThird(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    const size_t wanted = units / 3;
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        size_t width = c >= 0xF0 ? 2 : 1;
        if (seen + width > wanted) return text.substr(0, i);
        seen += width;
    }
    return text;
}

std::string chinaNetPortalHost() { return platform::AppConfig::get().string("portal.chinaNetPortalHost"); }
// WISPr messages are XML: "&amp;" in a LoginURL stands for "&". Unknown or
// malformed references stay as written.
std::string xmlUnescape(const std::string& text) {
    static const std::map<std::string, std::string> kNamed = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t semi = text[i] == '&' ? text.find(';', i + 1) : std::string::npos;
        if (semi == std::string::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        const std::string name = text.substr(i + 1, semi - i - 1);
        if (auto it = kNamed.find(name); it != kNamed.end()) {
            out += it->second;
            i = semi + 1;
            continue;
        }
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits = name.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && cp > 0 &&
                cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                platform::appendUtf8(out, cp);
                i = semi + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string wisprPortalHost() { return platform::AppConfig::get().string("portal.wisprHost"); }

}  // namespace

bool QNHtmlParser::parseExistRegex(const std::string& text, const std::string& pattern) {
    Budget budget;
    return firstMatch(pattern, text, budget).has_value();
}

std::string QNHtmlParser::parseContentRegex(const std::string& text, const std::string& pattern) {
    Budget budget;
    return singleGroup(pattern, text, budget);
}

std::string QNHtmlParser::parseChinaNetLogintUrl(const std::string& page) {
    static const std::string kRefresh =
        "<meta\\s+http-equiv\\s*=\\s*\"\\s*refresh\\s*\"\\s*content\\s*=\\s*.+url=((.+?))\\s*\">";
    Budget budget;
    std::optional<Match> m = singleMatch(kRefresh, page, budget);
    if (m) return m->group(1);
    return "https://" + chinaNetPortalHost() + "/WlanPortalPap/index.jsp?basetype=2";
}

QNWisprParam QNHtmlParser::parseWispr(const std::string& message) {
    QNWisprParam param;
    Budget budget;
    if (firstMatch("<Redirect>", message, budget)) {
        param.replyType = 1;
    } else if (firstMatch("<AuthenticationReply>", message, budget)) {
        param.replyType = 2;
    } else if (firstMatch("<LogoffReply>", message, budget)) {
        param.replyType = 3;
    }

    // WISPr messages are XML: "&amp;" in a LoginURL stands for "&".
    auto read = [&](const char* pattern, std::optional<std::string>& field) {
        std::string value = singleGroup(pattern, message, budget);
        if (!value.empty()) field = xmlUnescape(value);
    };
    read("<LoginURL>([\\s\\S]+)</LoginURL>", param.loginURL);
    read("<LogoffURL>([\\s\\S]+)(/?)</LogoffURL>", param.logoffURL);
    read("<MessageType>([\\s\\S]+)</MessageType>", param.messageType);
    read("<ReplyMessage>([\\s\\S]+)</ReplyMessage>", param.replyMessage);
    read("<ResponseCode>([\\s\\S]+)</ResponseCode>", param.responseCode);
    read("<AbortLoginURL>([\\s\\S]+)</AbortLoginURL>", param.abortLoginURL);

    // The login is always posted over TLS: an absolute http address only
    // changes its scheme; a relative one is completed on the abort address
    // or the WISPr portal host.
    if (param.loginURL && !platform::startsWithIgnoringCase(*param.loginURL, "https")) {
        const std::string asRead = *param.loginURL;
        if (platform::startsWithIgnoringCase(asRead, "http://")) {
            param.loginURL = "https://" + asRead.substr(7);
        } else if (param.abortLoginURL && platform::startsWithIgnoringCase(*param.abortLoginURL, "https")) {
            param.loginURL = *param.abortLoginURL + asRead;
        } else {
            param.loginURL = "https://" + wisprPortalHost() + "/login" + asRead;
        }
    }
    return param;
}

std::string QNHtmlParser::parseHTMLContentRegex(const std::string& page, const std::string& frameName) {
    Budget budget;
    const std::string name = Regex::quote(frameName);
    if (allMatches(name, page, budget).size() != 1) return std::string();
    std::optional<Match> m = firstMatch(name + "\".src=\".+\"", page, budget);
    if (!m) return std::string();

    // Parts between runs of double quotes: the name, ' src=', the address.
    std::vector<std::string> parts;
    const std::string text = m->group(0);
    size_t pos = 0;
    while (true) {
        size_t quote = text.find('"', pos);
        parts.push_back(text.substr(pos, quote == std::string::npos ? std::string::npos : quote - pos));
        if (quote == std::string::npos) break;
        pos = text.find_first_not_of('"', quote);
        if (pos == std::string::npos) {
            parts.emplace_back();
            break;
        }
    }
    return parts.size() > 2 ? parts[2] : std::string();
}

std::optional<std::vector<std::string>> QNHtmlParser::getCMCCResponseCodeAndReason(const std::string& page) {
    Budget budget;
    // The comment's opening is matched rather than looked behind for: the
    // same matches, but the engine can skip to each "<!--" instead of trying
    // every position of the page.
    std::optional<Match> m = singleMatch("<!--(\\s*cmcccs.*)(?=-->)", page, budget);
    if (!m) return std::nullopt;
    return platform::splitAt(m->group(1), '|');
}

namespace {

// "logout", any one character, "do": the Jiangxi portals' logout address.
bool holdsLogoutDo(const std::string& address) {
    for (size_t at = address.find("logout"); at != std::string::npos; at = address.find("logout", at + 1)) {
        if (at + 9 <= address.size() && address.compare(at + 7, 2, "do") == 0) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> QNHtmlParser::getCMCCJXLogoutUrl(const std::string& page) {
    // The address of the page's logout link. Only a link counts: the same
    // address may also stand in a script's text or elsewhere on the page.
    // Two links to different logout addresses leave it unknown.
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    if (!doc) return std::nullopt;
    std::optional<std::string> found;
    for (const platform::HtmlNode& link : doc->xpath("//a[@href]")) {
        const std::string href = link.attr("href").value_or("");
        if (!holdsLogoutDo(href)) continue;
        if (found && *found != href) return std::nullopt;
        found = href;
    }
    return found;
}

platform::Json QNHtmlParser::parseFormContent(const std::string& formKey, const std::optional<std::string>& page) {
    platform::Json result = platform::Json::object();
    if (!page) {
        QNCommon::addLog("paraser010");
        return result;
    }
    const portal::PortalForm form = readNamedForm(formKey, *page);
    result["action"] = form.action;
    for (const auto& [name, value] : form.fields)
        if (name != "action") result[name] = value;
    return result;
}

portal::PortalForm QNHtmlParser::readNamedForm(const std::string& formKey, const std::string& page) {
    portal::PortalForm result;
    QNCommon::addLog("paraser010");
    portal::logPage("", page);
    Budget budget;
    std::string work = page;
    replaceFirstOccurrences(work, "FORM", "form", 101);
    replaceFirstOccurrences(work, "INPUT", "input", 2001);

    // Opening form tags by name (or id), in page order.
    std::vector<std::string> formNames;
    std::map<std::string, std::string> formTags;
    for (const Match& tag : allMatches("<form.*?>", work, budget)) {
        const std::string tagText = tag.group(0);
        std::string name = firstCapture({"name=\"(.*?)\"", "name='(.*?)'", "id=\"(.*?)\"", "id='(.*?)'"}, tagText, budget);
        if (name.empty()) continue;
        formNames.push_back(name);
        formTags[name] = tagText;
    }

    std::string key = formKey;
    if (platform::containsIgnoringCase(formKey, "form[")) {
        size_t open = formKey.find('[');
        size_t close = formKey.find(']');
        std::string number =
            close != std::string::npos && close > open ? formKey.substr(open + 1, close - open - 1) : std::string();
        long index = std::strtol(number.c_str(), nullptr, 10);
        // No such form on the page: nothing to read.
        if (index < 0 || static_cast<size_t>(index) >= formNames.size()) return result;
        key = formNames[static_cast<size_t>(index)];
    }

    // The page's own spelling of the name: portals write "loginForm",
    // "LoginForm" and "LOGINFORM" alike.
    for (const std::string& name : formNames) {
        if (platform::equalsIgnoringCase(name, key)) {
            key = name;
            break;
        }
    }

    // Only this form's opening tag stays, so the patterns below can only
    // start at it; the other forms' inputs stay where they are.
    for (const std::string& name : formNames) {
        if (name == key) continue;
        const std::string& tagText = formTags[name];
        size_t at = work.find(tagText);
        if (at != std::string::npos) work.erase(at, tagText.size());
    }
    // The working copy is the page above with a few tags changed: once is enough.
    QNCommon::addLog("[QNHtmlParase]content (the page logged above, read for form \"" + key + "\")");

    const std::string quotedKey = Regex::quote(key);
    if (auto own = formTags.find(key); own != formTags.end()) {
        // The form's own opening tag names its target, wherever the
        // attribute stands in it.
        result.action = firstCapture({"\\saction\\s*=\\s*\"([^\"]*)\"", "\\saction\\s*=\\s*'([^']*)'",
                                      "\\saction\\s*=\\s*([^\\s\"'>]+)"},
                                     own->second, budget);
    } else {
        result.action =
            singleGroup("<form[\\s\\S.]+" + quotedKey + "[\\s\\S.]+action=\"(.*?)\"[\\s\\S.]+?>", work, budget);
        if (result.action.empty()) {
            result.action =
                singleGroup("<form[\\s\\S.]+" + quotedKey + "[\\s\\S.]+action='(.*?)'[\\s\\S.]+?>", work, budget);
        }
    }

    std::string formText;
    const std::pair<std::string, bool> formPatterns[] = {
        {"<form[\\s\\S.]+" + quotedKey + "[\\s\\S.]+[\\s\\S.]+>[\\s\\S.]+", true},
        {"<form.*name='" + quotedKey + "'.*?>.*?</form>", false},
        {"<form[\\s\\S.]+" + quotedKey + "[\\s\\S.]+[\\s\\S.]+?>.*?", false},
        {"<form.*id='" + quotedKey + "'.*?>.*?</form>", false},
    };
    for (const auto& [pattern, firstThirdOnly] : formPatterns) {
        std::string_view scope = firstThirdOnly ? firstThird(work) : std::string_view(work);
        if (std::optional<Match> m = firstMatch(pattern, scope, budget)) {
            formText = m->group(0);
            break;
        }
    }
    if (formText.empty()) return result;

    // An input named "action" is a field like any other; the target is the
    // form's own attribute.
    QNFormPairs inputs;
    for (const Match& input : allMatches("<input[^>]*?name=[^>]*>", formText, budget)) {
        const std::string tagText = input.group(0);
        std::string name = firstCapture({"name=\"(.*?)\"", "name='(.*?)'"}, tagText, budget);
        std::string value = firstCapture({"value=\"(.*?)\"", "value='(.*?)'"}, tagText, budget);
        inputs.emplace_back(std::move(name), std::move(value));
    }
    result.setEach(std::move(inputs));
    return result;
}
