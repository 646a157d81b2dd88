#include "platform/net/Http.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/config/AppConfig.h"
#include "platform/loop/MainLoop.h"
#include "platform/loop/ThreadPool.h"
#include "platform/net/UrlParts.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Charset.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"

namespace platform {
namespace {

constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr double kDefaultTimeoutSeconds = 15.0;

void ensureCurlGlobal() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n", 0) != std::string_view::npos || s.find('\0') != std::string_view::npos; }

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

HttpResponse failure(const char* domain, long code, std::string message) {
    HttpResponse r;
    r.error = HttpError{domain, code, std::move(message)};
    return r;
}

// --- CA bundle: the system's plus the extra file, rebuilt when the file changes.

struct X509StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using CaStore = std::shared_ptr<X509_STORE>;

// What stat says of a file: any write changes its status-change time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CaCache {
    std::mutex mu;
    std::string configured;  // set by setExtraCaFile; "" means AppConfig decides
    // What the configuration last asked of names: read once per
    // configuration, not once per exchange.
    const AppConfig* configSource = nullptr;
    std::string configPath;
    std::string path;                  // the extra file the store was built with
    std::optional<std::string> extra;  // its content then
    std::optional<FileStamp> stamp;    // its status when it was read
    time_t readAt = 0;                 // when it was read (wall clock, seconds)
    CaStore store;
    uint64_t generation = 0;  // counts the stores built
};

// File times step coarsely (a clock tick or more), so a file rewritten
// within a step of being read keeps its stamp; one whose status last
// changed this long before it was read cannot change without a new stamp.
constexpr time_t kSettledSeconds = 2;

// The trust a request runs under: the store, or null for libcurl's default,
// and which store it is, so that no connection made under another trust is
// used again.
struct Trust {
    CaStore store;
    uint64_t generation = 0;
};

// A CA file is a few kilobytes; anything much larger is no CA file.
constexpr size_t kMaxCaFileBytes = 4u * 1024u * 1024u;

CaCache& caCache() {
    static CaCache* c = new CaCache;  // outlives every worker at exit
    return *c;
}

std::string configuredExtraCa() {
    CaCache& c = caCache();
    // A configuration never changes once made (a load makes a new one), so
    // its answer holds as long as it is the current one.
    const AppConfig& config = AppConfig::get();
    std::lock_guard<std::mutex> lock(c.mu);
    if (!c.configured.empty()) return c.configured;
    if (c.configSource != &config) {
        c.configPath = config.string("tls.caFile");
        c.configSource = &config;
    }
    return c.configPath;
}

// Certificates of a PEM bundle in one store. Reading the system bundle costs
// tens of milliseconds, so the store is built once and every connection's
// TLS context shares it.
CaStore buildStore(const std::string& pem) {
    CaStore store(X509_STORE_new(), X509StoreFree{});
    if (!store) return nullptr;
    // As libcurl does with a CA file: a listed intermediate is trusted too.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos) return nullptr;
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (!info->x509) continue;
        // A certificate works out its extensions on first use and keeps them;
        // done here, before any connection shares it, that is never a write
        // under way while another thread reads.
        X509_check_purpose(info->x509, -1, 0);
        if (X509_STORE_add_cert(store.get(), info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    ERR_clear_error();  // duplicates in the bundle are no fault
    return added > 0 ? store : nullptr;
}

// Null when no extra file is configured: libcurl's own default (the system
// bundle) serves then.
Trust caTrust() {
    std::string path = configuredExtraCa();
    if (path.empty()) return {};
    CaCache& c = caCache();
    const std::optional<FileStamp> stamp = stampOf(path);
    {
        std::lock_guard<std::mutex> lock(c.mu);
        if (c.store && c.path == path && stamp && c.stamp == stamp &&
            stamp->changed.tv_sec + kSettledSeconds < c.readAt)
            return {c.store, c.generation};
    }
    // Otherwise the content decides whether the file changed: a rewrite
    // within the file system's time-stamp step keeps size and time alike.
    const time_t readAt = ::time(nullptr);
    std::optional<std::string> extra = readFile(path, kMaxCaFileBytes);
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.store && c.path == path && c.extra == extra) {
        c.stamp = stamp;
        c.readAt = readAt;
        return {c.store, c.generation};
    }
    std::string bundle = readFile(kSystemCaBundle).value_or("");
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    // A missing extra file leaves the system's CAs alone in force: nothing is
    // trusted that was not asked for.
    if (extra) bundle += *extra;
    CaStore store = buildStore(bundle);
    if (!store) return {};
    c.path = path;
    c.extra = std::move(extra);
    c.stamp = stamp;
    c.readAt = readAt;
    c.store = std::move(store);
    return {c.store, ++c.generation};
}

// The trust the last TLS request ran under, without looking at the file: a
// plain exchange verifies nothing, so it keeps its thread's connections.
uint64_t lastTrustGeneration() {
    CaCache& c = caCache();
    std::lock_guard<std::mutex> lock(c.mu);
    return c.generation;
}

bool isTls(std::string_view url) { return startsWithIgnoringCase(url, "https://"); }

// Called by libcurl for each new TLS connection, before the handshake.
CURLcode useCaStore(CURL*, void* sslContext, void* store) {
    auto* s = static_cast<X509_STORE*>(store);
    if (X509_STORE_up_ref(s) != 1) return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), s);  // takes the reference
    return CURLE_OK;
}

