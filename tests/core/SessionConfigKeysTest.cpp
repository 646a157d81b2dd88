/*
 * Pins down how the persisted settings behave at three points: what each getter answers on a new
 * installation, what each save leaves under its key, and how stored texts turn into the values
 * getters return. Saves go either straight through QNSettingData or, for the keys the carrier
 * session owns, through events applied to a QNCarrierSession. Both routes end in the one store
 * that platform::UserDefaults::standard() gives. The save test reads its results from the store's
 * file, so key names and stored types are checked along with the values.
 */
#include <functional>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/SessionKeys.h"

using platform::Json;

// Adds nothing to CoreTest beyond a suite name. The defaults test relies on that base for a store
// in which none of the keys it asks for is set.
class SessionConfigKeys : public CoreTest {};

// Getters answer an absent key in different ways, and callers can tell these apart: nil, an empty
// text, or a usable number such as 60 for the heartbeat interval. Changing a default, even from
// nil to empty text, fails its row here.
TEST_F(SessionConfigKeys, FreshInstallationAnswersEachKeysDefault) {
    // Each row holds a getter's name, a call that turns its answer into text, and the text
    // expected. The text keeps the kind of the answer visible: nil is bare, a text keeps its
    // quotes, and a flag reads YES or NO. So getMaxMsgId expects a quoted "0" because it answers a
    // text, while getStartTime expects a bare 0 because it answers a number.
    const DefaultRow rows[] = {
        {"getStartTime", [] { return show(QNSettingData::getStartTime()); }, "0"},
        {"getNetStatus", [] { return show(QNSettingData::getNetStatus()); }, "nil"},
        {"getLogoutUrl", [] { return show(QNSettingData::getLogoutUrl()); }, "nil"},
        {"getR2CountData", [] { return show(QNSettingData::getR2CountData()); }, "nil"},
        {"getR2CountDataType", [] { return show(QNSettingData::getR2CountDataType()); }, "\"\""},
        {"getR2CountDataCode", [] { return show(int64_t(QNSettingData::getR2CountDataCode())); }, "-1"},
        {"getR2LocalSaveTimeOut", [] { return show(int64_t(QNSettingData::getR2LocalSaveTimeOut())); }, "5"},
        {"getR2SessionID", [] { return show(QNSettingData::getR2SessionID()); }, "\"\""},
        {"getR2Rid", [] { return show(QNSettingData::getR2Rid()); }, "\"\""},
        {"getRid", [] { return show(QNSettingData::getRid()); }, "\"\""},
        {"getR2Duration", [] { return show(QNSettingData::getR2Duration()); }, "\"\""},
        {"getR2TotalDurationSeconds", [] { return show(QNSettingData::getR2TotalDurationSeconds()); }, "\"\""},
        {"getRemainderTime", [] { return show(int64_t(QNSettingData::getRemainderTime())); }, "0"},
        {"getR2LoginResult", [] { return show(QNSettingData::getR2LoginResult()); }, "nil"},
        {"getR2LastLogoutFailTime", [] { return show(QNSettingData::getR2LastLogoutFailTime()); }, "\"\""},
        {"getR2FailedReason", [] { return show(QNSettingData::getR2FailedReason()); }, "nil"},
        {"getR2StartResult", [] { return show(QNSettingData::getR2StartResult()); }, "\"\""},
        {"isCMCCLoginWithR2", [] { return show(QNSettingData::isCMCCLoginWithR2()); }, "NO"},
        {"isChinaNetLoginWithR2", [] { return show(QNSettingData::isChinaNetLoginWithR2()); }, "NO"},
        {"isGetR2WithCoupon", [] { return show(QNSettingData::isGetR2WithCoupon()); }, "NO"},
        {"getR2CouponCode", [] { return show(QNSettingData::getR2CouponCode()); }, "\"\""},
        {"getAllowLocation", [] { return show(QNSettingData::getAllowLocation()); }, "\"\""},
        {"getAllowHost", [] { return show(QNSettingData::getAllowHost()); }, "\"\""},
        {"getFlushPackageTime", [] { return show(QNSettingData::getFlushPackageTime()); }, "-1"},
        {"needFlushPackage", [] { return show(QNSettingData::needFlushPackage()); }, "YES"},
        {"getLastSuccessFetchTime", [] { return show(QNSettingData::getLastSuccessFetchTime()); }, "0"},
        {"getHeartbeatTimeInterval", [] { return show(int64_t(QNSettingData::getHeartbeatTimeInterval())); }, "60"},
        {"getClientConfig", [] { return platform::dumpJson(QNSettingData::getClientConfig()); }, "{}"},
        {"getR2FeeDefaultDuration", [] { return show(QNSettingData::getR2FeeDefaultDuration()); }, "90"},
        {"getGiveDuration", [] { return show(QNSettingData::getGiveDuration()); }, "30"},
        {"getHasClickAd", [] { return show(QNSettingData::getHasClickAd()); }, "NO"},
        {"getShareInfo", [] { return platform::dumpJson(QNSettingData::getShareInfo()); },
         R"({"activityTitle":"activityTitle","shareContent":"shareContent","shareTitle":"shareTitle","shareUrl":"shareUrl"})"},
        {"getShareActivityImg", [] { return show(QNSettingData::getShareActivityImg()); }, "nil"},
        {"getLastShareEventId", [] { return show(QNSettingData::getLastShareEventId()); }, "nil"},
        {"shouldShowShareView", [] { return show(QNSettingData::shouldShowShareView()); }, "NO"},
        {"getEvaluateWeight", [] { return show(QNSettingData::getEvaluateWeight()); }, "0"},
        {"getNotificationMsg", [] { return show(QNSettingData::getNotificationMsg()); }, "nil"},
        {"getMaxMsgId", [] { return show(QNSettingData::getMaxMsgId()); }, "\"0\""},
        {"getUserBeansCache", [] { return show(QNSettingData::getUserBeansCache()); }, "0"},
        {"getLastCouponNum", [] { return show(QNSettingData::getLastCouponNum()); }, "0"},
        {"shouldShowHelpView", [] { return show(QNSettingData::shouldShowHelpView()); }, "nil"},
        {"shouldShowCouponHelpView", [] { return show(QNSettingData::shouldShowCouponHelpView()); }, "nil"},
        {"hasNotifyFreeDurationToday", [] { return show(QNSettingData::hasNotifyFreeDurationToday()); }, "NO"},
        {"getPushToken", [] { return show(QNSettingData::getPushToken()); }, "nil"},
        {"getPushTokenFlag", [] { return show(QNSettingData::getPushTokenFlag()); }, "NO"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each default that differs,
    // labelled with its getter's name.
    for (const DefaultRow& row : rows) EXPECT_EQ(row.read(), row.expected) << row.getter;
    // Kept out of the table because the expected path depends on the resources directory, which is
    // known only at run time.
    EXPECT_EQ(QNSettingData::getShareImg(), platform::AppPaths::resourcesDir() + "/Share_Icon_Default.png");
}

namespace {

// The outcomes of the session's report chains, whatever session runs.
void startAnswered(std::optional<std::string> result) {
    // fire applies each event to a newly made QNCarrierSession, so two calls in a row share what
    // is in the store and not one machine object. This lets a row seed a value with one event and
    // test the next event against it.
    QNCarrierSession::Event e{QNCarrierSession::EventKind::StartAnswered};
    e.type = "CMCC";
    // An empty optional means the chain ended without a result. In that case a result saved
    // earlier must survive: after startResultKnown("Y"), startAnswered(std::nullopt) leaves "Y" in
    // place.
    e.startResult = std::move(result);
    session_keys::fire(e);
}
void startResultKnown(const std::string& result) {
    // Carries a result but no account type, unlike the chain's end above. The rows use it to put a
    // start result in the store before the step under test.
    QNCarrierSession::Event e{QNCarrierSession::EventKind::StartResultKnown};
    e.startResult = result;
    session_keys::fire(e);
}
void stopAnswered(int64_t logoutFailTime) {
    // The time is passed as a number but is kept as text: 5 is expected back as "5". The row runs
    // it with no stop begun beforehand, so the value has to be saved even then.
    QNCarrierSession::Event e{QNCarrierSession::EventKind::StopAnswered};
    e.type = "CMCC";
    e.logoutFailTime = logoutFailTime;
    session_keys::fire(e);
}

}  // namespace

// A save may write text, a number, a flag or an object, and may treat nil or empty input as a
// removal, as no change, or as an empty text to store. Each row fixes one such choice, because
// data already on a device is read back under the same rules.
TEST_F(SessionConfigKeys, EachSaveStoresItsKeyInItsOwnForm) {
    struct Row {
        const char* what;
        std::function<void()> save;
        std::string key;
        Json expected;  // null: the key is absent
    };
    using S = QNSettingData;
    // Rows that stamp the present expect 1700000000, so they hold only while the clock stands at
    // that second; the share throttle keeps the same moment in milliseconds, 1700000000000. The
    // reminder row expects a local day that is already one past the UTC day, so it also depends on
    // the time zone. The weight row shows that saves add up: 1 + 1 + 1 - 1 leaves "2". Types count
    // too, as the beans are the number 12 while the heartbeat is the text "90".
    const Row rows[] = {
        {"start time now", [] { QNCarrierSession::foundLoggedOut(); }, "QN_NET_WORK_START_TIME", "1700000000"},
        {"net status", [] { S::saveNetStatus("1"); }, "QN_NET_WORK_STATUS", "1"},
        {"logout url", [] {
             // The address travels inside the event and must land under the logout key as plain
             // text.
             QNCarrierSession::Event e{QNCarrierSession::EventKind::OwnAccepted};
             e.logout = QNCarrierSession::PortalLogout::address("http://portal/logout", "");
             session_keys::fire(e);
         }, "QN_LOGOUT_URL", "http://portal/logout"},
        {"grant code", [] { session_keys::saveGrant({std::nullopt, "", 102, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}); },
         "QN_CMCC_R2COUNTDATA_CODE", "102"},
        {"code that grants nothing", [] { session_keys::saveGrant({std::nullopt, "", 101, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}); },
         "QN_CMCC_R2COUNTDATA_CODE", nullptr},
        {"grant code cleared", [] { session_keys::saveR2CountDataTypeCode("DATA", "CMCC", 100); session_keys::clearGrant(std::nullopt, false); },
         "QN_CMCC_R2COUNTDATA_CODE", nullptr},
        {"account type cleared", [] { session_keys::saveR2CountDataTypeCode("DATA", "CMCC", 100); session_keys::clearGrant(std::nullopt, true); },
         "QN_CMCC_R2COUNTDATA_TYPE", nullptr},
        {"time-out with a login's acceptance", [] {
             QNCarrierSession::Event accepted{QNCarrierSession::EventKind::Accepted};
             // The values are positional: account type, session id, granted seconds, total
             // seconds, code, network and login address. The 2100 seconds are the grant and play
             // no part in this row's expectation.
             accepted.attempt = {"CMCC", "s1", 2100, 0, 100, "CMCC", "http://portal/login"};
             // This is the value the row looks for, stored as the text "30" in place of the
             // default of 5. The next row reaches the same key through moveDurations, with 40.
             accepted.saveTimeOut = 30;
             QNCarrierSession().apply(accepted);
         }, "get_r2_save_time_out", "30"},
        {"time-out with the durations", [] { QNCarrierSession().moveDurations(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 40); },
         "get_r2_save_time_out", "40"},
        {"session id kept", [] { session_keys::saveR2SessionID("s1"); session_keys::saveR2SessionID(""); session_keys::saveR2SessionID(std::nullopt); },
         "QN_CMCC_R2_SESSIONID", "s1"},
        {"account id kept", [] {
             QNCarrierSession::Grant grant;
             // The first save sets the account id, so that the second has something it could
             // wrongly erase.
             grant.rid = "r1";
             session_keys::saveGrant(grant);
             // An empty id must leave "r1" stored. Reusing the local grant is fine because
             // saveGrant takes it by value and fills in savedAt on its own copy.
             grant.rid = "";
             session_keys::saveGrant(grant);
         }, "QN_CMCC_R2_RID", "r1"},
        {"duration seconds", [] { session_keys::saveR2Duration("150"); session_keys::saveR2Duration(""); }, "QN_CMCC_R2_Duration", "150"},
        {"total seconds", [] { session_keys::saveR2TotalDuration("3600"); session_keys::saveR2TotalDuration(std::nullopt); },
         "QN_CMCC_R2_TotalDuration", "3600"},
        {"login result", [] { S::saveR2LoginResult(Json{{"opCode", "0"}}); }, "QN_CMCC_R2_LOGIN_RESULT",
         Json{{"opCode", "0"}}},
        {"login result nil removes", [] { S::saveR2LoginResult(Json{{"opCode", "0"}}); S::saveR2LoginResult(std::nullopt); },
         "QN_CMCC_R2_LOGIN_RESULT", nullptr},
        {"logout fail time without a stop under way", [] { stopAnswered(5); }, "QN_CMCC_R2_LAST_LOGOUT_FAILTIME", "5"},
        {"logout fail time forgotten with a new account stores empty", [] {
             // Puts "5" under the key first. Saving a new account must then leave an empty text
             // there, not remove the key, which is why the row expects "" and not null.
             stopAnswered(5);
             session_keys::saveR2CountDataTypeCode("DATA", "CMCC", 100);
         }, "QN_CMCC_R2_LAST_LOGOUT_FAILTIME", ""},
        {"failed time empty removes", [] { S::saveR2FailedTime("1"); S::saveR2FailedTime(""); }, "get_r2_falied", nullptr},
        {"failed reason", [] { S::saveR2FailedReason("no stock"); }, "get_r2_falied_reason", "no stock"},
        {"failed reason empty removes", [] { S::saveR2FailedReason("x"); S::saveR2FailedReason(""); },
         "get_r2_falied_reason", nullptr},
        {"start chain without a result keeps it", [] { startResultKnown("Y"); startAnswered(std::nullopt); },
         "get_r2_start_result", "Y"},
        {"start result without a start in flight", [] { startAnswered("N"); }, "get_r2_start_result", "N"},
        {"start result forgotten with a new session's grant", [] {
             // Seeds a result so that its absence afterwards proves a removal. Here the key itself
             // must go, unlike the logout fail time above, which stays as an empty text.
             startResultKnown("N");
             QNCarrierSession::Grant grant;
             grant.sessionId = "s2";
             grant.newSession = true;
             session_keys::saveGrant(grant);
         }, "get_r2_start_result", nullptr},
        {"cmcc lent", [] { session_keys::saveCMCCLoginWithR2(true); }, "get_CMCC_lastlogin_user2", "Y"},
        {"chinanet lent", [] { session_keys::saveChinaNetLoginWithR2(false); }, "get_ChinaNet_lastlogin_user2", "N"},
        {"with coupon", [] { S::saveGetR2WithCoupon(true); }, "get_r2_with_coupon", "Y"},
        {"coupon code nil removes", [] { S::saveR2CouponCode("c"); S::saveR2CouponCode(std::nullopt); },
         "qn_r2_coupon_code_type", nullptr},
        {"allow location nil ignored", [] { S::saveAllowLocation("zj,js"); S::saveAllowLocation(std::nullopt); },
         "QN_CMCC_ALLOWLOCATION", "zj,js"},
        {"allow host nil stores empty", [] { S::saveAllowHost("a.b"); S::saveAllowHost(std::nullopt); },
         "QN_CMCC_ALLOWHOST", ""},
        {"package refresh", [] { S::saveFlushPackageTime(1700000000); }, "QN_CHINANET_PACKAGGE_GETTIME", "1700000000"},
        {"fetch time now", [] { S::saveLastSuccessFetchTime(); }, "QN_NET_WORK_LAST_FETCH_TIME", "1700000000"},
        {"heartbeat", [] { S::saveHeartbeatTimeInterval(90); }, "QN_HEARTBEAT_INTERVAL_TIME", "90"},
        {"client config", [] { S::saveClientConfig(Json{{"ios.give.duration", "20"}}); }, "QN_CLIENT_CONFIG",
         Json{{"ios.give.duration", "20"}}},
        {"empty client config ignored", [] { S::saveClientConfig(Json{{"a", 1}}); S::saveClientConfig(Json::object()); S::saveClientConfig(std::nullopt); },
         "QN_CLIENT_CONFIG", Json{{"a", 1}}},
        {"share throttle", [] { S::saveGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME); },
         "QN_GET_SHARE_INFO_EVENT_NAME", "1700000000000"},
        {"package throttle never stamped", [] { S::saveGetInfoByEventName(QN_GET_DATA_TYPE_PACKAGE); },
         "QN_GET_DATA_TYPE_PACKAGE", nullptr},
        {"share event id", [] { S::saveShowShareViewWithEventId("e7"); }, "QN_SHARE_EVENT_ID_LAST", "e7"},
        {"show share view", [] { S::saveShouldShowShareView(true); }, "QN_SHOULD_SHOW_SHARE_VIEW", true},
        {"weight", [] { S::saveEvaluateWeight(1); S::saveEvaluateWeight(1); S::saveEvaluateWeight(1); S::saveEvaluateWeight(-1); },
         "QN_EVALUATE_WEIGHT", "2"},
        {"weight cleared", [] { S::saveEvaluateWeight(3); S::clearEvaluateWeight(); }, "QN_EVALUATE_WEIGHT", nullptr},
        {"ticker", [] { S::saveNotificationMsg(Json::array({Json{{"m", 1}}})); S::saveNotificationMsg(std::nullopt); },
         "QN_NOTIFICATION_MESSAGES", Json::array({Json{{"m", 1}}})},
        {"beans", [] { S::saveUserBeansCache(12); }, "QN_CACHE_USERBEANS", 12},
        {"coupons", [] { S::saveCouponNum(3); }, "QN_COUPON_NUMBER_COUNT", 3},
        {"beans help shown", [] { S::saveShouldShowHelpView(); }, "QN_THINKBEANS_HELPVIEW", "NO"},
        {"coupon help shown", [] { S::saveShowCouponHelpView(); }, "QN_COUPON_HELPVIEW", "NO"},
        {"reminder day", [] { S::saveNotifyFreeDurationToday(); }, "flag_notify_free_duration", "2023-11-15"},
        {"push token", [] { S::savePushToken("abc123"); }, "push_token", "abc123"},
        {"push flag", [] { S::savePushTokenFlag(true); }, "push_token_flag", true},
    };
    // Rows share one store and run in table order, and only the row's own key is cleared between
    // them. Whatever other keys earlier rows wrote is still there, so a row that needs a
    // particular earlier value has to save it itself.
    for (const Row& row : rows) {
        // Without this, a key left by an earlier row could satisfy an expectation or spoil one for
        // absence. Several rows share a key, such as the grant code and the save time-out.
        platform::UserDefaults::standard().remove(row.key);
        platform::UserDefaults::standard().synchronize();
        row.save();
        // Written out by the store's writer: a store opened afresh from the
        // file sees it.
        platform::UserDefaults::standard().waitForWrites();
        // A second store object on the same path has only the file to go by, so a value that
        // reached memory but not the disk fails the row.
        platform::UserDefaults fromFile(platform::UserDefaults::standard().filePath());
        std::optional<Json> value = fromFile.object(row.key);
        // Null in the table stands for an absent key, so an empty text left behind does not pass
        // as a removal.
        if (row.expected.is_null()) {
            EXPECT_FALSE(value) << row.what;
        } else {
            // A missing key becomes JSON null here, which differs from each expectation that
            // reaches this branch. The row then fails with a readable message, and the empty
            // optional is never dereferenced.
            EXPECT_EQ(value.value_or(nullptr), row.expected) << row.what;
        }
    }
}

// The getters convert what is stored, and they fall back to the default for some values that are
// present but hold nothing usable. Several values are written directly to the store to set up
// exactly those cases.
TEST_F(SessionConfigKeys, StoredTextsReadBackThroughTheirGetters) {
    using S = QNSettingData;
    // The stored value is in seconds, while getR2Duration answers whole minutes, rounded down: 150
    // / 60 gives "2". getR2DurationSeconds hands back the "150" untouched.
    session_keys::saveR2Duration("150");
    // One second short of an hour shows that the total is rounded down too: 3599 / 60 gives "59",
    // not "60".
    session_keys::saveR2TotalDuration("3599");
    EXPECT_EQ(S::getR2Duration(), "2");
    EXPECT_EQ(S::getR2DurationSeconds(), "150");
    EXPECT_EQ(S::getR2TotalDuration(), "59");

    // Configuration values are texts that the getters parse. "60" replaces the default fee
    // duration of 90, while the empty text counts as not configured and leaves the give duration
    // at 30.
    S::saveClientConfig(Json{{"ios.default.fee.duration", "60"}, {"ios.give.duration", ""}});
    EXPECT_EQ(S::getR2FeeDefaultDuration(), 60);
    EXPECT_EQ(S::getGiveDuration(), 30);

    // The click is kept as an object keyed by application build, so the entry has to be written
    // under the running build's own key for the getter to find it.
    platform::UserDefaults::standard().set("ad_flag_has_click", Json{{QNCommon::getAppBuild(), "Y"}});
    EXPECT_TRUE(S::getHasClickAd());
    // An empty message id reads the same as an absent one, so callers get "0" in both cases.
    platform::UserDefaults::standard().set("msg_max_id", "");
    EXPECT_EQ(S::getMaxMsgId(), "0");
    // Empty text means the help view has no recorded answer, which is nil and distinct from the
    // "NO" saved once it has been shown.
    platform::UserDefaults::standard().set("QN_THINKBEANS_HELPVIEW", "");
    EXPECT_EQ(S::shouldShowHelpView(), std::nullopt);
    // Storing JSON null must read as no messages at all, not as a present value that happens to be
    // null.
    platform::UserDefaults::standard().set("QN_NOTIFICATION_MESSAGES", nullptr);
    EXPECT_EQ(S::getNotificationMsg(), std::nullopt);
}
