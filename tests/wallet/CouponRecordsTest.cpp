/*
 * Checks how coupon and usage replies become models and view models, using JSON built in memory
 * and no server. A summary goes in as text, and its coupons are filtered by state and sorted by
 * whole days to expiry into two lists, which the view model carries on unchanged. List entries
 * stay raw JSON; typed records are made from single objects with fromObject, where the tests check
 * conversions and defaults.
 */
#include <optional>
#include <string>
#include <vector>

#include "tests/core/CoreTestEnv.h"
#include "wallet/QNCouponModel.h"

using platform::Json;

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kNowMs = 1700000000000LL;  // CoreTest's clock

// Days may be fractional or negative: 2.1 gives an expiry 181440000 ms after the clock. No value
// writes an explicit null, so the key is present without a date.
Json coupon(const std::string& code, const std::string& state, std::optional<double> days) {
    Json c{{"code", code}, {"state", state}, {"name", "券" + code}, {"beanNum", 2}};
    c["stateExpireDate"] = days ? Json(kNowMs + static_cast<int64_t>(*days * kDayMs)) : Json(nullptr);
    return c;
}

// A coupon without a code shows up as "?" in the comparison instead of vanishing from it.
std::vector<std::string> codes(const std::vector<Json>& coupons) {
    std::vector<std::string> out;
    for (const Json& c : coupons) out.push_back(c.value("code", "?"));
    return out;
}

// Goes through text because the factory takes a JSON string, so parsing is tested along with the
// model.
std::shared_ptr<QNUserCouponModel> summary(const Json& payload) {
    return QNBaseBean::createWithJsonString<QNUserCouponModel>(platform::dumpJson(payload));
}

}  // namespace

class CouponRecords : public CoreTest {};

TEST_F(CouponRecords, SummaryKeepsActiveAndBoundCouponsByDaysToExpiryWithTheReversedTieRule) {
    // D is left out for its lower-case state, E for its missing expiry and F because it is used.
    // The two identical G entries both stay, so nothing removes duplicates. The rest fall on whole
    // days H -150, C 1, A and B 2, G, G and J 7. Equal days come out reversed, which puts J before
    // the G pair. The active list then drops C and J, which are only bound.
    const Json payload{
        {"couponNum", "12"},
        {"activeNum", 5},
        {"uid", 5001},
        {"couponResponseList",
         Json::array({coupon("A", "ACTIVE", 2.1), coupon("B", "ACTIVE", 2.9), coupon("C", "BIND", 1.2),
                      coupon("D", "active", 0.5), coupon("E", "ACTIVE", std::nullopt), coupon("F", "USED", 1),
                      coupon("G", "ACTIVE", 7.5), coupon("H", "ACTIVE", -150.5), coupon("G", "ACTIVE", 7.5),
                      coupon("J", "BIND", 7.2)})}};
    auto model = summary(payload);
    // Days are truncated: A and B both fall on 2, and the later one leads;
    // H lies 150 days in the past and sorts first like any other value.
    EXPECT_EQ(codes(model->couponModelArray), (std::vector<std::string>{"H", "C", "B", "A", "J", "G", "G"}));
    // Sorted again, each run of equal days is back in the reply's order.
    EXPECT_EQ(codes(model->activeCouponModelArray), (std::vector<std::string>{"H", "A", "B", "G", "G"}));
    EXPECT_EQ(model->couponNum, 12);
    EXPECT_EQ(model->activeNum, 5);
    EXPECT_EQ(model->uid, 5001);

    auto view = QNUserCouponViewModel::initWithUserCoupon(model);
    EXPECT_EQ(codes(view->couponArray), codes(model->couponModelArray));
    EXPECT_EQ(codes(view->activeCouponArray), codes(model->activeCouponModelArray));
    // The total is the server's couponNum, not a list size: 12 here, although the list holds seven
    // coupons.
    EXPECT_EQ(view->totalNumOfCoupon, 12);

    // Coupons the lists never show still count on the server's side.
    auto spent = summary(Json{{"couponNum", 3},
                              {"couponResponseList", Json::array({coupon("U", "USED", 1), coupon("X", "EXPIRE", 1),
                                                                  coupon("Y", "BINDEXPIRE", 1)})}});
    EXPECT_TRUE(spent->couponModelArray.empty());
    EXPECT_EQ(spent->couponNum, 3);

    // Absent text, broken text and JSON that is not an object all give a usable empty model, not a
    // null pointer.
    for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>("not json"),
                                                   std::optional<std::string>("[1]")}) {
        auto none = QNBaseBean::createWithJsonString<QNUserCouponModel>(text);
        EXPECT_TRUE(none->couponModelArray.empty() && none->activeCouponModelArray.empty());
        EXPECT_EQ(none->couponNum, 0);
        EXPECT_EQ(QNUserCouponViewModel::initWithUserCoupon(none)->totalNumOfCoupon, 0);
    }
}