// --- One easy handle per thread, reset between uses, so that a thread's
// requests reuse its connections.

struct ThreadHandle {
    CURL* handle = nullptr;
    bool busy = false;
    uint64_t trust = 0;  // the trust its cached connections were verified under
    ~ThreadHandle() {
        if (handle) curl_easy_cleanup(handle);
    }
};
thread_local ThreadHandle tThreadHandle;

class HandleLease {
public:
    explicit HandleLease(uint64_t trust) : trust_(trust) {
        if (!tThreadHandle.busy) {
            // A connection verified under another trust is not used again:
            // a new handle starts with no connections.
            if (tThreadHandle.handle && tThreadHandle.trust != trust) {
                curl_easy_cleanup(tThreadHandle.handle);
                tThreadHandle.handle = nullptr;
            }
            if (!tThreadHandle.handle) tThreadHandle.handle = curl_easy_init();
            tThreadHandle.trust = trust;
            h_ = tThreadHandle.handle;
            shared_ = true;
            tThreadHandle.busy = true;
        } else {
            h_ = curl_easy_init();
        }
    }
    ~HandleLease() {
        if (shared_) {
            tThreadHandle.busy = false;
        } else if (h_) {
            curl_easy_cleanup(h_);
        }
    }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    CURL* get() const { return h_; }

    // The trust became known only at a later hop: the thread's handle, whose
    // connections were verified under another, starts again with none. A
    // handle of the request's own holds only connections of this request,
    // none of them made under another trust.
    void retrust(uint64_t trust) {
        if (trust == trust_) return;
        trust_ = trust;
        if (!shared_) return;
        curl_easy_cleanup(tThreadHandle.handle);
        tThreadHandle.handle = h_ = curl_easy_init();
        tThreadHandle.trust = trust;
    }

private:
    CURL* h_ = nullptr;
    bool shared_ = false;
    uint64_t trust_ = 0;
};

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
    curl_slist* n = curl_slist_append(list.get(), line.c_str());
    if (!n) return false;
    list.release();
    list.reset(n);
    return true;
}

// "Name: value", or "Name;" which makes libcurl send the field empty.
std::string headerLine(const std::string& name, const std::string& value) {
    return value.empty() ? name + ";" : name + ": " + value;
}

struct Hop {
    HttpHeaders headers;
    std::string body;
    size_t cap = 0;
    bool overCap = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    size_t len = size * n;
    if (hop->body.size() + len > hop->cap) {
        hop->overCap = true;
        return 0;
    }
    hop->body.append(data, len);
    return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    size_t len = size * n;
    std::string_view line(data, len);
    if (line.size() >= 5 && line.compare(0, 5, "HTTP/") == 0) {
        hop->headers.clear();  // a new reply (after 100 Continue): only the last one counts
        return len;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return len;
    hop->headers.add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return len;
}

// Ends the exchange when its task was cancelled, or when the pool whose
// thread runs it shuts down (the process is exiting).
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* hop = static_cast<Hop*>(user);
    return (hop->cancel && hop->cancel->load()) || ThreadPool::stopRequested() ? 1 : 0;
}

std::string charsetOf(const std::optional<std::string>& contentType) {
    if (!contentType) return {};
    std::string_view rest(*contentType);
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string_view param = trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        size_t eq = param.find('=');
        if (eq == std::string_view::npos || asciiLower(trim(param.substr(0, eq))) != "charset") continue;
        std::string_view v = trim(param.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        return asciiLower(trim(v));
    }
    return {};
}

