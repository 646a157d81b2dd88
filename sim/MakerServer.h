#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/HttpPeer.h"

namespace sim {

// Drops the oldest entries past the last `window`, so that what the server
// keeps of a long run stays bounded.
template <typename T>
void keepLast(std::vector<T>& entries, size_t window) {
    if (entries.size() > window) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(window));
}

// An installation the maker's server knows: its client id and the key pair
// whose private half the client signs with.
struct Installation {
    int64_t cid = 0;
    std::string openUDID;
    std::string privateKeyPem;  // PKCS#8, as the registration hands it out
    std::string publicKeyPem;

    std::string cidText() const { return std::to_string(cid); }
};

// A request that passed the checks of its route.
struct MakerRequest {
    std::string host;  // "api", "apiTls", "backup", "backupTls", "account", "coupon", "info", "pay", "game"
    std::string method;
    std::string path;
    std::string rawQuery;
    Pairs query;  // decoded, in the order sent, "checksum" included
    Pairs headers;
    std::string body;
    std::optional<Installation> installation;  // the signer of a signed request

    std::optional<std::string> param(std::string_view name) const { return findValue(query, name); }
    std::string value(std::string_view name) const { return param(name).value_or(""); }
};

struct MakerReply {
    int status = 200;
    std::string contentType = "application/json;charset=UTF-8";
    std::string body;
    Pairs headers;

    static MakerReply json(const platform::Json& value, int status = 200);
    // {"code": code, "codeDesc": desc}
    static MakerReply code(int code, const std::string& desc, int status = 200);
    static MakerReply text(std::string body, std::string contentType = "text/html; charset=utf-8", int status = 200);
};

struct RouteOptions {
    // Signed requests carry "cid" and "checksum"; only the installation
    // registration is sent unsigned.
    bool signedRequest = true;
    // A client that has no id yet (its registration still runs) is answered
    // too; one that sends an id is still checked. For the public reads a
    // new installation makes at once (purchase flag, share configuration).
    bool answersUnregistered = false;
    // The request sends "platform" as "ios" in place of the common "IOS"
    // (the coupon host's timing records and code binding); either is taken.
    bool acceptsLowerCasePlatform = false;
    // Requests built by hand carry none of the common parameters (and no
    // signature): the route takes them as they come.
    bool commonParameters = true;
};

// The maker's server on all of its hosts: the API host over plain HTTP and
// TLS, the backup address answering on the same ports, and the account,
// coupon, information, payment and game hosts. Every host serves every route; a
// route checks the common parameters and, when signed, the checksum, before
// its handler sees the request.
class MakerServer {
public:
    static constexpr int kCodeOk = 100;
    static constexpr int kCodeBadParameter = 201;
    static constexpr int kCodeUnknownClient = 202;
    static constexpr int kCodeBadChecksum = 203;
    static constexpr int kCodeNoSuchPath = 204;
    static constexpr int kCodeServerError = 205;

    using Handler = std::function<MakerReply(const MakerRequest&)>;

    struct Addresses {
        std::string api = "127.0.0.10";
        std::string account = "127.0.0.11";
        std::string coupon = "127.0.0.12";
        std::string info = "127.0.0.13";
        std::string pay = "127.0.0.14";
        std::string backup = "127.0.0.20";
        std::string game = "127.0.0.15";
    };

    explicit MakerServer(std::shared_ptr<PeerContext> context);
    ~MakerServer();

    // The TLS hosts present tls; its certificate must name every TLS address.
    bool start(const Addresses& addresses, const TlsFiles& tls, std::string* error = nullptr);
    void stop();

    // Paths with or without the leading "/" ("ics/heartbeat").
    void on(const std::string& path, Handler handler, RouteOptions options = {});
    // The empty path scripts every path.
    void fault(const std::string& path, Fault f);
    void clearFaults();

    // A new client id with a fresh key pair; the id is 0 when no key could be made.
    Installation registerInstallation(const std::string& openUDID = "");
    std::optional<Installation> installation(int64_t cid) const;

    // The installations and the next client id, as the world file keeps them.
    platform::Json state() const;
    // Replaces them with a kept state; the reason when it cannot be read
    // (nothing changes then).
    std::optional<std::string> restore(const platform::Json& state);
    // Runs after every request a route answered, on the server's thread
    // (the world keeps its file from there). Set before start.
    void setAfterRoute(std::function<void()> fn) { afterRoute_ = std::move(fn); }

    std::string apiUrl() const { return url(api_); }
    std::string apiTlsUrl() const { return url(apiTls_); }
    std::string accountUrl() const { return url(account_); }
    std::string couponUrl() const { return url(coupon_); }
    std::string infoUrl() const { return url(info_); }
    std::string payUrl() const { return url(pay_); }
    std::string gameUrl() const { return url(game_); }
    std::string backupAddress() const { return backup_ ? backup_->address() : std::string(); }

    // The text a client signs for a query: everything before "&checksum=",
    // followed by "&"; nothing when the query carries no checksum last.
    static std::optional<std::string> signedText(std::string_view rawQuery, std::string* checksum = nullptr);

private:
    struct Route {
        Handler handler;
        RouteOptions options;
    };
    struct KnownInstallation;

    static std::string url(const std::unique_ptr<HttpPeer>& p) { return p ? p->baseUrl() : std::string(); }
    static std::string normalize(const std::string& path);
    std::unique_ptr<HttpPeer> makePeer(const std::string& name, bool primary);
    void handle(const std::string& host, const httplib::Request& req, httplib::Response& res);
    std::optional<MakerReply> check(const Route& route, MakerRequest& request) const;

    std::shared_ptr<PeerContext> context_;
    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    mutable std::mutex mu_;
    std::map<std::string, Route> routes_;
    std::map<int64_t, std::shared_ptr<KnownInstallation>> installations_;
    int64_t nextCid_ = 10001;
    std::function<void()> afterRoute_;

    std::unique_ptr<HttpPeer> api_, apiTls_, backup_, backupTls_, account_, coupon_, info_, pay_, game_;
};

}  // namespace sim
