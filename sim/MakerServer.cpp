/*
 * Answers HTTP requests on several hosts that share one route table, one set of installations and
 * one fault table. For a request, handle finds the route, lets check refuse it, runs the handler
 * and copies the reply out. Registration stores a key pair under a new client id, and check uses
 * that id to pick the public key for the checksum. One mutex guards routes, installations and the
 * next id; it is released before handlers, signature checks and the after-route hook run, so these
 * can call back into the server.
 */
#include "sim/MakerServer.h"

#include <exception>

#include <httplib.h>

#include "platform/crypto/Rsa.h"
#include "platform/text/Url.h"

namespace sim {

namespace {

// Small keys keep a test that registers many installations fast; the client
// does not care about the size.
constexpr int kInstallationKeyBits = 1024;
// How many ports startPair tries for a primary and its backup before it gives up.
constexpr int kBindAttempts = 20;

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "%f" of a whole number of thousandths below 1: "0.123000".
bool isRandomValue(const std::string& s) {
    // Positions 5 to 7 are the last three of the six decimals. "0.123456" fails there, "0.5" fails
    // on its length and "1.000000" on its prefix.
    return s.size() == 8 && s.compare(0, 2, "0.") == 0 && allDigits(s.substr(2)) && s.compare(5, 3, "000") == 0;
}

// Why the common parameters are unacceptable, or nothing when they are fine.
std::optional<std::string> commonParameterFault(const Pairs& query, const RouteOptions& options) {
    struct Rule {
        const char* name;
        const char* exact;  // nullptr: any non-empty value
    };
    static const Rule rules[] = {
        {"versionCode", nullptr}, {"pv", "7"},           {"osVersion", nullptr}, {"platform", "IOS"},
        {"publishType", "appstore"}, {"operatorName", nullptr}, {"t", nullptr},         {"rnd", nullptr},
    };
    // The first rule broken, in table order, names the parameter in the reply. An empty value
    // counts as missing.
    for (const auto& rule : rules) {
        auto v = findValue(query, rule.name);
        if (!v || v->empty()) return std::string("missing parameter ") + rule.name;
        // Only the exact text "ios" gets this exception; "iOS" is still refused, and so is "ios"
        // on a route without the option.
        const bool lowerPlatform = options.acceptsLowerCasePlatform && std::string(rule.name) == "platform" && *v == "ios";
        if (rule.exact && *v != rule.exact && !lowerPlatform) return std::string("bad parameter ") + rule.name;
    }
    // The loop has already returned if "t" or "rnd" was absent, so these dereferences need to stay
    // below it.
    if (!allDigits(*findValue(query, "t"))) return std::string("bad parameter t");
    if (!isRandomValue(*findValue(query, "rnd"))) return std::string("bad parameter rnd");
    return std::nullopt;
}

}  // namespace

// Keeps the public key ready for use beside the record, so a signed request does not have to parse
// PEM text again.
struct MakerServer::KnownInstallation {
    Installation record;
    platform::RsaPublicKey publicKey;
};

MakerReply MakerReply::json(const platform::Json& value, int status) {
    MakerReply r;
    r.status = status;
    r.body = platform::dumpJson(value);
    return r;
}

// With the default status a refusal travels as HTTP 200 and the client learns of it from "code" in
// the body. In this file only an unknown path (404) and a throwing handler (500) pass another
// status.
MakerReply MakerReply::code(int code, const std::string& desc, int status) {
    return json(platform::Json{{"code", code}, {"codeDesc", desc}}, status);
}

MakerReply MakerReply::text(std::string body, std::string contentType, int status) {
    MakerReply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

MakerServer::MakerServer(std::shared_ptr<PeerContext> context) : context_(std::move(context)) {}

// The peers' callbacks hold a plain pointer to this server, so they are stopped before any member
// is destroyed.
MakerServer::~MakerServer() { stop(); }

std::unique_ptr<HttpPeer> MakerServer::makePeer(const std::string& name, bool primary) {
    return std::make_unique<HttpPeer>(
        name, context_, faults_,
        [this, name](const httplib::Request& req, httplib::Response& res) { handle(name, req, res); }, primary);
}

// Can be called again: running peers are stopped and replaced by new ones. If a host cannot bind,
// fail stops those already started, so the server is never left half up.
bool MakerServer::start(const Addresses& a, const TlsFiles& tls, std::string* error) {
    stop();
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        stop();
        return false;
    };
    api_ = makePeer("api", true);
    apiTls_ = makePeer("apiTls", true);
    backup_ = makePeer("backup", false);
    backupTls_ = makePeer("backupTls", false);
    account_ = makePeer("account", false);
    coupon_ = makePeer("coupon", false);
    info_ = makePeer("info", false);
    pay_ = makePeer("pay", false);
    game_ = makePeer("game", false);

    // The client moves a request to the backup by replacing the host text
    // alone, so the backup must answer on the primary's port.
    auto startPair = [&](HttpPeer& primary, HttpPeer& backup, const std::optional<TlsFiles>& t) {
        // The primary takes its port first and the backup must then get the same number on its own
        // address. If the primary came up on 41000 and the backup cannot have 41000, the primary
        // is stopped and the next round starts over. A primary that cannot start at all ends the
        // search at once.
        for (int i = 0; i < kBindAttempts; ++i) {
            if (!primary.start(a.api, 0, t)) return false;
            if (backup.start(a.backup, primary.port(), t)) return true;
            primary.stop();
        }
        return false;
    };
    if (!startPair(*api_, *backup_, std::nullopt)) return fail("cannot bind the API host and its backup");
    if (!startPair(*apiTls_, *backupTls_, tls)) return fail("cannot bind the TLS API host and its backup");
    if (!account_->start(a.account, 0, tls)) return fail("cannot bind the account host on " + a.account);
    if (!coupon_->start(a.coupon)) return fail("cannot bind the coupon host on " + a.coupon);
    if (!info_->start(a.info)) return fail("cannot bind the information host on " + a.info);
    if (!pay_->start(a.pay, 0, tls)) return fail("cannot bind the payment host on " + a.pay);
    if (!game_->start(a.game)) return fail("cannot bind the game host on " + a.game);
    return true;
}

// Null pointers are skipped, so this works before the first start and after one that failed
// midway. The peer objects stay in place until the next start replaces them.
void MakerServer::stop() {
    for (auto* p : {&api_, &apiTls_, &backup_, &backupTls_, &account_, &coupon_, &info_, &pay_, &game_}) {
        if (*p) (*p)->stop();
    }
}

// Gives "ics/heartbeat" and "/ics/heartbeat" the same key, in the form request paths have. The
// empty path stays empty because the fault table takes it for every path.
std::string MakerServer::normalize(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return "/" + path;
}

// A second call for the same path replaces the earlier handler and its options.
void MakerServer::on(const std::string& path, Handler handler, RouteOptions options) {
    std::lock_guard<std::mutex> lock(mu_);
    routes_[normalize(path)] = Route{std::move(handler), options};
}

void MakerServer::fault(const std::string& path, Fault f) { faults_->set(normalize(path), std::move(f)); }

void MakerServer::clearFaults() { faults_->clear(); }

Installation MakerServer::registerInstallation(const std::string& openUDID) {
    // Generating a key is slow, so it is done before the lock is taken. If it fails, no id is used
    // up.
    auto key = platform::RsaPrivateKey::generate(kInstallationKeyBits);
    if (!key) return {};
    Installation rec;
    rec.openUDID = openUDID;
    rec.privateKeyPem = key->toPkcs8Pem();
    rec.publicKeyPem = key->publicKeyPem();
    auto known = std::make_shared<KnownInstallation>(KnownInstallation{rec, key->publicKey()});
    std::lock_guard<std::mutex> lock(mu_);
    // The id is taken and the entry stored under one lock, so two registrations at once cannot
    // share an id. A new server hands out 10001, then 10002.
    known->record.cid = nextCid_++;
    installations_[known->record.cid] = known;
    return known->record;
}

std::optional<Installation> MakerServer::installation(int64_t cid) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = installations_.find(cid);
    if (it == installations_.end()) return std::nullopt;
    return it->second->record;
}