// Whether a reply of this type is a page that may name its charset in a
// <meta> tag: an HTML type, or no type at all.
bool mayNameCharsetInMeta(const std::optional<std::string>& contentType) {
    if (!contentType) return true;
    std::string type = asciiLower(trim(std::string_view(*contentType).substr(0, contentType->find(';'))));
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

// The body as UTF-8: by the Content-Type charset; for a page whose header
// names none, by its <meta> charset as a browser would (GB18030 portals
// often declare theirs only there); else as ISO-8859-1.
std::string decodeBody(const std::string& body, const std::string& headerCharset,
                       const std::optional<std::string>& contentType) {
    std::string charset = headerCharset;
    if (charset.empty() && mayNameCharsetInMeta(contentType)) charset = Charset::metaCharset(body).value_or("");
    std::optional<std::string> text;
    if ((charset == "utf-8" || charset == "utf8") && Charset::isValidUtf8(body)) {
        text = body;  // nothing to convert
    } else if (!charset.empty()) {
        text = Charset::toUtf8(body, charset);
    }
    return text ? std::move(*text) : Charset::latin1ToUtf8(body);
}

HttpResponse performImpl(const HttpRequest& req, const std::atomic<bool>* cancel) {
    ensureCurlGlobal();
    using Steady = std::chrono::steady_clock;
    const double timeout = req.timeoutSeconds > 0 ? req.timeoutSeconds : kDefaultTimeoutSeconds;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(timeout));

    // Fields go out on the wire as they are: a line break in one would let
    // outside text (a cookie read from a page) add fields of its own.
    if (!isToken(req.method)) return failure(kHttpErrorDomainHttp, kHttpErrorBadRequest, "bad method");
    for (const auto& [name, value] : req.headers) {
        if (!isToken(name) || hasLineBreak(value))
            return failure(kHttpErrorDomainHttp, kHttpErrorBadRequest, "bad header field");
    }
    if ((req.cookieHeader && hasLineBreak(*req.cookieHeader)) || (req.userAgent && hasLineBreak(*req.userAgent)) ||
        (req.tlsHostName && (hasLineBreak(*req.tlsHostName) || req.tlsHostName->find(':') != std::string::npos)))
        return failure(kHttpErrorDomainHttp, kHttpErrorBadRequest, "bad header field");

    std::string method = req.method;
    std::optional<std::string> body;
    bool formBody = false;
    if (req.formFields) {
        body = formEncode(*req.formFields);
        formBody = true;
    } else if (req.body) {
        body = *req.body;
    }
    if (body && method == "GET") method = "POST";

    std::string url = req.url;
    std::string connectTo;
    std::string ipHost;  // the address literal the caller asked for, when tlsHostName stands in for it
    if (req.tlsHostName && !req.tlsHostName->empty()) {
        auto parts = net_detail::parseUrl(url);
        if (parts && net_detail::isIpLiteral(parts->host)) {
            auto named = net_detail::replaceHost(url, *req.tlsHostName);
            if (!named) return failure(kHttpErrorDomainHttp, kHttpErrorBadRequest, "bad url");
            std::string port = std::to_string(parts->port);
            connectTo = *req.tlsHostName + ":" + port + ":" + parts->host + ":" + port;
            ipHost = parts->host;
            url = *named;
        }
    }

    const bool needsUrlParts = req.cookieHeader.has_value() || req.cookieJar != nullptr;
    std::string firstHost;
    // The first hop's parts serve that hop too; each redirect is parsed anew.
    std::optional<net_detail::UrlParts> nextHopParts;
    if (needsUrlParts) {
        nextHopParts = net_detail::parseUrl(url);
        if (!nextHopParts) return failure(kHttpErrorDomainCurl, CURLE_URL_MALFORMAT, curl_easy_strerror(CURLE_URL_MALFORMAT));
        firstHost = nextHopParts->host;
    }

    // The CA file is looked at only for an exchange that verifies a peer:
    // at its first TLS hop, and then kept for the rest of it.
    std::optional<Trust> trust;
    if (isTls(url)) trust = caTrust();
    HandleLease lease(trust ? trust->generation : lastTrustGeneration());

    Slist connectToList;
    if (!connectTo.empty() && !append(connectToList, connectTo))
        return failure(kHttpErrorDomainCurl, CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));

    int redirects = 0;
    Hop hop;
    char errbuf[CURL_ERROR_SIZE];
    for (;;) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (remaining <= 0)
            return failure(kHttpErrorDomainCurl, CURLE_OPERATION_TIMEDOUT, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));

        const bool tls = isTls(url);
        if (tls && !trust) {
            trust = caTrust();
            lease.retrust(trust->generation);
        }
        CURL* h = lease.get();
        if (!h) return failure(kHttpErrorDomainCurl, CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
        curl_easy_reset(h);
        hop = Hop{};
        hop.cap = req.maxBodyBytes;
        hop.cancel = cancel;
        errbuf[0] = '\0';

        Slist fields;
        bool ok = true;
        for (const auto& [name, value] : req.headers) ok = ok && append(fields, headerLine(name, value));
        std::optional<std::string> cookie;
        std::optional<net_detail::UrlParts> hopParts;
        if (needsUrlParts) hopParts = nextHopParts ? std::move(nextHopParts) : net_detail::parseUrl(url);
        nextHopParts.reset();
        if (req.cookieHeader && hopParts && hopParts->host == firstHost) {
            cookie = *req.cookieHeader;
        } else if (req.cookieJar && hopParts) {
            std::string fromJar = req.cookieJar->cookiesFor(*hopParts);
            if (!fromJar.empty()) cookie = std::move(fromJar);
        }
        if (cookie) ok = ok && append(fields, headerLine("Cookie", *cookie));
        if (body) {
            bool hasType = std::any_of(req.headers.begin(), req.headers.end(),
                                       [](const auto& f) { return HttpHeaders::equalNames(f.first, "Content-Type"); });
            if (formBody && !hasType) ok = ok && append(fields, "Content-Type: application/x-www-form-urlencoded");
            ok = ok && append(fields, "Expect:");  // no 100-continue round trip
        }
        if (!ok) return failure(kHttpErrorDomainCurl, CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));

        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining));
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, so each hop gets its cookies
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (tls && trust->store) {
            const CaStore& ca = trust->store;
            // No file to read: the shared store is the whole trust.
            curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, useCaStore);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, ca.get());
        }
        if (connectToList) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectToList.get());
        if (fields) curl_easy_setopt(h, CURLOPT_HTTPHEADER, fields.get());
        if (req.userAgent) curl_easy_setopt(h, CURLOPT_USERAGENT, req.userAgent->c_str());
        if (method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && !body) {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else {
            if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (body) {
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
            }
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);

        CURLcode rc = curl_easy_perform(h);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        if (rc != CURLE_OK) {
            if (hop.overCap)
                return failure(kHttpErrorDomainHttp, kHttpErrorBodyTooLarge,
                               "reply body over " + std::to_string(req.maxBodyBytes) + " bytes");
            if (rc == CURLE_ABORTED_BY_CALLBACK && ((cancel && cancel->load()) || ThreadPool::stopRequested()))
                return failure(kHttpErrorDomainHttp, kHttpErrorCancelled, "cancelled");
            return failure(kHttpErrorDomainCurl, rc, errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc));
        }

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (req.cookieJar && hopParts) {
            for (const std::string& sc : hop.headers.values("Set-Cookie")) req.cookieJar->setFromHeader(*hopParts, sc);
        }

        bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        const char* location = nullptr;
        if (req.followRedirects && redirect) curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (location && *location) {
            std::string next(location);
            std::string scheme = asciiLower(next.substr(0, next.find(':')));
            if (scheme != "http" && scheme != "https")
                return failure(kHttpErrorDomainHttp, kHttpErrorRedirectRefused, "redirect to a scheme other than http or https refused");
            if (redirects >= req.maxRedirects)
                return failure(kHttpErrorDomainCurl, CURLE_TOO_MANY_REDIRECTS,
                               "Maximum (" + std::to_string(req.maxRedirects) + ") redirects followed");
            ++redirects;
            // As browsers do: 303 turns anything but HEAD into a GET, 301 and
            // 302 turn a POST into one; 307 and 308 repeat the request.
            if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.reset();
            }
            url = std::move(next);
            continue;
        }

        HttpResponse r;
        r.status = status;
        r.headers = std::move(hop.headers);
        r.body = std::move(hop.body);
        char* eff = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &eff);
        r.effectiveUrl = eff ? eff : url;
        if (!ipHost.empty()) {
            auto parts = net_detail::parseUrl(r.effectiveUrl);
            if (parts && parts->host == asciiLower(*req.tlsHostName)) {
                if (auto back = net_detail::replaceHost(r.effectiveUrl, ipHost)) r.effectiveUrl = *back;
            }
        }
        const std::optional<std::string> contentType = r.headers.get("Content-Type");
        r.charset = charsetOf(contentType);
        r.text = decodeBody(r.body, r.charset, contentType);
        return r;
    }
}

}  // namespace

