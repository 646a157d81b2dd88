#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/UrlParts.h"

namespace platform {

// One stored cookie.
struct Cookie {
    std::string name;
    std::string value;
    std::string domain;          // lower case, without a leading dot
    bool hostOnly = true;        // no Domain attribute: only the exact host
    std::string path = "/";
    bool secure = false;         // sent over https only
    bool httpOnly = false;
    std::optional<double> expires;  // seconds since 1970; nullopt: session cookie
    double created = 0;
};

// The process's cookie store, kept in memory for the life of the process.
// Requests that share a jar see each other's cookies; a request without a
// jar neither reads nor writes one. Thread-safe.
//
// Expiry is judged against platform::Clock::current(), so tests move it with
// the manual clock.
class CookieJar {
public:
    // The process's shared jar (the platform's shared cookie store).
    static std::shared_ptr<CookieJar> shared();

    // The Cookie header value for a request to url ("a=1; b=2"), longest
    // path first; empty when no cookie applies.
    std::string cookiesFor(std::string_view url) const;
    // Stores the cookie of one Set-Cookie header value received from url.
    // Returns false when it was refused (malformed, or a Domain the host may
    // not set). A cookie already expired removes the stored one.
    bool setFromHeader(std::string_view url, std::string_view setCookie);
    // The same for an address already taken apart (a request has its parts).
    std::string cookiesFor(const net_detail::UrlParts& url) const;
    bool setFromHeader(const net_detail::UrlParts& url, std::string_view setCookie);

    // Every live cookie, in the order they were first stored.
    std::vector<Cookie> all() const;
    void clear();

private:
    void dropExpiredLocked(double now) const;

    mutable std::mutex mu_;
    mutable std::vector<Cookie> cookies_;
};

}  // namespace platform
