#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/MakerServer.h"
#include "sim/PackageVectors.h"

namespace sim {

// A user account on the maker's server.
struct MakerUser {
    int32_t uid = 0;
    std::string mobile;
    std::string password;
    std::string token;
    int64_t beans = 0;
    std::vector<PurchasedPackage> packages;
    platform::Json coupons = platform::Json::array();  // coupon objects as the coupon host lists them
    bool disabled = false;  // "auth/login" refuses the account (202)
    // Periods online as "coupon/queryUserTimingRecord" lists them, and the
    // coupons "coupon/use" consumed: {"code", "sessionId", "time"}.
    platform::Json timingRecords = platform::Json::array();
    platform::Json couponUses = platform::Json::array();

    std::string maskMobile() const;
};

// The activity list a new world publishes: three front-page banners
// ("dis_conn") and one card of the connected page ("succ_conn").
platform::Json defaultActivities();

// What the maker's server keeps for the core routes: the installations it
// registered, the client configuration, users and their beans, packages and
// coupons, push tokens and SMS codes. Thread-safe: the routes run on the
// server's threads while tests read and script it.
class MakerCoreData {
public:
    MakerCoreData();

    // The configuration "ics/configSync" answers (code 100 is added).
    platform::Json clientConfig() const;
    void setClientConfig(platform::Json config);
    // The text "ics/iosIndex" answers: "1" shows purchase features.
    std::string purchaseFlag() const;
    void setPurchaseFlag(std::string flag);

    // The registration refuses every request while set (as a broken server
    // would: a plain error reply the client cannot decipher).
    void setRefuseRegistration(bool refuse);
    bool refuseRegistration() const;
    // The last kRegistrationWindow client ids issued by the registration,
    // in order.
    std::vector<int64_t> registrations() const;
    static constexpr size_t kRegistrationWindow = 100;
    void addRegistration(int64_t cid);

    MakerUser addUser(const std::string& mobile, const std::string& password, int64_t beans = 10);
    std::optional<MakerUser> user(int32_t uid) const;
    std::optional<MakerUser> userByMobile(const std::string& mobile) const;
    // Whether a purchased package of some user carries this carrier account
    // (the carrier portals accept the accounts the server sold).
    bool holdsPackageAccount(const std::string& username, const std::string& password) const;
    void setBeans(int32_t uid, int64_t beans);
    void setCoupons(int32_t uid, platform::Json coupons);
    void setTimingRecords(int32_t uid, platform::Json records);
    // The user holding the coupon with this code.
    std::optional<int32_t> couponOwner(const std::string& code) const;
    // The activity list "activ/activityList" answers: a bare array of
    // activity objects.
    platform::Json activities() const;
    void setActivities(platform::Json activities);
    // Applies change to the stored user; false when there is none.
    bool updateUser(int32_t uid, const std::function<void(MakerUser&)>& change);

    // The package catalogue "cs/plist" answers.
    platform::Json products() const;
    void setProducts(platform::Json products);

    // The SMS code sent to a number by "auth/code".
    std::optional<std::string> smsCode(const std::string& mobile) const;
    std::string issueSmsCode(const std::string& mobile);

    // Push tokens delivered, by client id.
    std::map<int64_t, std::string> pushTokens() const;
    void setPushToken(int64_t cid, const std::string& token);

    int64_t nextTradeId();

    // The share configuration "config/client" answers (the route writes it
    // with single quotes, as the server does); null answers no configList.
    platform::Json shareConfig() const;
    void setShareConfig(platform::Json config);
    // The picture address of the coupons the server grants.
    void setCouponIconUrl(std::string url);
    // "coupon/executeEvent": the reporter ("uid:N", or "cid:N" when nobody
    // is signed in) earns one share coupon per event id; a user account also
    // gets the coupon in its list. False when this reporter already had it
    // or the event is not the configured one.
    bool grantShareCoupon(const std::string& event, std::optional<int32_t> uid, int64_t cid);
    // The last kShareGrantWindow reporters granted, in order.
    std::vector<std::string> shareGrants() const;
    static constexpr size_t kShareGrantWindow = 100;
    // A scanned code bound to the user as a coupon not yet activated
    // ("BIND", a week to its expiry). create: the code names a kind of
    // coupon ("coupon/createAndBind"), and the user gets a new coupon of
    // that kind, once per kind; otherwise the code is the coupon's own
    // ("coupon/bind"), which only one user can hold. The reason of a
    // refusal, nothing on success.
    std::optional<std::string> bindScannedCoupon(int32_t uid, const std::string& code, bool create);

    // What the server learnt from its clients (registrations, users and
    // their beans, packages and coupons, texted codes, push tokens, share
    // grants), as the world file keeps it; the configuration a test scripts
    // is not part of it.
    platform::Json state() const;
    // Replaces it with a kept state; the reason when it cannot be read
    // (nothing changes then).
    std::optional<std::string> restore(const platform::Json& state);

private:
    mutable std::mutex mu_;
    platform::Json clientConfig_;
    std::string purchaseFlag_ = "1";
    bool refuseRegistration_ = false;
    std::vector<int64_t> registrations_;
    std::map<int32_t, MakerUser> users_;
    platform::Json activities_ = defaultActivities();
    int32_t nextUid_ = 5001;
    platform::Json products_;
    std::map<std::string, std::string> smsCodes_;
    int nextSmsCode_ = 246810;
    std::map<int64_t, std::string> pushTokens_;
    int64_t nextTradeId_ = 900001;
    platform::Json shareConfig_;
    std::string couponIconUrl_;
    std::vector<std::string> shareGrants_;
    std::map<std::string, bool> granted_;  // reporter + "/" + event
    int nextCouponCode_ = 7001;
};

// The routes of the installation registration, the client configuration,
// the push token and every core request: "ics/" (but the lent-account
// ones), "cs/", "auth/", "coupon/", "config/" and "activ/".
void installCoreRoutes(MakerServer& server, std::shared_ptr<MakerCoreData> data);

// The coupon life cycle on the coupon host ("coupon/use", "active", "get",
// "query", "queryUserTimingRecord") and the information host's activity
// list; installCoreRoutes installs them.
void installCouponLifeCycleRoutes(MakerServer& server, const std::shared_ptr<MakerCoreData>& data);

}  // namespace sim
