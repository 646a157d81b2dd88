/*
 * Registers the handlers for registration, accounts, packages and coupons, and implements the
 * store they share. A handler reads copies out of MakerCoreData, decides, and writes back through
 * a method that takes the store's mutex. Where a decision depends on what it changes, as in a
 * purchase or a coupon grant, check and change happen under one lock. Some requests build on
 * others: "auth/code" must store a code before "auth/reg" or "auth/resetpwd" can succeed, and a
 * package bought by "cs/pbuy" then appears in "cs/pfsync".
 */
#include "sim/MakerRoutesCore.h"

#include "platform/config/AppConfig.h"
#include "sim/CryptoVectors.h"
#include "sim/MakerRouteHelpers.h"

namespace sim {

namespace {

using platform::Json;

// Only "auth/reg" answers this for a missing or wrong code; "auth/resetpwd" uses kCodeRefused for
// the same case.
constexpr int kCodeWrongSmsCode = 102;
constexpr int kCodeNotEnoughBeans = 104;
// The sign-in's refusals.
constexpr int kCodeUnknownUser = 201;
constexpr int kCodeUserDisabled = 202;
constexpr int kCodeWrongPassword = 203;

using routes::kCodeRefused;
using routes::nowMs;
using routes::uidOf;
using routes::wrapped;

// Shared by "auth/login" and "auth/reg", so a new user is signed in by the registration reply
// itself, without a second request.
Json loginReply(const MakerUser& user) {
    return Json{{"code", MakerServer::kCodeOk},
                {"codeDesc", "登录成功"},
                {"uid", user.uid},
                {"token", user.token},
                {"maskMobileNum", user.maskMobile()}};
}

// "cs/pbuy" takes beanNum as the price and validPeriod as days. Here duration equals the same
// period in minutes: 30 * 1440 = 43200 and 7 * 1440 = 10080, so keep the two fields in step when
// changing one.
Json defaultProducts() {
    return Json::array({
        Json{{"pid", 301}, {"productName", "CMCC 30天包"}, {"description", "中国移动热点 30 天"}, {"type", 1},
             {"ssid", "CMCC"}, {"duration", 43200}, {"validPeriod", 30}, {"beanNum", 6}, {"renewable", 1},
             {"ctrlPeriod", 0}, {"maxTradeCountPerUser", 5}, {"state", 1}, {"renewNum", 2}, {"clientTradeAble", 1}},
        Json{{"pid", 302}, {"productName", "ChinaNet 7天包"}, {"description", "中国电信热点 7 天"}, {"type", 1},
             {"ssid", "ChinaNet"}, {"duration", 10080}, {"validPeriod", 7}, {"beanNum", 3}, {"renewable", 0},
             {"ctrlPeriod", 0}, {"maxTradeCountPerUser", 5}, {"state", 1}, {"clientTradeAble", 1}},
    });
}

// A coupon the server hands a user: worth 2 beans, a week to its expiry.
Json grantedCoupon(const std::string& state, const std::string& code, const std::string& kind, const std::string& name,
                   const std::string& manual, const std::string& icon) {
    // One clock reading serves all three times, so the expiry is exactly 7 * 86400000 = 604800000
    // ms after stateDate.
    const int64_t now = nowMs();
    return Json{{"state", state},
                {"code", code},
                {"couponDefCode", kind},
                {"name", name},
                {"manual", manual},
                {"description", ""},
                {"icon", icon},
                {"beanNum", 2},
                {"stateDate", now},
                {"stateExpireDate", now + 7LL * 86400000LL},
                {"timestamp", now},
                {"isLock", false}};
}

// The registration handler keeps a reference to the server but a shared pointer to the data, so
// the server has to outlive its handlers while the data lives as long as they do.
void installRegistration(MakerServer& server, const std::shared_ptr<MakerCoreData>& data) {
    server.on(
        "ics/iosinstall",
        [&server, data](const MakerRequest& r) {
            if (data->refuseRegistration()) return MakerReply::code(MakerServer::kCodeServerError, "registration closed");
            const std::string udid = r.value("openUDID");
            const std::string build = r.value("versionCode");
            const std::string mac = r.value("macAddress");
            const std::string separator = platform::AppConfig::get().string("keys.registrationSeparator");
            // The checksum is enciphered text, not a digest: deciphered with the key made from
            // udid and build, it must equal udid, separator and MAC joined in that order. Text
            // that cannot be deciphered gets the same refusal as text that differs.
            std::optional<std::string> plain = aesDecipher(r.value("checksum"), serverSeededKey(udid, build));
            if (udid.empty() || !plain || *plain != udid + separator + mac) {
                return MakerReply::code(MakerServer::kCodeBadChecksum, "registration checksum refused");
            }
            Installation installation = server.registerInstallation(udid);
            // A cid of 0 means that no installation was made, so it must not reach the list of
            // registrations.
            if (installation.cid == 0) return MakerReply::code(MakerServer::kCodeServerError, "no key");
            data->addRegistration(installation.cid);
            Json reply{{"code", MakerServer::kCodeOk}, {"cid", installation.cid}, {"key", installation.privateKeyPem}};
            // The reply uses another key than the request: the udid followed by
            // serverLocalKey(build), not serverSeededKey. The client has to derive both.
            std::optional<std::string> body = aesEncipher(platform::dumpJson(reply), udid + serverLocalKey(build));
            if (!body) return MakerReply::code(MakerServer::kCodeServerError, "cannot encipher");
            return MakerReply::text(*body, "text/plain; charset=utf-8");
        },
        RouteOptions{false});

    server.on("ics/configSync", [data](const MakerRequest&) {
        // This is a copy, so the code added to the reply does not enter the stored configuration.
        Json config = data->clientConfig();
        config["code"] = MakerServer::kCodeOk;
        return MakerReply::json(config);
    });

    server.on("ics/pushToken", [data](const MakerRequest& r) {
        std::string token = r.value("pushToken");
        if (token.empty()) return MakerReply::code(MakerServer::kCodeBadParameter, "missing pushToken");
        // A client has one token: a later delivery under the same cid replaces the earlier one.
        data->setPushToken(r.installation->cid, token);
        return MakerReply::code(MakerServer::kCodeOk, "ok");
    });

    server.on(
        "ics/iosIndex",
        [data](const MakerRequest&) { return MakerReply::text(data->purchaseFlag(), "text/plain; charset=utf-8"); },
        RouteOptions{true, true});
}

void installAccountRoutes(MakerServer& server, const std::shared_ptr<MakerCoreData>& data) {
    server.on("auth/login", [data](const MakerRequest& r) {
        std::optional<MakerUser> user = data->userByMobile(r.value("mobileNum"));
        if (!user) return MakerReply::code(kCodeUnknownUser, "用户不存在");
        // Checked before the password, so a disabled account gets 202 whether or not the password
        // is right.
        if (user->disabled) return MakerReply::code(kCodeUserDisabled, "用户被禁用");
        if (user->password != r.value("password")) return MakerReply::code(kCodeWrongPassword, "用户名或密码错误");
        return MakerReply::json(loginReply(*user));
    });
    server.on("auth/code", [data](const MakerRequest& r) {
        std::string mobile = r.value("mobileNum");
        if (mobile.empty()) return MakerReply::code(MakerServer::kCodeBadParameter, "missing mobileNum");
        bool exists = data->userByMobile(mobile).has_value();
        // Type "1" needs a number without an account and type "2" one with an account. With
        // another type the code is issued in either case.
        if (r.value("type") == "1" && exists) return MakerReply::code(kCodeRefused, "该手机号已注册");
        if (r.value("type") == "2" && !exists) return MakerReply::code(kCodeRefused, "该手机号未注册");
        data->issueSmsCode(mobile);
        return MakerReply::code(MakerServer::kCodeOk, "验证码已发送");
    });
    server.on("auth/reg", [data](const MakerRequest& r) {
        std::string mobile = r.value("mobileNum");
        if (data->userByMobile(mobile)) return MakerReply::code(kCodeRefused, "该手机号已注册");
        std::optional<std::string> code = data->smsCode(mobile);
        // An empty number fails here: userByMobile does not match it, and "auth/code" refuses to
        // issue a code for it.
        if (!code || *code != r.value("verifyCode")) return MakerReply::code(kCodeWrongSmsCode, "验证码错误");
        // No bean count is passed, so the new account starts with addUser's default of 10.
        return MakerReply::json(loginReply(data->addUser(mobile, r.value("password"))));
    });
    server.on("auth/resetpwd", [data](const MakerRequest& r) {
        std::string mobile = r.value("mobileNum");
        std::optional<std::string> code = data->smsCode(mobile);
        std::optional<MakerUser> user = data->userByMobile(mobile);
        // An unknown number, a number without a code and a wrong code all get one answer.
        if (!user || !code || *code != r.value("verifyCode")) return MakerReply::code(kCodeRefused, "验证码错误");
        std::string password = r.value("password");
        // The user found above is a copy, so the new password has to go through updateUser to
        // reach the stored account.
        data->updateUser(user->uid, [&](MakerUser& u) { u.password = password; });
        return MakerReply::code(MakerServer::kCodeOk, "密码已重置");
    });
}

void installPackageRoutes(MakerServer& server, const std::shared_ptr<MakerCoreData>& data) {
    server.on("ics/bean", [data](const MakerRequest& r) {
        std::optional<int32_t> uid = uidOf(r);
        std::optional<MakerUser> user = uid ? data->user(*uid) : std::nullopt;
        if (!user) return MakerReply::code(kCodeRefused, "用户不存在");
        return MakerReply::json(Json{{"code", MakerServer::kCodeOk}, {"userBean", user->beans}});
    });
    server.on("cs/plist", [data](const MakerRequest&) { return MakerReply::json(data->products()); });
    server.on("cs/pbuy", [data](const MakerRequest& r) {
        std::optional<int32_t> uid = uidOf(r);
        if (!uid || !data->user(*uid)) return MakerReply::code(kCodeRefused, "用户不存在");
        // Stays null until a product matches, which the is_object test below relies on. Pids are
        // compared as text, so "301" matches 301 but "0301" does not. If the catalogue repeats a
        // pid, the last entry wins.
        Json product;
        for (const Json& p : data->products()) {
            if (p.value("pid", 0) != 0 && std::to_string(p.value("pid", 0)) == r.value("pid")) product = p;
        }
        if (!product.is_object()) return MakerReply::code(kCodeRefused, "产品不存在");
        // The price comes from the catalogue, not from the request; a product without beanNum
        // costs 0.
        const int64_t cost = product.value("beanNum", 0);
        // The package is completed before the user is locked, so a refused purchase still uses up
        // a trade id. Trade id 900001 gives the account "pkg900001" with "pw9378", as 900001 %
        // 10007 = 9378. The validity is widened to 64 bits before the multiplication because 30
        // days are 2592000000 ms, more than a 32-bit int holds.
        PurchasedPackage package;
        package.tradeId = data->nextTradeId();
        package.pid = product.value("pid", 0);
        package.productName = product.value("productName", "");
        package.ssid = product.value("ssid", "");
        package.location = Json::array({r.value("location")});
        package.expireTime = nowMs() + int64_t(product.value("validPeriod", 1)) * 86400000;
        package.duration = product.value("duration", 0);
        package.isValid = true;
        package.account = {"pkg" + std::to_string(package.tradeId), "pw" + std::to_string(package.tradeId % 10007)};
        // A shop sells a package once while the user holds it unexpired,
        // however often the client asks.
        bool held = false;
        // Together with held this carries the outcome out of the callback; both false means the
        // beans did not suffice.
        bool bought = false;
        // The test for a held package, the price check, the deduction and the append share one
        // updateUser call and so one lock. Split up, two simultaneous requests could both pass and
        // spend the same beans. A user with 10 beans who buys pid 301 for 6 keeps 4; a second try
        // is refused as held and costs nothing.
        data->updateUser(*uid, [&](MakerUser& u) {
            for (const PurchasedPackage& p : u.packages) held = held || (p.pid == package.pid && p.expireTime > nowMs());
            if (held || u.beans < cost) return;
            u.beans -= cost;
            u.packages.push_back(package);
            bought = true;
        });
        // Tested first, so a user who holds the package and is also short of beans hears that it
        // is held.
        if (held) return MakerReply::code(kCodeRefused, "您已拥有该Quorel享包，先用完再兑换吧");
        if (!bought) return MakerReply::code(kCodeNotEnoughBeans, "Quorel豆不足");
        return MakerReply::code(MakerServer::kCodeOk, "购买成功");
    });
    server.on("cs/pfsync", [data](const MakerRequest& r) {
        std::optional<int32_t> uid = uidOf(r);
        std::optional<MakerUser> user = uid ? data->user(*uid) : std::nullopt;
        Json list = Json::array();
        // An unknown user gets an empty list here, where "ics/bean" and "cs/pbuy" answer a
        // refusal.
        if (!user) return MakerReply::json(list);
        for (const PurchasedPackage& p : user->packages) {
            // Each item is built with the user's token and the public key of the requesting
            // installation, so the list is made anew per request. A package that yields no item is
            // left out without failing the rest.
            if (auto item = purchasedPackageJson(p, user->token, r.installation->publicKeyPem)) list.push_back(*item);
        }
        return MakerReply::json(list);
    });
    server.on("cs/pstart", [](const MakerRequest&) { return MakerReply::code(MakerServer::kCodeOk, "ok"); });
}

void installCouponRoutes(MakerServer& server, const std::shared_ptr<MakerCoreData>& data) {
    // The reply's payload carries its own code: 100 when the coupon was
    // bound, 201 with the reason otherwise.
    auto bind = [data](const MakerRequest& r, bool create) {
        const std::string code = create ? r.value("QRCode") : r.value("code");
        std::optional<int32_t> uid = uidOf(r);
        // Starts as a refusal, so an empty code is turned down without asking the store. Only
        // bindScannedCoupon can clear it, by returning nothing.
        std::optional<std::string> refusal = std::string("二维码无效");
        if (!uid) {
            refusal = std::string("用户不存在");
        } else if (!code.empty()) {
            refusal = data->bindScannedCoupon(*uid, code, create);
        }
        // The refusal travels inside the payload: the envelope from wrapped still says kCodeOk, so
        // a client must read the inner code to learn the outcome.
        if (refusal) return wrapped(Json{{"code", 201}, {"description", *refusal}});
        return wrapped(Json{{"code", MakerServer::kCodeOk}, {"description", "绑定成功"}});
    };
    // The binding requests say "platform" in lower case.
    server.on("coupon/createAndBind", [bind](const MakerRequest& r) { return bind(r, true); },
              RouteOptions{.acceptsLowerCasePlatform = true});
    server.on("coupon/bind", [bind](const MakerRequest& r) { return bind(r, false); },
              RouteOptions{.acceptsLowerCasePlatform = true});
    server.on("coupon/queryUserCoupon", [data](const MakerRequest& r) {
        std::optional<int32_t> uid = uidOf(r);
        std::optional<MakerUser> user = uid ? data->user(*uid) : std::nullopt;
        if (!user) return MakerReply::code(kCodeRefused, "用户不存在");
        int64_t active = 0;
        for (const Json& c : user->coupons) {
            // couponNum counts the whole list, activeNum only this state. A user with one share
            // coupon ("ACTIVE") and one scanned coupon ("BIND") gets couponNum 2 and activeNum 1.
            if (c.is_object() && c.value("state", "") == "ACTIVE") ++active;
        }
        return wrapped(Json{{"uid", user->uid},
                            {"couponNum", user->coupons.size()},
                            {"activeNum", active},
                            {"beanNum", user->beans},
                            {"timestamp", nowMs()},
                            {"couponResponseList", user->coupons}});
    });
    server.on("coupon/executeEvent", [data](const MakerRequest& r) {
        // A request without an installation counts as cid 0, so such requests from nobody known
        // share a single grant per event.
        int64_t cid = r.installation ? r.installation->cid : 0;
        if (!data->grantShareCoupon(r.value("event"), uidOf(r), cid)) return MakerReply::code(kCodeRefused, "已领取");
        return MakerReply::code(MakerServer::kCodeOk, "ok");
    });
    server.on("config/client", [data](const MakerRequest&) {
        Json config = data->shareConfig();
        if (config.is_null()) return MakerReply::json(Json{{"code", MakerServer::kCodeOk}, {"configList", Json::array()}});
        // The share configuration travels as JSON written with single quotes.
        std::string value = platform::dumpJson(config);
        // {"shareEventId":"7"} becomes {'shareEventId':'7'}. The result is then one string value
        // in the outer JSON, not a nested object.
        for (char& c : value) {
            if (c == '"') c = '\'';
        }
        return MakerReply::json(Json{{"code", MakerServer::kCodeOk}, {"configList", Json::array({{{"value", value}}})}});
    }, RouteOptions{true, true});
}

}  // namespace

std::string MakerUser::maskMobile() const {
    // Seven is the least length at which the first three and last four characters do not overlap.
    // "12345678901" becomes "123****8901"; the stars are four whatever the length.
    if (mobile.size() < 7) return mobile;
    return mobile.substr(0, 3) + "****" + mobile.substr(mobile.size() - 4);
}

// Sets only the members without an initializer of their own; the counters, the purchase flag and
// the activity list get their start values in the class.
MakerCoreData::MakerCoreData()
    : clientConfig_(Json{{"ios.default.fee.duration", "90"}, {"ios.give.duration", "30"}}),
      products_(defaultProducts()),
      // The world points the pictures at its web site when it starts.
      shareConfig_(Json{{"shareTitle", "QuorelWiFi"},
                        {"shareContent", "免费连接热点"},
                        {"shareUrl", "http://www.quorelwifi.example/share"},
                        {"shareImg", ""},
                        {"activityImg", ""},
                        {"activityTitle", "分享得Quorel豆"},
                        {"shareEventId", "7"}}) {}

Json MakerCoreData::clientConfig() const {
    std::lock_guard<std::mutex> lock(mu_);
    return clientConfig_;
}

void MakerCoreData::setClientConfig(Json config) {
    std::lock_guard<std::mutex> lock(mu_);
    clientConfig_ = std::move(config);
}

std::string MakerCoreData::purchaseFlag() const {
    std::lock_guard<std::mutex> lock(mu_);
    return purchaseFlag_;
}

void MakerCoreData::setPurchaseFlag(std::string flag) {
    std::lock_guard<std::mutex> lock(mu_);
    purchaseFlag_ = std::move(flag);
}

void MakerCoreData::setRefuseRegistration(bool refuse) {
    std::lock_guard<std::mutex> lock(mu_);
    refuseRegistration_ = refuse;
}

bool MakerCoreData::refuseRegistration() const {
    std::lock_guard<std::mutex> lock(mu_);
    return refuseRegistration_;
}

std::vector<int64_t> MakerCoreData::registrations() const {
    std::lock_guard<std::mutex> lock(mu_);
    return registrations_;
}

void MakerCoreData::addRegistration(int64_t cid) {
    std::lock_guard<std::mutex> lock(mu_);
    registrations_.push_back(cid);
    // Trimmed after each append, so the 101st registration pushes out the oldest.
    keepLast(registrations_, kRegistrationWindow);
}

MakerUser MakerCoreData::addUser(const std::string& mobile, const std::string& password, int64_t beans) {
    std::lock_guard<std::mutex> lock(mu_);
    MakerUser user;
    user.uid = nextUid_++;
    user.mobile = mobile;
    user.password = password;
    // uid 5001 at a time ending in 12345 ms gets "tk5001x12345". The uid, closed off by the "x",
    // keeps two users' tokens apart even when both are added in the same millisecond.
    user.token = "tk" + std::to_string(user.uid) + "x" + std::to_string(nowMs() % 100000);
    user.beans = beans;
    users_[user.uid] = user;
    return user;
}

std::optional<MakerUser> MakerCoreData::user(int32_t uid) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = users_.find(uid);
    if (it == users_.end()) return std::nullopt;
    // A copy: changing it leaves the stored user as it was, and it can be out of date as soon as
    // the lock is released.
    return it->second;
}

