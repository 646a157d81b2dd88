#include "portal/PortalCore.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/text/Html.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"

namespace portal {

namespace {

// The entries of an allow-list as the server sends it ("zj,js").
std::vector<std::string> allowEntries(const std::string& list) {
    std::vector<std::string> entries;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) entries.push_back(platform::asciiLower(current));
        current.clear();
    };
    for (char c : list) {
        if (c == ',' || c == ';' || c == '|' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            flush();
        } else {
            current.push_back(c);
        }
    }
    flush();
    return entries;
}

bool listHolds(const std::vector<std::string>& entries, const std::string& value) {
    return std::find(entries.begin(), entries.end(), platform::asciiLower(value)) != entries.end();
}

// "[@name='loginform']" as a test that ignores letter case: portals write
// "loginForm", "LoginForm" and "LOGINFORM" alike.
std::string caseBlindAttributeTests(const std::string& key) {
    static const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
    std::string out;
    size_t pos = 0;
    while (pos < key.size()) {
        size_t at = key.find("[@", pos);
        if (at == std::string::npos) break;
        size_t eq = key.find("='", at);
        size_t close = eq == std::string::npos ? std::string::npos : key.find("']", eq + 2);
        if (close == std::string::npos) break;
        const std::string attr = key.substr(at + 2, eq - at - 2);
        if (attr != "name" && attr != "id") {
            out += key.substr(pos, close + 2 - pos);
            pos = close + 2;
            continue;
        }
        out += key.substr(pos, at - pos);
        out += "[translate(@" + attr + ",'" + kUpper + "','" + kLower + "')='" +
               platform::asciiLower(key.substr(eq + 2, close - eq - 2)) + "']";
        pos = close + 2;
    }
    out += key.substr(pos);
    return out;
}

}  // namespace

// ---- Addresses ----

std::optional<std::string> hostOf(const std::string& url) {
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    if (!parsed || parsed->host.empty()) return std::nullopt;
    return parsed->host;
}

std::string lowerHostOf(const std::string& url) { return platform::asciiLower(hostOf(url).value_or("")); }

std::string resolveLocation(const std::string& requestUrl, const std::string& location) {
    return platform::resolveUrl(requestUrl, location);
}

std::string pageAddress(const std::string& requestUrl, const QNHTTPResult& reply) {
    return reply.responseUrl && !reply.responseUrl->empty() ? *reply.responseUrl : requestUrl;
}

std::string describe(const platform::HttpError& error) {
    return error.domain + " " + std::to_string(error.code) + " " + error.message;
}

std::string textField(const platform::Json& form, const char* name) {
    if (!form.is_object()) return std::string();
    auto it = form.find(name);
    if (it == form.end() || !it->is_string()) return std::string();
    return it->get<std::string>();
}

// ---- The portal failure record ----

std::string opCodeText(OpCode code) {
    switch (code) {
        case OpCode::NotOnWhitelist: return "-2";
        case OpCode::ProvinceRefused: return "-3";
        case OpCode::HostRefused: return "-4";
        case OpCode::LoginFailed: return "1002";
        case OpCode::LogoutFailed: return "1003";
    }
    return std::string();
}

void recordFailure(const std::string& network, OpCode code, const std::optional<std::string>& host,
                   const std::optional<platform::HttpError>& error) {
    recordFailure(network, opCodeText(code), host, error);
}

void recordFailure(const std::string& network, const std::optional<std::string>& portalCode,
                   const std::optional<std::string>& host, const std::optional<platform::HttpError>& error) {
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError(
        network, QNCommon::getLocation(QNSettingData::getUserProvince()), host, portalCode, QNSettingData::getCID(),
        error);
}

void reportFakePortal(const std::string& network, const std::optional<std::string>& host) {
    recordFailure(network, OpCode::NotOnWhitelist, host);
    QNCommon::mobClickEventAttributes("ios_monitor_fake",
                                      std::map<std::string, std::string>{
                                          {"wlanHost", host.value_or("")},
                                          {"location", QNCommon::getLocation(QNSettingData::getUserProvince())},
                                          {"city", QNSettingData::getUserCity()},
                                          {"ssid", network},
                                      });
}

