/*
 * Checks what the request classes would send and how the reply classes read JSON. Two tables pair
 * a factory with the host, path and parameters expected of its request, and expectRequest builds
 * each request and compares it without starting it. ReplyRecords feeds JSON text to the reply
 * classes and then reads what the sign-in replies left in QNSettingData. The last test does start
 * requests, against a simulated server, and pumps the loop until a listener has an outcome.
 * Account, client id and location come from stored settings, so a test has to store them before
 * its requests are made.
 */
#include <functional>
#include <map>

#include "core/QNActiveCouponProtocol.h"
#include "core/QNActivityProtocol.h"
#include "core/QNAddDurationProtocol.h"
#include "core/QNBeansBean.h"
#include "core/QNConfigProtocol.h"
#include "core/QNFeedbackProtocol.h"
#include "core/QNGetCouponProtocol.h"
#include "core/QNHeartbeatProtocol.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNPListProtocol.h"
#include "core/QNPbuyProtocol.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNProductList.h"
#include "core/QNPstartProtocol.h"
#include "core/QNQRScanProtocol.h"
#include "core/QNQueryCouponProtocol.h"
#include "core/QNSelectBeanProtocol.h"
#include "core/QNSettingProcol.h"
#include "core/QNShareSuccessProtocol.h"
#include "core/QNSingleCouponProtocol.h"
#include "core/QNSocialShareProtocol.h"
#include "core/QNUseCouponProtocol.h"
#include "core/QNUsedTimeProtocol.h"
#include "core/QNUserCouponQueryProtocol.h"
#include "platform/device/DeviceInfo.h"
#include "tests/core/ServerTestEnv.h"

namespace {

using platform::Json;
using Expect = std::map<std::string, std::optional<std::string>>;  // nothing: not sent

// One request and what it must carry. The request is built when make is called, so it sees the
// settings of that moment. The params are a partial list: a parameter the request sends but the
// row does not name goes unchecked. An empty text means the parameter is sent with an empty value,
// which is a different expectation from an absent one.
struct RequestCase {
    const char* name;
    std::function<std::shared_ptr<QNBaseProcotol>()> make;
    QNHostKind host;
    const char* path;
    Expect params;
};

// Wraps the construction of a T so that rows for different classes fit one table. The arguments
// are copied into the closure under their deduced types, so the factory does not depend on the
// caller's variables and can be called more than once.
template <class T, class... Args>
std::function<std::shared_ptr<QNBaseProcotol>()> maker(Args... args) {
    return [=] { return std::shared_ptr<QNBaseProcotol>(std::make_shared<T>(args...)); };
}

// The paths in the tables have no leading slash, because one is put between host and path here.
// The "pv" parameter is expected of each request in both tables, so it is checked here and not
// repeated in the rows.
void expectRequest(const RequestCase& c) {
    auto request = c.make();
    EXPECT_EQ(request->baseUrl(), QNBaseProcotol::hostUrl(c.host) + "/" + c.path) << c.name;
    EXPECT_EQ(request->param("pv"), "7") << c.name;
    // Both sides are optionals, so an absent parameter equals nothing but an absent expectation: a
    // request that sends uid as "" fails a row that expects none.
    for (const auto& [name, value] : c.params) EXPECT_EQ(request->param(name), value) << c.name << " " << name;
}

// Keeps the outcome of one balance request. Both fields start empty, so a waiting test can tell
// that either callback has come, even if the balance is 0.
class BeanListener : public QNSelectBeanProtocolDelegate {
public:
    std::optional<int64_t> beans;
    std::optional<std::string> failure;
    void onGetBenas(int64_t n) override { beans = n; }
    void onGetFailed(const std::string& message) override { failure = message; }
};

}  // namespace

