#include "portal/QNHtmlParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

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

namespace {

// Bytes of the White_Space character at i (what "\s" matches), 0 for none.
size_t whiteSpaceAt(std::string_view t, size_t i) {
    const auto at = [&t](size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0u; };
    const unsigned a = at(i), b = at(i + 1), c = at(i + 2);
    if (a == ' ' || (a >= 0x09 && a <= 0x0D)) return 1;
    if (a == 0xC2 && (b == 0x85 || b == 0xA0)) return 2;
    if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;  // U+1680
    // U+2000 to U+200A, U+2028, U+2029, U+202F
    if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
    if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;  // U+205F
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;  // U+3000
    return 0;
}

// Where the line holding i ends: the first break "." does not cross (LF,
// VT, FF, CR, U+0085, U+2028, U+2029) at or after i, or the end. None of
// their bytes can sit inside another character, so bytes are searched.
size_t lineEndFrom(std::string_view t, size_t i) {
    for (; i < t.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(t[i]);
        if (a >= 0x0A && a <= 0x0D) return i;
        if (a == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return i;
        if (a == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9))
            return i;
    }
    return t.size();
}

// Bytes of "cmcccs" at i in any letter case, 0 when it is not there. The
// long s (U+017F) folds to "s" as well.
size_t statusWordAt(std::string_view t, size_t i) {
    static constexpr std::string_view kWord = "cmcccs";
    if (t.size() - i < kWord.size() - 1) return 0;
    for (size_t k = 0; k + 1 < kWord.size(); ++k) {
        if ((t[i + k] | 0x20) != kWord[k]) return 0;
    }
    const size_t last = i + kWord.size() - 1;
    if (last < t.size() && (t[last] | 0x20) == 's') return kWord.size();
    if (t.substr(last, 2) == "\xC5\xBF") return kWord.size() + 1;
    return 0;
}

}  // namespace

std::optional<std::vector<std::string>> QNHtmlParser::getCMCCResponseCodeAndReason(const std::string& page) {
    // The body of every "<!--" comment that opens, after any white space,
    // with "cmcccs" in any case and runs on its line to that line's last
    // "-->" (the case-blind "<!--(\s*cmcccs.*)(?=-->)", searched from the
    // end of each match), and only when there is exactly one. Read by hand:
    // a regular expression would load the Unicode tables on every login's
    // first page, and the scan stays linear on any page. Lines are found
    // once each, however many comments open on one.
    const std::string_view text = page;
    std::optional<std::string_view> body;
    // The line last looked at: where it ends, and its last "-->".
    bool haveLine = false;
    size_t lineEnd = 0, lineLastClose = std::string_view::npos;
    for (size_t open = text.find("<!--"); open != std::string_view::npos; open = text.find("<!--", open + 1)) {
        size_t at = open + 4;
        while (size_t n = whiteSpaceAt(text, at)) at += n;
        const size_t word = statusWordAt(text, at);
        if (word == 0) continue;
        at += word;
        if (!haveLine || at > lineEnd) {
            lineEnd = lineEndFrom(text, at);
            lineLastClose = text.substr(at, lineEnd - at).rfind("-->");
            if (lineLastClose != std::string_view::npos) lineLastClose += at;
            haveLine = true;
        }
        if (lineLastClose == std::string_view::npos || lineLastClose < at) continue;
        if (body) return std::nullopt;
        body = text.substr(open + 4, lineLastClose - open - 4);
        open = lineLastClose;  // the next search starts where this match ends
    }
    if (!body) return std::nullopt;
    return platform::splitAt(std::string(*body), '|');
}

namespace {

// "logout", any one character, "do": the Jiangxi portals' logout address.
bool holdsLogoutDo(const std::string& address) {
    for (size_t at = address.find("logout"); at != std::string::npos; at = address.find("logout", at + 1)) {
        if (at + 9 <= address.size() && address.compare(at + 7, 2, "do") == 0) return true;
    }
    return false;
}

// The texts between double quotes of a script, a quote opening and the next
// one on the same line closing each; a line break ends an unclosed one.
std::vector<std::string> quotedTexts(const std::string& script) {
    std::vector<std::string> texts;
    size_t open = std::string::npos;
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\n') {
            open = std::string::npos;
        } else if (c == '"') {
            if (open == std::string::npos) {
                open = i;
            } else {
                texts.push_back(script.substr(open + 1, i - open - 1));
                open = std::string::npos;
            }
        }
    }
    return texts;
}

}  // namespace