std::optional<MakerUser> MakerCoreData::userByMobile(const std::string& mobile) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [uid, user] : users_) {
        // An empty number matches nobody, even a user stored without one. The map runs in uid
        // order, so the lowest uid wins if two users share a number.
        if (!mobile.empty() && user.mobile == mobile) return user;
    }
    return std::nullopt;
}

bool MakerCoreData::holdsPackageAccount(const std::string& username, const std::string& password) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [uid, user] : users_) {
        for (const PurchasedPackage& p : user.packages) {
            // Both strings have to match within the same package. Its expiry plays no part here.
            if (p.account.username == username && p.account.password == password) return true;
        }
    }
    return false;
}

void MakerCoreData::setBeans(int32_t uid, int64_t beans) {
    // updateUser takes mu_ itself, so this setter and the two below must not lock it first. An
    // unknown uid changes nothing and is not reported.
    updateUser(uid, [beans](MakerUser& u) { u.beans = beans; });
}

void MakerCoreData::setCoupons(int32_t uid, Json coupons) {
    // Moving from the captured reference works because updateUser runs the callback at most once
    // and before it returns.
    updateUser(uid, [&coupons](MakerUser& u) { u.coupons = std::move(coupons); });
}

void MakerCoreData::setTimingRecords(int32_t uid, Json records) {
    updateUser(uid, [&records](MakerUser& u) { u.timingRecords = std::move(records); });
}