// ---- The lent account's limits ----

bool isAllowedProvince(const std::optional<std::string>& provinceCode) {
    const std::string list = QNSettingData::getAllowLocation();
    if (list.empty()) return true;
    if (!provinceCode || provinceCode->empty()) return false;
    return listHolds(allowEntries(list), *provinceCode);
}

bool isAllowedHost(const std::string& host) {
    const std::string list = QNSettingData::getAllowHost();
    if (list.empty()) return true;
    const std::vector<std::string> entries = allowEntries(list);
    if (!host.empty() && listHolds(entries, host)) return true;
    if (host.empty()) return false;
    std::optional<std::string> address = QNHTTPUtil::convertHostToIPAddress(host);
    return address && listHolds(entries, *address);
}

// ---- Forms ----

bool PortalForm::has(const std::string& name) const { return get(name).has_value(); }

std::optional<std::string> PortalForm::get(const std::string& name) const {
    for (const auto& [field, value] : fields)
        if (field == name) return value;
    return std::nullopt;
}

void PortalForm::set(const std::string& name, const std::string& value) {
    for (auto& [field, current] : fields) {
        if (field == name) {
            current = value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

void PortalForm::setEach(QNFormPairs pairs) {
    // The pairs are appended as they are, and a later field of a name that
    // came before is folded into the first (set() replaces the first field
    // of a name) and dropped: one move of each pair at most, none when the
    // form starts empty, however many fields a page has.
    const size_t had = fields.size();
    if (had == 0)
        fields = std::move(pairs);
    else
        fields.insert(fields.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
    // Until the map is done, only values change: the names it points at stay.
    std::unordered_map<std::string_view, size_t> first;
    first.reserve(fields.size());
    std::vector<size_t> folded;
    for (size_t i = 0; i < fields.size(); ++i) {
        auto [it, added] = first.try_emplace(fields[i].first, i);
        if (added || i < had) continue;
        fields[it->second].second = std::move(fields[i].second);
        folded.push_back(i);
    }
    first.clear();
    if (folded.empty()) return;
    size_t out = folded.front(), next = 0;
    for (size_t i = folded.front(); i < fields.size(); ++i) {
        if (next < folded.size() && folded[next] == i) {
            ++next;
            continue;
        }
        fields[out++] = std::move(fields[i]);
    }
    fields.resize(out);
}

void PortalForm::erase(const std::string& name) {
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&name](const auto& f) { return f.first == name; }),
                 fields.end());
}

platform::Json PortalForm::toJson() const {
    platform::Json out = platform::Json::object();
    out["action"] = action;
    for (const auto& [name, value] : fields)
        if (name != "action") out[name] = value;
    return out;
}

PortalForm PortalForm::fromJson(const platform::Json& form) {
    PortalForm out;
    out.action = textField(form, "action");
    out.fields = QNHTTPUtil::formFieldPairs(form);
    return out;
}

namespace {

// The keys the engines use: a form by its name or id, or the page's first.
struct SimpleFormKey {
    enum class Kind { Name, Id, First } kind = Kind::First;
    std::string lowered;  // the name or id, as the case-blind test compares it

    bool selects(const platform::HtmlAttributes& form) const {
        if (kind == Kind::First) return true;
        std::optional<std::string_view> value = form.get(kind == Kind::Name ? "name" : "id");
        return value && platform::asciiLower(std::string(*value)) == lowered;
    }
};

std::optional<SimpleFormKey> simpleFormKey(const std::string& key) {
    // The first form in document order is always the first form of its
    // parent, so "//form[1]" selects it first.
    if (key == "//form[1]") return SimpleFormKey{};
    for (auto [prefix, kind] : {std::pair{std::string_view("//form[@name='"), SimpleFormKey::Kind::Name},
                                std::pair{std::string_view("//form[@id='"), SimpleFormKey::Kind::Id}}) {
        if (key.size() <= prefix.size() + 2 || key.compare(0, prefix.size(), prefix) != 0 ||
            key.compare(key.size() - 2, 2, "']") != 0)
            continue;
        std::string value = key.substr(prefix.size(), key.size() - prefix.size() - 2);
        if (value.find('\'') != std::string::npos) return std::nullopt;
        return SimpleFormKey{kind, platform::asciiLower(value)};
    }
    return std::nullopt;
}

// The form a simple key selects, read in one scan of the page without
// building its tree; nothing when the scan cannot follow the page.
std::optional<FormReading> scanFormByKey(const std::string& page, const SimpleFormKey& key) {
    FormReading reading;
    int depth = 0;
    int formDepth = 0;  // the selected form's, while it is open
    QNFormPairs inputs;
    platform::HtmlScanVisitor visitor;
    visitor.open = [&](std::string_view name, const platform::HtmlAttributes& attributes) {
        ++depth;
        if (formDepth > 0) {
            if (name != "input" || reading.failure) return;
            // A browser sends no unnamed input (the submit button usually is one).
            std::optional<std::string_view> field = attributes.get("name");
            if (!field || field->empty()) return;
            std::string_view value = attributes.get("value").value_or(std::string_view());
            inputs.emplace_back(std::string(*field), value == "null" ? std::string() : std::string(value));
            return;
        }
        if (reading.found || name != "form" || !key.selects(attributes)) return;
        reading.found = true;
        formDepth = depth;
        if (std::optional<std::string_view> action = attributes.get("action")) {
            reading.form.action = std::string(*action);
        } else {
            reading.failure = "the form has no action";
        }
    };
    visitor.close = [&](std::string_view) {
        if (depth == formDepth) formDepth = 0;
        --depth;
    };
    if (!platform::scanHtml(page, visitor)) return std::nullopt;
    if (!reading.failure) reading.form.setEach(std::move(inputs));
    return reading;
}

}  // namespace

FormReading readFormByXPath(const std::string& page, const std::string& formKey) {
    // The engines' keys are read in one scan; the tree and XPath serve the rest.
    if (std::optional<SimpleFormKey> key = simpleFormKey(formKey)) {
        if (std::optional<FormReading> scanned = scanFormByKey(page, *key)) return std::move(*scanned);
    }
    FormReading reading;
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    if (!doc) return reading;
    const std::string key = caseBlindAttributeTests(formKey);
    std::vector<platform::HtmlNode> forms = doc->xpath(key);
    if (forms.empty()) return reading;
    reading.found = true;
    std::optional<std::string> action = forms.front().attr("action");
    if (!action) {
        reading.failure = "the form has no action";
        return reading;
    }
    reading.form.action = *action;
    // A form laid out in a table holds its inputs in cells, not as children.
    QNFormPairs inputs;
    forms.front().eachDescendant("input", [&inputs](const platform::HtmlNode& input) {
        // A browser sends no unnamed input (the submit button usually is one).
        std::optional<std::string> name = input.attr("name");
        if (!name || name->empty()) return;
        std::string value = input.attr("value").value_or("");
        inputs.emplace_back(std::move(*name), value == "null" ? std::string() : std::move(value));
    });
    reading.form.setEach(std::move(inputs));
    return reading;
}

// ---- The login page ----

LoginPage fetchLoginPage(const std::string& loginUrl, const PageFetcher& fetch) {
    LoginPage result;
    result.reply = fetch(loginUrl, std::nullopt);
    if (result.reply.error) {
        result.outcome = LoginPage::Outcome::PageFailed;
        result.error = result.reply.error;
        return result;
    }
    if (result.reply.statusCode() != 302) {
        result.outcome = LoginPage::Outcome::Page;
        result.page = result.reply.responseString;
        result.contentType = result.reply.header("Content-Type");
        result.direct = true;
        result.cookie = result.reply.header("Set-Cookie");
        return result;
    }

    result.redirected = true;
    result.redirectCookie = result.reply.header("Set-Cookie");
    std::optional<std::string> location = result.reply.header("Location");
    if (!location) {
        result.outcome = LoginPage::Outcome::RedirectWithoutAddress;
        result.error = platform::HttpError{platform::kHttpErrorDomainHttp, platform::kHttpErrorBadRequest,
                                           "the redirect names no address"};
        return result;
    }
    QNHTTPResult next = fetch(resolveLocation(loginUrl, *location), result.redirectCookie);
    if (next.error) {
        result.outcome = LoginPage::Outcome::RedirectFailed;
        result.error = next.error;
        return result;
    }
    result.outcome = LoginPage::Outcome::Page;
    result.page = next.responseString;
    result.contentType = next.header("Content-Type");
    return result;
}

void logPageRedirect(const std::string& tag, const QNHTTPResult& reply, bool withStatusLine) {
    if (withStatusLine) {
        QNCommon::addLog(tag + "[loginByForm]获取登录页面内容是302," + std::to_string(reply.statusCode()));
    }
    if (reply.responseHeaders) {
        size_t count = 0;
        for (const auto& [name, value] : reply.responseHeaders->all()) {
            if (++count > kLoggedHeaders) break;
            // The log's own redaction does not know this layout; a cookie
            // must not reach the file in the clear.
            QNCommon::addLog("key:" + boundedForLog(name) + " value:" +
                             (platform::containsIgnoringCase(name, "cookie") ? std::string("XXX") : boundedForLog(value)));
        }
    }
    QNCommon::addLog(tag + "[loginByForm]获取登录页面Cookie:" + boundedForLog(reply.header("Set-Cookie").value_or("")));
    QNCommon::addLog(tag + "[loginByForm]跳转地址是: " + boundedForLog(reply.header("Location").value_or("")));
}

// ---- One login attempt's context ----

void EngineContext::clearResults() {
    for (std::optional<std::string>* field : {&resultCode, &resultMsg, &wlanHost, &packageInfo}) {
        if (*field) field->emplace();
    }
}

// ---- Log helpers ----

namespace {

// The page this thread logged last, by its size and hash, and when: the
// steps of one login hand the same page on and each would log it again.
struct LoggedPage {
    size_t size = 0;
    size_t hash = 0;
    std::chrono::steady_clock::time_point at;
};
thread_local LoggedPage tLastPage;

// Only texts of this size are worth a note in their place.
constexpr size_t kPageBytes = 256;
// A login's steps follow each other within seconds; a page seen longer ago
// is logged again, so that each login's record stands on its own.
constexpr std::chrono::seconds kPageMemory{10};

// What stands in the log for the page when this thread has just logged
// it: a note; nothing when the page itself is to be logged.
std::optional<std::string> noteFor(std::string_view page) {
    if (page.size() < kPageBytes) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    const size_t hash = std::hash<std::string_view>{}(page);
    if (tLastPage.size == page.size() && tLastPage.hash == hash && now - tLastPage.at < kPageMemory) {
        tLastPage.at = now;
        return "(the page logged just above, " + std::to_string(page.size()) + " bytes)";
    }
    tLastPage = {page.size(), hash, now};
    return std::nullopt;
}

// A page may be megabytes: it is copied once, into the line, and only
// when the log is open.
void logPageLine(const std::string& prefix, const std::string& page) {
    std::optional<std::string> line = noteFor(page);
    line = prefix + (line ? *line : page);
    QNCommon::addLog(line);
}

const std::string& orEmpty(const std::optional<std::string>& text) {
    static const std::string kEmpty;
    return text ? *text : kEmpty;
}

}  // namespace

void logBetween(const std::string& start, const std::string& text, const std::string& end) {
    if (!QNSettingData::isLogOpen()) return;
    QNCommon::addLog(start);
    logPageLine("", text);
    QNCommon::addLog(end);
}

void logBetween(const std::string& start, const std::optional<std::string>& text, const std::string& end) {
    logBetween(start, orEmpty(text), end);
}

void logPage(const std::string& prefix, const std::string& page) {
    if (QNSettingData::isLogOpen()) logPageLine(prefix, page);
}

void logPage(const std::string& prefix, const std::optional<std::string>& page) { logPage(prefix, orEmpty(page)); }

std::string boundedForLog(std::string_view text) {
    if (text.size() <= kLoggedHeaderBytes) return std::string(text);
    // Cut at a character's start, so that the line stays valid UTF-8.
    size_t cut = kLoggedHeaderBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...(" + std::to_string(text.size()) + " bytes)";
}

}  // namespace portal