std::optional<std::string> QNHtmlParser::getCMCCJXLogoutUrl(const std::string& page) {
    // The portals name their logout address in a link, a form's action or a
    // script, and often in more than one of them. A link or a form action
    // holds the whole address; a script often only a fragment of the one it
    // builds ("logout.do?sid=" + sid), so it is read only when no link or
    // form names one. The same address named twice is still one address,
    // two different ones of the same kind leave it unknown.
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    if (!doc) return std::nullopt;
    std::optional<std::string> found;
    bool ambiguous = false;
    auto take = [&found, &ambiguous](const std::string& address) {
        if (!holdsLogoutDo(address)) return;
        if (found && *found != address) ambiguous = true;
        if (!found) found = address;
    };
    for (const platform::HtmlNode& link : doc->xpath("//a")) take(link.attr("href").value_or(""));
    for (const platform::HtmlNode& form : doc->xpath("//form")) take(form.attr("action").value_or(""));
    if (!found) {
        for (const platform::HtmlNode& script : doc->xpath("//script")) {
            for (const std::string& literal : quotedTexts(script.text())) take(literal);
        }
    }
    if (ambiguous) return std::nullopt;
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

namespace {

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A start tag as an HTML tokenizer reads it: the name and the attribute
// names in lower case, the values as written (quotes taken off, no entity
// decoding). A value in quotes may hold '>' and line breaks.
struct StartTag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    size_t end = 0;  // just past its '>'

    // The first attribute of that (lower-case) name.
    std::optional<std::string> attr(std::string_view wanted) const {
        for (const auto& [name, value] : attributes)
            if (name == wanted) return value;
        return std::nullopt;
    }
};

// Reads the tag whose name starts at `at`, keeping its attributes when
// `keep` says so for its name. Nothing when the text ends inside the tag.
template <typename Keep>
std::optional<StartTag> readStartTag(std::string_view text, size_t at, Keep keep) {
    StartTag tag;
    size_t i = at;
    while (i < text.size() && !isHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>') tag.name += asciiLower(text[i++]);
    const bool keeping = keep(tag.name);
    // Inputs carry three or four attributes: one allocation, not three.
    if (keeping) tag.attributes.reserve(4);
    for (;;) {
        while (i < text.size() && (isHtmlSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        const size_t nameStart = i;
        ++i;  // a name may begin with '='
        while (i < text.size() && !isHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') ++i;
        const size_t nameEnd = i;
        while (i < text.size() && isHtmlSpace(text[i])) ++i;
        std::string_view value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && isHtmlSpace(text[i])) ++i;
            if (i >= text.size()) return std::nullopt;
            if (text[i] == '"' || text[i] == '\'') {
                const size_t close = text.find(text[i], i + 1);
                if (close == std::string_view::npos) return std::nullopt;
                value = text.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const size_t start = i;
                while (i < text.size() && !isHtmlSpace(text[i]) && text[i] != '>') ++i;
                value = text.substr(start, i - start);
            }
        }
        if (keeping) {
            std::string name;
            name.reserve(nameEnd - nameStart);
            for (size_t k = nameStart; k < nameEnd; ++k) name += asciiLower(text[k]);
            tag.attributes.emplace_back(std::move(name), std::string(value));
        }
    }
}

// Calls visit with every start tag of the page that keep picks, in page
// order, passing over comments. One pass, whatever the page: where the
// page ends inside a tag or a comment, nothing after it is a tag.
template <typename Keep, typename Visit>
void eachStartTag(std::string_view text, Keep keep, Visit visit) {
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t close = text.find("-->", i + 4);
            if (close == std::string_view::npos) return;
            i = close + 3;
            continue;
        }
        if (i + 1 >= text.size() || !isAsciiLetter(text[i + 1])) {
            ++i;
            continue;
        }
        std::optional<StartTag> tag = readStartTag(text, i + 1, keep);
        if (!tag) return;
        i = tag->end;
        if (keep(tag->name)) visit(std::move(*tag));
    }
}

// What a form is known by: its name, else its id.
std::string formName(const StartTag& form) {
    std::string name = form.attr("name").value_or("");
    return name.empty() ? form.attr("id").value_or("") : name;
}

}  // namespace

portal::PortalForm QNHtmlParser::readNamedForm(const std::string& formKey, const std::string& page) {
    portal::PortalForm result;
    QNCommon::addLog("paraser010");
    portal::logPage("", page);

    // The named forms' opening tags, in page order. The inputs are read
    // once the form is known, in a second pass from its tag on: held as
    // tags for the whole page, a form of many inputs costs more per input
    // the more it has.
    std::vector<StartTag> forms;
    eachStartTag(
        page, [](const std::string& name) { return name == "form"; },
        [&](StartTag&& tag) {
            if (!formName(tag).empty()) forms.push_back(std::move(tag));
        });

    const StartTag* form = nullptr;
    if (platform::containsIgnoringCase(formKey, "form[")) {
        size_t open = formKey.find('[');
        size_t close = formKey.find(']');
        std::string number =
            close != std::string::npos && close > open ? formKey.substr(open + 1, close - open - 1) : std::string();
        long index = std::strtol(number.c_str(), nullptr, 10);
        // No such form on the page: nothing to read.
        if (index < 0 || static_cast<size_t>(index) >= forms.size()) return result;
        form = &forms[static_cast<size_t>(index)];
    } else {
        // The page's own spelling of the name: portals write "loginForm",
        // "LoginForm" and "LOGINFORM" alike.
        for (const StartTag& f : forms) {
            if (platform::equalsIgnoringCase(formName(f), formKey)) {
                form = &f;
                break;
            }
        }
    }
    const std::string key = form ? formName(*form) : formKey;
    QNCommon::addLog("[QNHtmlParase]content (the page logged above, read for form \"" + key + "\")");
    if (!form) return result;

    // The target is the form's own attribute; an input named "action" is a
    // field like any other. The inputs are those after the form's opening
    // tag, a later form's included, as the engines have always read them.
    result.action = form->attr("action").value_or("");
    QNFormPairs pairs;
    // Tags are read alike from any tag's end, so the pass from the form's
    // end meets the tags the first pass met there.
    eachStartTag(
        std::string_view(page).substr(form->end), [](const std::string& name) { return name == "input"; },
        [&pairs](StartTag&& input) {
            if (std::optional<std::string> name = input.attr("name"))
                pairs.emplace_back(std::move(*name), input.attr("value").value_or(""));
        });
    result.setEach(std::move(pairs));
    return result;
}