HttpFailure classifyHttpError(const HttpError& error) {
    if (asciiLower(error.domain).find(kHttpErrorDomainCurl) == std::string::npos) {
        switch (error.code) {
            case kHttpErrorBadRequest: return HttpFailure::BadRequest;
            case kHttpErrorRedirectRefused: return HttpFailure::RedirectRefused;
            case kHttpErrorBodyTooLarge: return HttpFailure::BodyTooLarge;
            case kHttpErrorCancelled: return HttpFailure::Cancelled;
            default: return HttpFailure::Other;
        }
    }
    switch (error.code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::HostNotFound;
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return HttpFailure::ConnectionLost;
        case CURLE_SSL_CONNECT_ERROR: {
            // The handshake fails alike when the network drops it; its message tells.
            static constexpr std::string_view kNetworkTexts[] = {
                "no route to host", "unreachable", "timed out", "connection refused",
                "connection reset", "connection closed", "clock set to wrong date"};
            const std::string message = asciiLower(error.message);
            for (std::string_view t : kNetworkTexts)
                if (message.find(t) != std::string::npos) return HttpFailure::TlsByNetwork;
            return HttpFailure::Tls;
        }
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpFailure::Tls;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpFailure::RedirectRefused;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpFailure::Cancelled;
        default:
            return HttpFailure::Other;
    }
}