TEST_F(CouponRecords, CouponFieldsAndStates) {
    // Values arrive in mixed types and are converted: the number 8812 becomes text, "3" and the
    // expiry text become numbers, "true" a bool, and a null date 0.
    auto c = QNCouponModel::fromObject(Json{{"state", "ACTIVE"},
                                            {"code", 8812},
                                            {"couponDefCode", "def-1"},
                                            {"name", "连网券"},
                                            {"manual", "shown under the title"},
                                            {"description", "read by nobody"},
                                            {"beanNum", "3"},
                                            {"stateDate", nullptr},
                                            {"stateExpireDate", "1700086400000"},
                                            {"isLock", "true"},
                                            {"supportSsid", "CMCC,ChinaNet"}});
    EXPECT_EQ(c->state, QNCouponStateActive);
    EXPECT_EQ(c->code, "8812");
    EXPECT_EQ(c->couponDescription, "shown under the title");  // from "manual"
    EXPECT_EQ(c->manual, "read by nobody");                    // from "description"
    EXPECT_EQ(c->beanNum, 3);
    EXPECT_EQ(c->stateDate, 0);
    EXPECT_EQ(c->stateExpireDate, 1700086400000LL);
    EXPECT_TRUE(c->isLock);
    EXPECT_EQ(c->supportSsid, "CMCC,ChinaNet");
    // A missing restriction stays an empty optional, distinct from an empty string.
    EXPECT_EQ(c->supportCity, std::nullopt);

    // The state must match exactly, so "active" and "Active " with its trailing blank fall back to
    // 0, the same value as CREATE. The number 3 is not accepted as a state either, although ACTIVE
    // maps to 3.
    const std::pair<Json, int32_t> states[] = {
        {"CREATE", 0}, {"BIND", 1},   {"BINDEXPIRE", 2}, {"ACTIVE", 3}, {"ACTIVEEXPIRE", 4},
        {"USED", 5},   {"USING", 6},  {"EXPIRE", 7},     {"active", 0}, {"Active ", 0},
        {nullptr, 0},  {3, 0},
    };
    for (const auto& [state, expected] : states) {
        Json o{{"code", "x"}};
        // A null in the table means the key is left out altogether.
        if (!state.is_null()) o["state"] = state;
        EXPECT_EQ(QNCouponModel::fromObject(o)->state, expected) << state.dump();
    }
}

TEST_F(CouponRecords, UsageRecordsInReplyOrderWithTheirTypedFields) {
    // The bean count comes once as text and once as a number, and s3 has nothing but its id; such
    // a sparse record must still keep its place in the list.
    const Json payload{{"timingRecordList",
                        Json::array({{{"sessionId", "s1"}, {"beanNum", "12"}, {"couldCouponed", true}, {"stopTime", 5}},
                                     {{"sessionId", "s2"}, {"beanNum", 3}, {"couponed", 1}},
                                     {{"sessionId", "s3"}}})}};
    auto records = QNBaseBean::createWithJsonString<QNTimeRecordModel>(platform::dumpJson(payload));
    auto view = QNDeductionCouponViewModel::initWithUsedTimeRecord(records);
    ASSERT_EQ(view->usedTimeRecordArray.size(), 3u);
    EXPECT_EQ(view->usedTimeRecordArray[2].value("sessionId", ""), "s3");

    auto first = QNUsedTimeRecordModel::fromObject(view->usedTimeRecordArray[0]);
    // One source field fills two members: beanNum "12" is read as the number 12 here and kept as
    // text below.
    EXPECT_EQ(first->consumeBeanNum, 12);
    EXPECT_EQ(first->beanNum, "12");
    EXPECT_TRUE(first->couldUse);
    // The first record has no couponed key, which reads as false; the second sends the number 1,
    // which reads as true.
    EXPECT_FALSE(first->couponed);
    EXPECT_EQ(first->stopTime, 5);
    auto second = QNUsedTimeRecordModel::fromObject(view->usedTimeRecordArray[1]);
    EXPECT_EQ(second->beanNum, "3");
    EXPECT_TRUE(second->couponed);

    EXPECT_TRUE(QNBaseBean::createWithJsonString<QNTimeRecordModel>(std::nullopt)->usedTimeRecordModelArray.empty());
}