// With no user, client id or location stored, the requests differ in what they do about the gap,
// and the table pins this per request. The heartbeat leaves uid out while the duration request
// sends it empty. The QR request sends province as "sh" but leaves location out, whereas the
// catalogue sends location as "sh".
TEST_F(CoreTest, RequestsBeforeSignInAndRegistration) {
    // Build, model and version are read from the device layer, so the rows hold on whatever
    // machine runs the test.
    const std::string build = platform::DeviceInfo::appBuild();
    const std::string model = platform::DeviceInfo::model();
    const std::string version = platform::DeviceInfo::appVersion();
    // Serves both as a constructor argument passed through maker and as the expectation that a
    // parameter is not sent.
    const std::optional<std::string> none;
    // Several rows also pin a conversion. A numeric couponId of 123 goes out as the text "123"
    // under the name code, shareEventId goes out as event, and the blanks around " 138 " are kept.
    // Feedback without phone or email sends both as empty texts, while a coupon query built from
    // an empty object sends no couponId.
    const RequestCase cases[] = {
        {"heartbeat", maker<QNHeartbeatProtocol>(none), QNHostKind::Api, "ics/heartbeat",
         {{"sessionId", ""}, {"uid", none}, {"cid", ""}}},
        {"add duration", maker<QNAddDurationProtocol>(std::string("s1")), QNHostKind::Api, "ics/addduration",
         {{"sessionId", "s1"}, {"uid", ""}, {"cid", none}}},
        {"config", maker<QNConfigProtocol>(), QNHostKind::Api, "ics/configSync", {{"uid", ""}}},
        {"purchase flag", maker<QNSettingProcol>(), QNHostKind::Api, "ics/iosIndex",
         {{"uid", ""}, {"versionCode", build}, {"channel", "appstore"}}},
        {"catalogue", maker<QNPListProtocol>(), QNHostKind::ApiTls, "cs/plist", {{"location", "sh"}}},
        {"buy", maker<QNPbuyProtocol>(std::string("301")), QNHostKind::ApiTls, "cs/pbuy",
         {{"uid", ""}, {"pid", "301"}, {"location", "sh"}}},
        {"package sync", maker<QNPfsyncProtocol>(std::string("[]")), QNHostKind::ApiTls, "cs/pfsync",
         {{"feature", "[]"}, {"uid", ""}}},
        {"package start", maker<QNPstartProtocol>(std::string("CMCC"), std::string("77")), QNHostKind::ApiTls,
         "cs/pstart",
         {{"ssid", "CMCC"}, {"tradeId", "77"}, {"location", "sh"}, {"innerIp", none}, {"city", ""}}},
        {"sign-in", maker<QNLoginProtocol>(std::string(" 138 "), std::string("p#1")), QNHostKind::Account,
         "auth/login", {{"mobileNum", " 138 "}, {"password", "p#1"}}},
        {"QR code", maker<QNQRScanProtocol>(std::string("Qabc")), QNHostKind::Coupon, "coupon/createAndBind",
         {{"QRCode", "Qabc"}, {"channelCode", "nvex"}, {"platform", "ios"}, {"cid", ""}, {"province", "sh"},
          {"appBuild", build}, {"location", none}}},
        {"coupon code", maker<QNSingleCouponProtocol>(std::string("C1")), QNHostKind::Coupon, "coupon/bind",
         {{"bindType", ""}, {"code", "C1"}, {"source", "client"}, {"platform", "ios"}, {"uid", ""}}},
        {"coupons", maker<QNUserCouponQueryProtocol>(), QNHostKind::Coupon, "coupon/queryUserCoupon",
         {{"uid", ""}}},
        {"time records", maker<QNUsedTimeProtocol>(), QNHostKind::Coupon, "coupon/queryUserTimingRecord",
         {{"uid", ""}, {"platform", "ios"}}},
        {"use coupon", maker<QNUseCouponProtocol>(Json{{"couponId", 123}, {"sessionId", "s9"}}), QNHostKind::Coupon,
         "coupon/use", {{"code", "123"}, {"sessionId", "s9"}, {"model", model}, {"versionCode", build}, {"uid", ""}}},
        {"activate coupon", maker<QNActiveCouponProtocol>(Json{{"couponId", "c7"}}), QNHostKind::Coupon,
         "coupon/active", {{"couponId", "c7"}, {"location", "sh"}}},
        {"get coupon", maker<QNGetCouponProtocol>(Json{{"couponDefId", 5}}), QNHostKind::Coupon, "coupon/get",
         {{"couponDefId", "5"}, {"platform", "IOS"}}},
        {"query coupon", maker<QNQueryCouponProtocol>(Json::object()), QNHostKind::Coupon, "coupon/query",
         {{"couponId", none}}},
        {"share config", maker<QNSocialShareProtocol>(Json()), QNHostKind::Coupon, "config/client",
         {{"uid", none}, {"appVersion", version}, {"channel", "appstore"}, {"publishType", "appstore"}}},
        {"share done", maker<QNShareSuccessProtocol>(Json{{"shareEventId", "7"}}), QNHostKind::Coupon,
         "coupon/executeEvent", {{"event", "7"}, {"uid", none}, {"versionCode", build}}},
        {"activities", maker<QNActivityProtocol>(Json()), QNHostKind::Info, "activ/activityList",
         {{"uid", none}, {"appVersion", version}}},
        {"feedback", maker<QNFeedbackProtocol>(std::string("hi"), none, none, std::string("2")), QNHostKind::Info,
         "msg/feedback",
         {{"content", "hi"}, {"phoneNo", ""}, {"email", ""}, {"feedbackType", "2"}, {"uid", ""}, {"platform", "ios"}}},
    };
    for (const RequestCase& c : cases) expectRequest(c);
}

