/*
 * Checks the buying of beans against simulated servers: how replies are read into products and
 * results, and which fields the requests carry. The list request and the payment address are
 * signed, the receipt upload is not, and the servers' record of what reached them is compared
 * field by field and in order. Requests are asynchronous, so the tests pump until a recorder or
 * listener has been told. User and client ids come from stored settings, which each test sets
 * before it builds a request.
 */
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/crypto/Base64.h"
#include "tests/core/ServerTestEnv.h"
#include "wallet/QNBuyViewController.h"
#include "wallet/QNSellProductsBean.h"
#include "wallet/QNStoreManager.h"

using platform::Json;

namespace {

// The query of an address, decoded, in order.
sim::Pairs queryOf(const std::string& url) {
    auto q = url.find('?');
    // The case without a question mark needs its own branch: npos + 1 wraps to 0, and the whole
    // address would be read as a query.
    return sim::parseQuery(q == std::string::npos ? "" : url.substr(q + 1));
}

// Written as JSON so that types stay apart: the number 1 gives 1, the string gives "1" in quotes,
// and a value that is absent gives nil.
std::string shown(const std::optional<Json>& v) { return v ? platform::dumpJson(*v) : "nil"; }

platform::HttpResponse get(const std::string& url) {
    platform::HttpRequest r;
    r.url = url;
    return platform::Http::perform(r);
}

struct StoreListener : QNStoreManagerDelegate {
    std::vector<bool> outcomes;
    void onPurchasedFinished(bool success) override { outcomes.push_back(success); }
};

}  // namespace

class BeanProducts : public ServerTest {};