std::optional<int32_t> MakerCoreData::couponOwner(const std::string& code) const {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [uid, user] : users_) {
        for (const Json& c : user.coupons) {
            // Entries that are not objects are passed over before a field is read, and an empty
            // code finds no owner, even if some coupon lacks a code.
            if (!code.empty() && c.is_object() && c.value("code", "") == code) return uid;
        }
    }
    return std::nullopt;
}

Json MakerCoreData::activities() const {
    std::lock_guard<std::mutex> lock(mu_);
    return activities_;
}

void MakerCoreData::setActivities(Json activities) {
    std::lock_guard<std::mutex> lock(mu_);
    activities_ = std::move(activities);
}

bool MakerCoreData::updateUser(int32_t uid, const std::function<void(MakerUser&)>& change) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = users_.find(uid);
    if (it == users_.end()) return false;
    // Runs with mu_ held, and std::mutex is not recursive: a callback that calls a locking method
    // of this class would deadlock. It should stay short, since the other routes wait meanwhile.
    change(it->second);
    return true;
}

Json MakerCoreData::products() const {
    std::lock_guard<std::mutex> lock(mu_);
    return products_;
}

void MakerCoreData::setProducts(Json products) {
    std::lock_guard<std::mutex> lock(mu_);
    products_ = std::move(products);
}