// The same requests once the gaps are filled: the heartbeat's uid turns from absent to "42", and
// the QR request's province from "sh" to "zj", with location now sent too. The three settings must
// be stored before expectRequest runs the factories.
TEST_F(CoreTest, RequestsOfASignedInRegisteredUser) {
    QNSettingData::saveUserID(std::string("42"));
    QNSettingData::setCID("10001");
    QNSettingData::saveUserLoactionByAcName(std::string("zj"));
    const RequestCase cases[] = {
        {"heartbeat", maker<QNHeartbeatProtocol>(std::string("S")), QNHostKind::Api, "ics/heartbeat",
         {{"uid", "42"}, {"cid", "10001"}}},
        {"share config", maker<QNSocialShareProtocol>(Json()), QNHostKind::Coupon, "config/client",
         {{"uid", "42"}, {"cid", "10001"}, {"location", "zj"}}},
        {"QR code", maker<QNQRScanProtocol>(std::string("X")), QNHostKind::Coupon, "coupon/createAndBind",
         {{"cid", "10001"}, {"uid", "42"}, {"location", "zj"}, {"province", "zj"}}},
    };
    for (const RequestCase& c : cases) expectRequest(c);
}

TEST_F(CoreTest, ReplyRecords) {
    // The flag is needed beside the value: last is empty both when the hook was not called and
    // when it was called with nothing.
    struct Seen : QNBaseBean {
        std::optional<Json> last;
        bool called = false;
        void initDataWithJSON(const std::optional<Json>& json) override {
            called = true;
            last = json;
        }
    };
    auto array = QNBaseBean::createWithJsonString<Seen>(std::string("[]"));
    EXPECT_TRUE(array->called && array->last && array->last->is_array());
    // Text that is not JSON still reaches initDataWithJSON, as an empty optional, so a reply class
    // has to cope with having no value at all.
    auto notJson = QNBaseBean::createWithJsonString<Seen>(std::string("<html>"));
    EXPECT_TRUE(notJson->called && !notJson->last);

    // Sign-in replies: only code 100 stores the account.
    struct LoginCase {
        const char* body;
        // Says whether the reply could be read, not whether the sign-in succeeded: the reply with
        // code 101 is valid and yet stores no user.
        bool valid;
        const char* storedUid;
    };
    // The settings outlive each round, so the successful reply has to come last; before the others
    // it would leave "5002" where they expect an empty id. It also carries its code and uid as
    // texts, which must count like numbers.
    const LoginCase logins[] = {
        {R"({"code":101,"uid":5,"token":"t"})", true, ""},
        {"[]", false, ""},
        {R"({"code":"100","uid":"5002","token":"tk","maskMobileNum":"138****0000"})", true, "5002"},
    };
    for (const LoginCase& c : logins) {
        auto bean = QNBaseBean::createWithJsonString<QNLoginBean>(std::string(c.body));
        EXPECT_EQ(bean->valid(), c.valid) << c.body;
        EXPECT_EQ(QNSettingData::getUserID(), c.storedUid) << c.body;
    }
    EXPECT_EQ(QNSettingData::getUserToken(), "tk");
    EXPECT_EQ(QNSettingData::getMaskPhone(), "138****0000");

    // An empty array is a valid catalogue with no products, while an object is not a catalogue at
    // all.
    auto empty = QNBaseBean::createWithJsonString<QNProductList>(std::string("[]"));
    EXPECT_TRUE(empty->valid());
    EXPECT_TRUE(empty->products().empty());
    EXPECT_FALSE(QNBaseBean::createWithJsonString<QNProductList>(std::string("{}"))->valid());
    // The first product is not renewable, so its renewNum of 4 must read as 0, while the second
    // keeps its 3. Numbers given as texts are accepted ("6" and "302"), and a type that is no
    // number, "x", becomes 0.
    auto list = QNBaseBean::createWithJsonString<QNProductList>(std::string(
        R"([{"pid":301,"renewable":0,"renewNum":4,"beanNum":"6"},{"pid":"302","renewable":1,"renewNum":3,"type":"x"}])"));
    // Stops the test on a wrong count, since the lines below index both products.
    ASSERT_EQ(list->products().size(), 2u);
    EXPECT_EQ(list->products()[0]->renewNum, 0);
    EXPECT_EQ(list->products()[0]->beanNum, 6);
    EXPECT_EQ(list->products()[1]->pid, 302);
    EXPECT_EQ(list->products()[1]->renewNum, 3);
    EXPECT_EQ(list->products()[1]->type, 0);

    // A missing balance counts as 0 beans, but a bare number, though proper JSON, is not a valid
    // reply.
    EXPECT_EQ(QNBaseBean::createWithJsonString<QNBeansBean>(std::string("{}"))->beans, 0);
    EXPECT_FALSE(QNBaseBean::createWithJsonString<QNBeansBean>(std::string("7"))->valid());
}

