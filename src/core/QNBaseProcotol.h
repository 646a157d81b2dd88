#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"

namespace platform {
class HttpTask;
struct HttpResponse;
}  // namespace platform

// The maker's hosts a request can be aimed at; their addresses come from
// the configuration ("hosts.*").
enum class QNHostKind {
    Api,     // plain HTTP: "ics/"
    ApiTls,  // HTTPS: "cs/" and the installation registration
    Account, // HTTPS: "auth/"
    Coupon,  // plain HTTP: "coupon/" and "config/"
    Info,    // plain HTTP: "activ/" and "msg/"
    Pay,     // HTTPS: the payment page
};

// The base of every request to the maker's server. It carries the common
// parameters, builds the query, signs it with the installation's key into
// "checksum", sends it as a GET and hands the outcome to its delegate on the
// main thread. A subclass only sets the base address and adds its own
// parameters in its constructor.
//
// A signed request started while the installation registration is on its
// way and no client id is known yet goes once the registration has ended
// (within its own time-out), with the id it brought.
//
// Requests are created, started and answered on the main thread. Create them
// with std::make_shared. A request never keeps its delegate alive: it holds
// it weakly from setDelegate on, through the wait for the client id and the
// exchange in flight, so that when the delegate's owner lets it go (a screen
// closed, a quit) a late reply finds nobody and does nothing. A delegate that
// nobody else holds (a handler started and dropped) hears nothing: whoever
// needs the reply owns its handler until then. The request itself may be
// dropped once started; its reply still reaches a living delegate.
class QNBaseProcotol : public std::enable_shared_from_this<QNBaseProcotol> {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;

    // The common parameters, aimed at the API host over plain HTTP.
    QNBaseProcotol();
    virtual ~QNBaseProcotol();
    QNBaseProcotol(const QNBaseProcotol&) = delete;
    QNBaseProcotol& operator=(const QNBaseProcotol&) = delete;

    // The configured address of a host kind, without a trailing "/".
    static std::string hostUrl(QNHostKind kind);
    // Aims the request at host "/" path.
    void setBaseUrlWithHostPath(QNHostKind kind, const std::string& path);

    // Nothing leaves the parameter as it was; a value replaces an earlier one.
    void addParamValue(const std::string& name, const std::optional<std::string>& value);
    std::optional<std::string> param(const std::string& name) const;
    const Params& conParams() const { return conParams_; }

    void setBaseUrl(const std::string& baseUrl) { baseUrl_ = baseUrl; }
    const std::string& baseUrl() const { return baseUrl_; }
    // Held weakly (see above).
    void setDelegate(const std::shared_ptr<QNHTTPRequestDelegate>& delegate) { delegate_ = delegate; }
    // The delegate while its owner keeps it; nothing after.
    std::shared_ptr<QNHTTPRequestDelegate> delegate() const { return delegate_.lock(); }
    void setUserInfo(platform::Json userInfo) { userInfo_ = std::move(userInfo); }
    const platform::Json& userInfo() const { return userInfo_; }

    // Percent-escapes a query value: everything but letters, digits and
    // "-._~!*'()" is sent escaped, so "&", "+", "#", "%" and non-ASCII text
    // arrive exactly as given.
    static std::string encodeString(const std::string& value);
    // base "?" (or "&" when prefixed) and the escaped pairs; the base alone
    // without parameters.
    std::string getFullUrlWithBasePrefixed(const std::string& base, bool prefixed) const;
    // The escaped pairs in the same order, each followed by "&": the text
    // that is signed.
    std::string getQueryString() const;
    // Fresh "t" and "rnd", replacing any earlier ones.
    void appendRandParam();

    // Sends asynchronously with the 15 s time-out.
    void startRequest(bool sign);
    // Sends signed, asynchronously, with the given time-out.
    void startRequestWithTimeOutSeconds(double seconds);
    // Sends on the calling thread: the body of a completed exchange with
    // status 200, nothing otherwise. The delegate is told as well.
    std::optional<std::string> startSyncRequest(bool sign);
    // The signed address, not sent.
    std::string getFinalUrl();
    // No callback of the running exchange follows, ever.
    void stopRequest();
    // Re-aims the request at the maker's backup address. Over TLS the
    // original host name is still the one verified.
    void changeHostToBak();

    // The exchange last started asynchronously; nothing before.
    const std::shared_ptr<platform::HttpTask>& request() const { return request_; }
    // The name verified while the request is aimed at the backup over TLS.
    const std::optional<std::string>& tlsHostName() const { return tlsHostName_; }

    // The reply record of one exchange as the delegate sees it.
    static std::shared_ptr<QNHTTPRequest> makeReply(const std::string& url, const platform::Json& userInfo,
                                                    const platform::HttpResponse& response);

private:
    static constexpr double kDefaultTimeout = 15.0;

    // The address with a fresh time and random number, before any signature.
    std::string unsignedAddress();
    std::string buildAddress(bool sign);
    // The address with the signature appended.
    static std::string withChecksum(const std::string& address, const std::string& signature);
    void send(bool sign, double timeoutSeconds, bool mayWait = true);
    // A signed request without a client id while the registration is on
    // its way: sent once that has ended (true), instead of now.
    bool waitsForClientId(bool sign, double timeoutSeconds);

    std::string baseUrl_;
    Params conParams_;
    std::weak_ptr<QNHTTPRequestDelegate> delegate_;
    platform::Json userInfo_;
    std::shared_ptr<platform::HttpTask> request_;
    std::optional<std::string> tlsHostName_;
    // A request waiting for the client id. The request only looks at its
    // wait, and the wait holds the request and nothing else, so a wait that
    // never ends (the process quitting under the registration) keeps nobody.
    struct Wait {
        bool on = true;  // false once the request went or was stopped
    };
    std::weak_ptr<Wait> waiting_;
};
