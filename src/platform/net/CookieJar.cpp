/*
 * Picks the stored cookies that go with a request and turns Set-Cookie values into stored ones.
 * The overloads taking a URL string parse it and hand the parts to the overloads that do the work;
 * a URL that does not parse yields no cookies, or a refusal. A header is taken apart before mu_ is
 * locked, so the lock covers only the work on cookies_. No timer removes expired cookies: they go
 * when the list is next read, or when a header replaces them.
 */
#include "platform/net/CookieJar.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/loop/Clock.h"
#include "platform/net/UrlParts.h"
#include "platform/text/Strings.h"

namespace platform {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}


// host lies within domain: the same name, or a name under it (never for an
// address literal, whose "subdomains" are other addresses).
bool domainMatch(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    if (net_detail::isIpLiteral(host)) return false;
    // The character before the suffix must be a dot: for domain "example.com", "a.example.com"
    // passes, while "badexample.com" ends alike but has 'd' there and fails.
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatch(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    // The prefix matched and the paths differ, so requestPath is longer and the index is in range.
    // "/app" covers "/app/x" but not "/apple", where index 4 holds 'l'. cookiePath must not be
    // empty, or back() is undefined; setFromHeader stores only paths that begin with '/'.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Cuts the path at its last slash: "/a/b" gives "/a", "/a/" gives "/a", and "/a" gives "/".
std::string defaultPath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath[0] != '/') return "/";
    size_t slash = requestPath.rfind('/');
    if (slash == 0) return "/";
    return requestPath.substr(0, slash);
}

// A cookie whose expiry equals now is already dead; one without an expiry never dies by the clock.
bool live(const Cookie& c, double now) { return !c.expires || *c.expires > now; }

}  // namespace

std::shared_ptr<CookieJar> CookieJar::shared() {
    static std::shared_ptr<CookieJar> jar = std::make_shared<CookieJar>();
    return jar;
}

// The caller holds mu_. remove_if keeps the survivors in order, which all() promises.
void CookieJar::dropExpiredLocked(double now) const {
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [now](const Cookie& c) { return !live(c, now); }),
                   cookies_.end());
}

std::string CookieJar::cookiesFor(std::string_view url) const {
    auto parts = net_detail::parseUrl(url);
    return parts ? cookiesFor(*parts) : std::string();
}

std::string CookieJar::cookiesFor(const net_detail::UrlParts& url) const {
    const net_detail::UrlParts* parts = &url;
    double now = Clock::current().now();
    std::vector<const Cookie*> matching;
    std::lock_guard<std::mutex> lock(mu_);
    // Must come before pointers are gathered: erasing moves the elements they would point to. The
    // lock is then held until the string is built.
    dropExpiredLocked(now);
    for (const Cookie& c : cookies_) {
        if (c.hostOnly ? parts->host != c.domain : !domainMatch(parts->host, c.domain)) continue;
        if (!pathMatch(parts->path, c.path)) continue;
        if (c.secure && parts->scheme != "https") continue;
        matching.push_back(&c);
    }
    // Longer paths first; among equal paths the older cookie first.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string out;
    for (const Cookie* c : matching) {
        if (!out.empty()) out += "; ";
        out += c->name;
        out += '=';
        out += c->value;
    }
    return out;
}

bool CookieJar::setFromHeader(std::string_view url, std::string_view setCookie) {
    auto parts = net_detail::parseUrl(url);
    return parts && setFromHeader(*parts, setCookie);
}

bool CookieJar::setFromHeader(const net_detail::UrlParts& url, std::string_view setCookie) {
    const net_detail::UrlParts* parts = &url;
    double now = Clock::current().now();

    size_t semi = setCookie.find(';');
    std::string_view pair = trim(setCookie.substr(0, semi));
    // Only the first '=' splits, so "a=b=c" is name "a" with value "b=c".
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    Cookie c;
    c.name = std::string(trim(pair.substr(0, eq)));
    c.value = std::string(trim(pair.substr(eq + 1)));
    if (c.name.empty()) return false;
    c.domain = parts->host;
    c.path = defaultPath(parts->path);

    std::optional<double> maxAgeExpiry, expiresAttr;
    // semi counts from the start of what is left of setCookie and moves on before the attribute is
    // looked at, so a continue below cannot loop on the same one.
    while (semi != std::string_view::npos) {
        setCookie.remove_prefix(semi + 1);
        semi = setCookie.find(';');
        std::string_view attr = trim(setCookie.substr(0, semi));
        size_t aeq = attr.find('=');
        std::string_view key = trim(attr.substr(0, aeq));
        std::string_view val = aeq == std::string_view::npos ? std::string_view() : trim(attr.substr(aeq + 1));
        if (equalsIgnoringCase(key, "domain")) {
            std::string d = asciiLower(val);
            while (!d.empty() && d.front() == '.') d.erase(0, 1);
            // "Domain=" or "Domain=." is ignored, and the cookie keeps the domain it had so far.
            if (d.empty()) continue;
            // A host may set a cookie for itself or a domain above it, never
            // for a sibling or for a bare top-level name.
            if (!domainMatch(parts->host, d)) return false;
            if (d != parts->host && d.find('.') == std::string::npos) return false;
            c.domain = d;
            c.hostOnly = false;
        } else if (equalsIgnoringCase(key, "path")) {
            if (!val.empty() && val.front() == '/') c.path = std::string(val);
        } else if (equalsIgnoringCase(key, "expires")) {
            std::string v(val);
            time_t t = curl_getdate(v.c_str(), nullptr);
            // curl_getdate gives -1 for a date it cannot read; the attribute then counts for
            // nothing.
            if (t != -1) expiresAttr = static_cast<double>(t);
        } else if (equalsIgnoringCase(key, "max-age")) {
            std::string v(val);
            char* end = nullptr;
            long long secs = std::strtoll(v.c_str(), &end, 10);
            // The whole value must be a number, so "60x" is ignored. Zero or less becomes a moment
            // already past, which makes live() fail below and the stored cookie go.
            if (!v.empty() && end && *end == '\0') maxAgeExpiry = secs <= 0 ? now - 1 : now + static_cast<double>(secs);
        } else if (equalsIgnoringCase(key, "secure")) {
            c.secure = true;
        } else if (equalsIgnoringCase(key, "httponly")) {
            c.httpOnly = true;
        }
    }
    // Max-Age wins over Expires, whichever came first in the header.
    c.expires = maxAgeExpiry ? maxAgeExpiry : expiresAttr;
    c.created = now;

    std::lock_guard<std::mutex> lock(mu_);
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
        return o.name == c.name && o.domain == c.domain && o.path == c.path;
    });
    if (!live(c, now)) {
        if (same != cookies_.end()) cookies_.erase(same);
        return true;
    }
    if (same != cookies_.end()) {
        // A replacement keeps its place in the list and its first creation time, so its rank among
        // equal paths in cookiesFor stays the same.
        c.created = same->created;
        *same = std::move(c);
    } else {
        cookies_.push_back(std::move(c));
    }
    return true;
}

std::vector<Cookie> CookieJar::all() const {
    std::lock_guard<std::mutex> lock(mu_);
    dropExpiredLocked(Clock::current().now());
    return cookies_;
}

void CookieJar::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    cookies_.clear();
}

}  // namespace platform