// Public keys are left out, since restore derives them again from the private ones.
platform::Json MakerServer::state() const {
    std::lock_guard<std::mutex> lock(mu_);
    platform::Json list = platform::Json::array();
    for (const auto& [cid, known] : installations_) {
        list.push_back(platform::Json{{"cid", cid}, {"openUDID", known->record.openUDID}, {"privateKey", known->record.privateKeyPem}});
    }
    return platform::Json{{"nextCid", nextCid_}, {"installations", list}};
}

std::optional<std::string> MakerServer::restore(const platform::Json& state) {
    // Everything is read into locals first, so a bad entry or a missing member returns its reason
    // while the live installations stay as they were.
    std::map<int64_t, std::shared_ptr<KnownInstallation>> installations;
    int64_t nextCid = 0;
    try {
        nextCid = state.at("nextCid").get<int64_t>();
        for (const platform::Json& j : state.at("installations")) {
            Installation rec;
            rec.cid = j.at("cid").get<int64_t>();
            rec.openUDID = j.at("openUDID").get<std::string>();
            rec.privateKeyPem = j.at("privateKey").get<std::string>();
            auto key = platform::RsaPrivateKey::fromPkcs8(rec.privateKeyPem);
            if (!key) return "installations: the key of client " + rec.cidText() + " cannot be read";
            rec.publicKeyPem = key->publicKeyPem();
            installations[rec.cid] = std::make_shared<KnownInstallation>(KnownInstallation{rec, key->publicKey()});
        }
    } catch (const std::exception& e) {
        return std::string("installations: ") + e.what();
    }
    // The lock covers only the swap. A check that already holds an old entry keeps it alive
    // through its shared pointer.
    std::lock_guard<std::mutex> lock(mu_);
    installations_ = std::move(installations);
    nextCid_ = nextCid;
    return std::nullopt;
}