bool isPlainNetworkFailure(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::HostNotFound:
        case HttpFailure::CannotConnect:
        case HttpFailure::TimedOut:
        case HttpFailure::ConnectionLost:
        case HttpFailure::TlsByNetwork:
            return true;
        default:
            return false;
    }
}

void HttpTask::cancel() { cancelled_.store(true); }

HttpResponse Http::perform(const HttpRequest& request) {
    try {
        return performImpl(request, nullptr);
    } catch (const std::exception& e) {
        return failure(kHttpErrorDomainCurl, CURLE_OUT_OF_MEMORY, e.what());
    }
}

std::shared_ptr<HttpTask> Http::start(HttpRequest request, std::function<void(const HttpResponse&)> onDone) {
    return start(std::move(request), nullptr, std::move(onDone));
}

std::shared_ptr<HttpTask> Http::start(HttpRequest request, std::function<void(HttpRequest&)> prepare,
                                      std::function<void(const HttpResponse&)> onDone) {
    auto task = std::make_shared<HttpTask>();
    auto req = std::make_shared<HttpRequest>(std::move(request));
    auto done = std::make_shared<std::function<void(const HttpResponse&)>>(std::move(onDone));
    ThreadPool::shared().submit([task, req, done, prepare = std::move(prepare)]() mutable {
        // What the callback holds (screens, delegates) is let go on the main
        // thread, where it lives, even when nothing is delivered.
        auto letGo = [&done] { MainLoop::mainShared()->post([held = std::move(done)] {}); };
        if (task->cancelled_.load()) return letGo();
        HttpResponse resp;
        try {
            if (prepare) prepare(*req);
            resp = performImpl(*req, &task->cancelled_);
        } catch (const std::exception& e) {
            resp = failure(kHttpErrorDomainCurl, CURLE_OUT_OF_MEMORY, e.what());
        }
        // At exit nothing is delivered: the loop is about to go.
        if (task->cancelled_.load() || ThreadPool::stopRequested()) return letGo();
        MainLoop::mainShared()->post([task, done = std::move(done), resp = std::move(resp)] {
            // Checked on the main thread, where cancel() is called: a cancel
            // that came before this point always wins.
            if (task->cancelled_.load()) return;
            task->finished_.store(true);
            if (*done) (*done)(resp);
        });
    });
    return task;
}

void Http::setExtraCaFile(std::string path) {
    CaCache& c = caCache();
    std::lock_guard<std::mutex> lock(c.mu);
    c.configured = std::move(path);
}

std::string Http::extraCaFile() { return configuredExtraCa(); }

}  // namespace platform