std::optional<std::string> MakerCoreData::smsCode(const std::string& mobile) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = smsCodes_.find(mobile);
    if (it == smsCodes_.end()) return std::nullopt;
    return it->second;
}

std::string MakerCoreData::issueSmsCode(const std::string& mobile) {
    std::lock_guard<std::mutex> lock(mu_);
    // Codes count up from 246810, whatever the number. A second request for the same number stores
    // the next code and replaces the first, which then no longer passes.
    std::string code = std::to_string(nextSmsCode_++);
    smsCodes_[mobile] = code;
    return code;
}

Json MakerCoreData::shareConfig() const {
    std::lock_guard<std::mutex> lock(mu_);
    return shareConfig_;
}

void MakerCoreData::setShareConfig(Json config) {
    std::lock_guard<std::mutex> lock(mu_);
    shareConfig_ = std::move(config);
}

void MakerCoreData::setCouponIconUrl(std::string url) {
    std::lock_guard<std::mutex> lock(mu_);
    couponIconUrl_ = std::move(url);
}

bool MakerCoreData::grantShareCoupon(const std::string& event, std::optional<int32_t> uid, int64_t cid) {
    std::lock_guard<std::mutex> lock(mu_);
    // The event must equal the configured shareEventId, "7" at the start. A share configuration
    // that is null or no object turns every event down.
    if (event.empty() || !shareConfig_.is_object() || shareConfig_.value("shareEventId", "") != event) return false;
    // A uid that is missing or names no stored user falls back to the client id, so user 5001
    // reports as "uid:5001" and client 12 as "cid:12".
    std::string reporter = uid && users_.count(*uid) ? "uid:" + std::to_string(*uid) : "cid:" + std::to_string(cid);
    // The first lookup inserts false, which the next line turns to true. Keys look like
    // "uid:5001/7", so a new event id lets the same reporter earn again. This map is not trimmed
    // with shareGrants_, so a reporter dropped from that list still cannot earn twice.
    if (granted_[reporter + "/" + event]) return false;
    granted_[reporter + "/" + event] = true;
    shareGrants_.push_back(reporter);
    keepLast(shareGrants_, kShareGrantWindow);
    // A reporter known only by client id is recorded as granted but gets no coupon, as there is no
    // list to put it in.
    if (uid && users_.count(*uid)) {
        users_[*uid].coupons.push_back(grantedCoupon("ACTIVE", "SHARE" + std::to_string(nextCouponCode_++), "share",
                                                     "分享奖励券", "分享得 2 Quorel豆", couponIconUrl_));
    }
    return true;
}