// Works on the raw query because the signature covers the text as sent, with its order and
// escapes. "cid=10001&t=5&checksum=ab%2Bc" gives the text "cid=10001&t=5&" and the checksum
// "ab+c". A query that starts with "checksum=" has no mark and gives nothing.
std::optional<std::string> MakerServer::signedText(std::string_view rawQuery, std::string* checksum) {
    static constexpr std::string_view kMark = "&checksum=";
    size_t pos = rawQuery.rfind(kMark);
    if (pos == std::string_view::npos) return std::nullopt;
    std::string_view value = rawQuery.substr(pos + kMark.size());
    // The checksum is the last parameter; an escaped signature holds no "&".
    if (value.find('&') != std::string_view::npos) return std::nullopt;
    if (checksum) *checksum = platform::percentDecode(value);
    return std::string(rawQuery.substr(0, pos)) + "&";
}

// Returns nothing to let the request through, or the reply that refuses it. The order matters:
// common parameters, then client id, then checksum. The installation is filled in only once the
// signature holds, so handlers of unsigned routes, or of unregistered clients, find it empty.
std::optional<MakerReply> MakerServer::check(const Route& route, MakerRequest& request) const {
    if (!route.options.commonParameters) return std::nullopt;
    if (auto fault = commonParameterFault(request.query, route.options)) return MakerReply::code(kCodeBadParameter, *fault);
    if (!route.options.signedRequest) return std::nullopt;

    auto cidText = request.param("cid");
    if (!cidText && route.options.answersUnregistered) return std::nullopt;
    if (!cidText || !allDigits(*cidText)) return MakerReply::code(kCodeUnknownClient, "missing client id");
    std::shared_ptr<KnownInstallation> known;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Eighteen digits always fit in 64 bits, so the conversion cannot throw on a long run of
        // digits.
        auto it = installations_.find(std::stoll(cidText->substr(0, 18)));
        if (it != installations_.end()) known = it->second;
    }
    if (!known) return MakerReply::code(kCodeUnknownClient, "unknown client");

    std::string checksum;
    auto text = signedText(request.rawQuery, &checksum);
    if (!text || checksum.empty() || !known->publicKey.verifyMd5Base64(*text, checksum)) {
        return MakerReply::code(kCodeBadChecksum, "checksum verification failed");
    }
    request.installation = known->record;
    return std::nullopt;
}

void MakerServer::handle(const std::string& host, const httplib::Request& req, httplib::Response& res) {
    MakerRequest request;
    request.host = host;
    request.method = req.method;
    request.path = req.path;
    // Taken from the target, not from the parsed parameters, because signedText needs the query
    // still escaped.
    if (auto q = req.target.find('?'); q != std::string::npos) request.rawQuery = req.target.substr(q + 1);
    request.query = parseQuery(request.rawQuery);
    for (const auto& [k, v] : req.headers) request.headers.emplace_back(k, v);
    request.body = req.body;

    // The route is copied out under the lock, so the handler runs unlocked and stays valid even if
    // on replaces it meanwhile.
    std::optional<Route> route;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = routes_.find(req.path);
        if (it != routes_.end()) route = it->second;
    }
    MakerReply reply;
    if (!route) {
        reply = MakerReply::code(kCodeNoSuchPath, "no such path", 404);
    } else if (auto refusal = check(*route, request)) {
        reply = *refusal;
    } else {
        try {
            reply = route->handler(request);
        } catch (const std::exception& e) {
            // An exception from a handler becomes a reply with its message, so the client still
            // gets a JSON body.
            reply = MakerReply::code(kCodeServerError, e.what(), 500);
        }
    }
    // Also runs when check refused the request or the handler threw, but not for an unknown path.
    // The mutex is free here, so the hook can call state.
    if (route && afterRoute_) afterRoute_();
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    res.set_content(reply.body, reply.contentType);
}

}  // namespace sim