// An unusable answer makes the request report the cached count, while a server that cannot be
// reached makes it report a failure. The server holds 12 beans and the cache 3, so the number
// shows which of them was used. The first row gets 12 and the next still expects 3, so an answered
// request must leave the cache as it was.
TEST_F(ServerTest, BeanBalanceFallsBackToTheCachedCount) {
    registerInstallation();
    sim::MakerUser user = world.makerData().addUser("13900000001", "pw", 12);
    QNSettingData::saveUserID(std::to_string(user.uid));
    QNSettingData::saveUserBeansCache(3);
    // The listener must hear one outcome per row: either beans has a value or failed is true.
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        std::optional<int64_t> beans;
        bool failed;
    };
    // The refused reply comes with HTTP status 200 and a userBean of 0. The listener must still
    // get 3, so the code in the body decides and the 0 is ignored.
    const Case cases[] = {
        {"answer", std::nullopt, 12, false},
        {"not JSON", sim::Fault::notJson(), 3, false},
        {"refused", sim::Fault::statusReply(200, R"({"code":202,"codeDesc":"unknown client","userBean":0})",
                                            "application/json;charset=UTF-8"), 3, false},
        {"down", sim::Fault::primaryDown(), std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Drops the previous row's fault, which would otherwise still apply to this request.
        world.maker().clearFaults();
        if (c.fault) world.maker().fault("ics/bean", *c.fault);
        // A new listener per row, as a result left from the row before would end the wait at once.
        auto listener = std::make_shared<BeanListener>();
        auto request = std::make_shared<QNSelectBeanProtocol>();
        request->setDelegateBeans(listener);
        request->startRequest(true);  // kept by its caller until the reply
        // Waits for either callback, so a wrong outcome shows up in the checks below and not as a
        // timeout.
        ASSERT_TRUE(pump([&] { return listener->beans || listener->failure; })) << c.what;
        EXPECT_EQ(listener->beans, c.beans) << c.what;
        EXPECT_EQ(listener->failure.has_value(), c.failed) << c.what;
    }
}