std::optional<std::string> MakerCoreData::bindScannedCoupon(int32_t uid, const std::string& code, bool create) {
    std::lock_guard<std::mutex> lock(mu_);
    auto user = users_.find(uid);
    if (user == users_.end()) return std::string("用户不存在");
    // All users are searched because a coupon's own code must be unheld by anyone, the asking user
    // included. The lock lasts until the coupon is added, so two users cannot bind the same code
    // at once.
    for (const auto& [holder, u] : users_) {
        for (const Json& c : u.coupons) {
            if (!c.is_object()) continue;
            if (!create && c.value("code", "") == code) return std::string("该Quorel豆券已被绑定");
            // With create the code names a kind, so only this user's coupons count, and others may
            // hold the same kind.
            if (create && holder == uid && c.value("couponDefCode", "") == code) {
                return std::string("您已领取过该Quorel豆券");
            }
        }
    }
    // With create, a scanned "K1" gives a coupon of kind "K1" with a fresh code such as "QR7001";
    // without it, "K1" becomes the coupon's code and its kind is "scan". Share coupons draw on the
    // same counter, so a number is not used by both.
    user->second.coupons.push_back(grantedCoupon("BIND", create ? "QR" + std::to_string(nextCouponCode_++) : code,
                                                 create ? code : "scan", "扫码Quorel豆券", "扫码得 2 Quorel豆",
                                                 couponIconUrl_));
    return std::nullopt;
}

std::vector<std::string> MakerCoreData::shareGrants() const {
    std::lock_guard<std::mutex> lock(mu_);
    return shareGrants_;
}

std::map<int64_t, std::string> MakerCoreData::pushTokens() const {
    std::lock_guard<std::mutex> lock(mu_);
    return pushTokens_;
}

void MakerCoreData::setPushToken(int64_t cid, const std::string& token) {
    std::lock_guard<std::mutex> lock(mu_);
    pushTokens_[cid] = token;
}

int64_t MakerCoreData::nextTradeId() {
    std::lock_guard<std::mutex> lock(mu_);
    // Reading and increasing under the lock gives simultaneous purchases different ids, the first
    // being 900001.
    return nextTradeId_++;
}

// Each installer takes the pointer by reference and its handlers copy it, so the store stays alive
// after this function returns.
void installCoreRoutes(MakerServer& server, std::shared_ptr<MakerCoreData> data) {
    installRegistration(server, data);
    installAccountRoutes(server, data);
    installPackageRoutes(server, data);
    installCouponRoutes(server, data);
    installCouponLifeCycleRoutes(server, data);
}

}  // namespace sim