TEST_F(BeanProducts, ProductListRepliesAreReadOnlyWhenTheyAreArrays) {
    struct Case {
        const char* reply;
        bool valid;
        std::vector<std::string> ids;       // productId of each product read
        std::vector<std::string> storeIds;  // productAppstoreId of each
    };
    // The products keep an id in the type it was sent in, number or string. An empty array is a
    // valid list of nothing, whereas an object or broken text gives no list at all.
    const Case cases[] = {
        {R"([{"id":1,"title":"10豆","beanNum":10,"amount":"1.00","iapId":"b10"},{"id":"2","beanNum":"60"}])", true,
         {"1", "\"2\""}, {"\"b10\"", "nil"}},
        {"[]", true, {}, {}},
        // Elements that are no object are no product.
        {R"([3, {"id":9}, null])", true, {"9"}, {"nil"}},
        {R"({"code":100})", false, {}, {}},
        {"not json", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto bean = QNBaseBean::createWithJsonString<QNSellProductsBean>(std::string(c.reply));
        EXPECT_EQ(bean->valid(), c.valid);
        ASSERT_EQ(bean->sellProducts.has_value(), c.valid);
        std::vector<std::string> ids, storeIds;
        // An absent list is walked as an empty one, so the invalid replies pass through the same
        // comparisons with nothing collected.
        for (const auto& p : bean->sellProducts.value_or(std::vector<QNSellProductBean>{})) {
            ids.push_back(shown(p.productId));
            storeIds.push_back(shown(p.productAppstoreId));
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(storeIds, c.storeIds);
    }
}

TEST_F(BeanProducts, TheProductListIsASignedRequestTheServerAnswers) {
    registerInstallation();
    auto request = std::make_shared<QNGetSellProductsProtocol>();
    auto recorder = std::make_shared<ReplyRecorder>();
    request->setDelegate(recorder);
    request->startRequest(true);
    ASSERT_TRUE(pump([&] { return recorder->replies() > 0; }));
    // The wait ends on the first reply; that it was a finished one, and the only one, is checked
    // here before its text is read.
    ASSERT_EQ(recorder->finished.size(), 1u);
    auto bean = QNBaseBean::createWithJsonString<QNSellProductsBean>(recorder->finished[0]->responseString);
    ASSERT_TRUE(bean->valid());
    EXPECT_EQ(bean->sellProducts->size(), world.makerWeb().beanProducts().size());
    // Nothing beyond the common parameters (and the time, random and signature).
    auto seenRequests = world.requests().forPath("/ics/beanProductList");
    ASSERT_EQ(seenRequests.size(), 1u);
    std::vector<std::string> names;
    for (const auto& [k, v] : seenRequests[0].query) names.push_back(k);
    // The comparison covers the order as well as the names, so a new common parameter, or one that
    // moves, has to be entered here.
    EXPECT_EQ(names, (std::vector<std::string>{"cid", "versionCode", "pv", "osVersion", "platform", "publishType",
                                               "operatorName", "t", "rnd", "checksum"}));
}

TEST_F(BeanProducts, PaymentAddressesAreSignedAnewForTheCurrentUser) {
    registerInstallation();
    struct Case {
        const char* name;
        std::optional<std::string> uid;
        std::optional<std::string> phone;
    };
    // Signed out, the two fields differ: uid is still sent, with an empty value, while phoneNumber
    // is left out of the address altogether.
    const Case cases[] = {
        {"signed in", "5001", "13800138000"},
        {"signed out", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved anew in each round, since the settings keep what the round before has stored.
        QNSettingData::saveUserID(c.uid);
        QNSettingData::saveUserPhone(c.phone);
        const std::string first = QNBuyViewController::paymentAddress();
        // A search from the back that may only match at position 0 tests that the address begins
        // with this text.
        EXPECT_EQ(first.rfind(world.maker().payUrl() + "/cbuy/alipayBuyWeb?", 0), 0u) << first;
        auto q = queryOf(first);
        EXPECT_EQ(sim::findValue(q, "uid"), c.uid.value_or(""));
        EXPECT_EQ(sim::findValue(q, "phoneNumber"), c.phone);
        EXPECT_EQ(sim::findValue(q, "platform"), "ios");
        EXPECT_EQ(sim::findValue(q, "versionCode"), QNCommon::getAppBuild());
        EXPECT_TRUE(sim::findValue(q, "checksum").has_value());

        // Every load signs again: a new time or random number, a new signature.
        clock_->add(0.5);
        const std::string second = QNBuyViewController::paymentAddress();
        auto q2 = queryOf(second);
        // The clock moved by half a second only, and that has to be enough to change t.
        EXPECT_NE(sim::findValue(q, "t"), sim::findValue(q2, "t"));
        EXPECT_NE(sim::findValue(q, "checksum"), sim::findValue(q2, "checksum"));

        // The payment host checks the signature.
        auto page = get(second);
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.text.find("<title>购买Quorel豆</title>"), std::string::npos) << page.text;
        // The extra digit changes the value of the last parameter, so the signature no longer fits
        // and the server answers with a code in JSON instead of the page.
        auto tampered = get(second + "0");
        EXPECT_EQ(platform::parseJson(tampered.text).value_or(Json())["code"], sim::MakerServer::kCodeBadChecksum);
    }
}

TEST_F(BeanProducts, ReceiptUploadsAreUnsignedFormPostsAndTheStoreSellsNothing) {
    QNSettingData::setCID("10001");
    QNSettingData::saveUserID("5001");
    // The receipt holds a zero byte, so its length is given; taken as a C string it would end
    // after the r.
    auto upload = QNSendPurchasedProtocol::initWithAppIDPurchasedReceipt("com.quorel.wifi.bean10", std::string("r\0\xff", 3));
    auto recorder = std::make_shared<ReplyRecorder>();
    upload->setDelegate(recorder);
    upload->startPostRequest();
    ASSERT_TRUE(pump([&] { return recorder->replies() > 0; }));
    auto seenRequests = world.requests().forPath("/cpa/iapCallback");
    ASSERT_EQ(seenRequests.size(), 1u);
    const auto& r = seenRequests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.peer, "api");
    EXPECT_TRUE(r.rawQuery.empty());
    std::vector<std::string> names;
    for (const auto& [k, v] : r.form) names.push_back(k);
    // No checksum among the fields, unlike the product list, and nothing in the query either: all
    // of it travels in the body.
    EXPECT_EQ(names, (std::vector<std::string>{"purchaseReceipt", "iapId", "cid", "uid", "pv", "platform", "t", "rnd"}));
    // The three bytes 72 00 FF become cgD/, which a text form can carry unharmed.
    EXPECT_EQ(sim::findValue(r.form, "purchaseReceipt"), platform::base64Encode(std::string("r\0\xff", 3)));
    EXPECT_EQ(sim::findValue(r.form, "iapId"), "com.quorel.wifi.bean10");
    // Upper case here, while the payment addresses say ios; the two spellings are not
    // interchangeable.
    EXPECT_EQ(sim::findValue(r.form, "platform"), "IOS");

    // Without a client id the field is left out.
    QNSettingData::setCID("");
    std::vector<std::string> fields;
    // The fields are built on each call from the settings of that moment: the same upload sent a
    // cid above and has none now.
    for (const auto& [k, v] : upload->formFields()) fields.push_back(k);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "cid"), 0);

    auto result = QNBaseBean::createWithJsonString<QNPurpaseResultBean>(std::string(R"({"code":100,"beanNum":"60"})"));
    EXPECT_TRUE(result->valid());
    EXPECT_EQ(result->code, 100);
    // The number of beans arrives as a string and is read as a number. Here the reply has to be an
    // object, so an array is invalid, the reverse of the product list.
    EXPECT_EQ(result->thinkBeans, 60);
    EXPECT_FALSE(QNBaseBean::createWithJsonString<QNPurpaseResultBean>(std::string("[]"))->valid());

    // No store here: nothing is bought and the listener hears so.
    auto& store = QNStoreManager::sharedInstance();
    EXPECT_EQ(&store, &QNStoreManager::sharedInstance());
    EXPECT_FALSE(store.canMakePayments());
    auto listener = std::make_shared<StoreListener>();
    store.setDelegate(listener);
    // Counted before the purchase, so that the equal count at the end shows that no server was
    // asked.
    size_t before = world.requests().all().size();
    store.buyProduct("com.quorel.wifi.bean10");
    ASSERT_TRUE(pump([&] { return !listener->outcomes.empty(); }));
    EXPECT_EQ(listener->outcomes, std::vector<bool>{false});
    EXPECT_EQ(world.requests().all().size(), before);
    // The store is shared by the whole process and outlives the test, so the listener is taken out
    // again.
    store.setDelegate({});
}
