/*
 * Tests what QNSettingData keeps between runs: fetch throttles, share information with its
 * pictures, the client configuration and messages. Pictures come from a local HTTP server whose
 * routes cover good images, misleading ones and errors. Saves go through static functions into one
 * shared settings store and fixed picture files, so an earlier save in a test is the starting
 * state of the next. Time moves only when a test advances the fixture's clock, and a restart is
 * imitated by dropping the loaded settings.
 */
#include <thread>
#include <sys/stat.h>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/services/ImageCodec.h"
#include "platform/store/FileUtil.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/platform/JpegFixture.h"
#include "tests/platform/TestServer.h"

using platform::Json;
using S = QNSettingData;

namespace {

// Four bytes per pixel, so 3 by 2 gives 24 bytes. Widening before the multiplication keeps large
// sides from wrapping in 32 bits. The colour is irrelevant, as the tests compare only dimensions.
platform::RgbaImage solid(uint32_t w, uint32_t h) {
    platform::RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * h * 4, '\x7f');
    return image;
}

// The smallest GIF: one transparent pixel.
const std::string kGif1x1("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                          "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                          "D\x01\x00;",
                          43);

}  // namespace

// Fixture for the settings tests. Its routes are registered before the server starts, and a failed
// start is fatal in SetUp, so the test body does not run without a server.
class ConfigState : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        auto serve = [this](const std::string& path, std::string body, const std::string& type) {
            // The handler runs long after serve has returned, so it holds its own copies of the
            // body and type; references to the parameters would dangle.
            server_.server().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, type);
            });
        };
        serve("/share.png", *platform::ImageCodec::encodePng(solid(3, 2)), "image/png");
        serve("/activity.jpg", jpegBytes(5, 4), "image/jpeg");
        serve("/one.gif", kGif1x1, "image/gif");
        std::string huge = kGif1x1;
        // Bytes 6 to 9 of a GIF hold the screen width and height. The file stays 43 bytes long,
        // but at four bytes per pixel the claimed size would need about 17 GB, so it must be
        // refused before a buffer of that size is allocated.
        huge.replace(6, 4, "\xff\xff\xff\xff");  // claims 65535 x 65535 pixels
        serve("/huge.gif", huge, "image/gif");
        serve("/page.png", "<html>portal</html>", "text/html");
        serve("/large.png", std::string(5 * 1024 * 1024, 'x'), "image/png");
        server_.server().Get("/gone.png", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("missing", "text/plain");
        });
        ASSERT_TRUE(server_.start());
    }

    // Serves both as the path a getter is expected to return and as the place to read the saved
    // file from.
    static std::string documentsFile(const char* name) { return platform::AppPaths::documents() + "/" + name; }

    TestServer server_;
};

TEST_F(ConfigState, ThrottlesFetchAgainOnceTheirTimePassedOrWhenStampedInTheFuture) {
    const int64_t now = 1700000000000;
    struct Row {
        const char* name;
        // Age of the stamp in milliseconds; a negative age puts it in the future, and no value
        // means the event was never stamped.
        std::optional<int64_t> stampedAgoMs;
        bool fetch;
    };
    // The limit itself still blocks: an activity list stamped exactly 3600000 ms ago waits, and
    // one millisecond more lets it fetch. Share information follows the same rule at 43200000 ms,
    // which is 12 hours. A future stamp allows a fetch, otherwise a clock set back could block it
    // for a long time.
    const Row rows[] = {
        {QN_GET_ACTIVITY_LIST_EVENT, std::nullopt, true},
        {QN_GET_ACTIVITY_LIST_EVENT, 3600000, false},
        {QN_GET_ACTIVITY_LIST_EVENT, 3600001, true},
        {QN_GET_ACTIVITY_LIST_EVENT, -1000, true},
        {QN_GET_SHARE_INFO_EVENT_NAME, 43200000, false},
        {QN_GET_SHARE_INFO_EVENT_NAME, 43200001, true},
        {QN_GET_SHARE_INFO_EVENT_NAME, -1, true},
        {QN_GET_DATA_TYPE_PACKAGE, std::nullopt, true},
    };
    for (const Row& row : rows) {
        platform::UserDefaultsHandle store = platform::UserDefaults::standard();
        if (row.stampedAgoMs) {
            // The stamp is stored as decimal text under the event name itself, so writing it here
            // stands in for an earlier save at that moment.
            store.set(row.name, Json(std::to_string(now - *row.stampedAgoMs)));
        } else {
            // Rows share keys, so a row without a stamp has to clear what an earlier one may have
            // left.
            store.remove(row.name);
        }
        EXPECT_EQ(S::shouldGetInfoByEventName(row.name), row.fetch) << row.name << " " << row.stampedAgoMs.value_or(0);
    }
    S::saveGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT);
    EXPECT_FALSE(S::shouldGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT));
    // This event has no waiting time: even a stamp made at the current moment does not hold it
    // back.
    S::saveGetInfoByEventName(QN_GET_DATA_TYPE_PACKAGE);
    EXPECT_TRUE(S::shouldGetInfoByEventName(QN_GET_DATA_TYPE_PACKAGE));
}

TEST_F(ConfigState, FreeDurationReminderHoldsForTheRestOfTheLocalDay) {
    // 06:13 local time on 2023-11-15.
    S::saveNotifyFreeDurationToday();
    clock_->add(17 * 3600);  // 23:13
    EXPECT_TRUE(S::hasNotifyFreeDurationToday());
    // Only 18 hours have passed, so a 24-hour window would still hold; the calendar day decides.
    // It must be the local day, because in UTC the reminder falls on 14 November and the check at
    // 23:13 would already be on the next date.
    clock_->add(3600);  // past midnight
    EXPECT_FALSE(S::hasNotifyFreeDurationToday());
}

TEST_F(ConfigState, SharePicturesAreSavedAsPngOnlyWhenTheyAreImages) {
    struct Row {
        const char* what;
        std::string address;
        std::optional<std::pair<uint32_t, uint32_t>> saved;  // size of the saved picture
    };
    // The file address names the very picture saved just before it, so a readable target is no
    // reason to accept that scheme.
    const Row rows[] = {
        {"png", server_.url("/share.png"), std::make_pair(3u, 2u)},
        {"jpeg", server_.url("/activity.jpg"), std::make_pair(5u, 4u)},
        {"gif", server_.url("/one.gif"), std::make_pair(1u, 1u)},
        {"gif claiming huge sides", server_.url("/huge.gif"), std::nullopt},
        {"portal page", server_.url("/page.png"), std::nullopt},
        {"over the size cap", server_.url("/large.png"), std::nullopt},
        {"not found", server_.url("/gone.png"), std::nullopt},
        {"file address", "file://" + documentsFile("shareImg.png"), std::nullopt},
        {"other scheme", "ftp://127.0.0.1/share.png", std::nullopt},
        {"no address", "", std::nullopt},
    };
    for (const Row& row : rows) {
        // A good picture first, so that a failure visibly removes its path.
        S::saveShareInfo(Json{{"shareImg", server_.url("/share.png")}});
        ASSERT_EQ(S::getShareImg(), documentsFile("shareImg.png"));

        // The title must be stored whatever happens to the pictures, and both picture fields get
        // the same address so that each is checked for the same outcome.
        S::saveShareInfo(Json{{"shareTitle", "t"}, {"shareImg", row.address}, {"activityImg", row.address}});
        EXPECT_EQ(S::getShareInfo()["shareTitle"], "t") << row.what;
        if (!row.saved) {
            // The two getters fail differently: the share picture falls back to a bundled default,
            // while the activity picture has none and yields no value.
            EXPECT_EQ(S::getShareImg(), platform::AppPaths::resourcesDir() + "/Share_Icon_Default.png") << row.what;
            EXPECT_EQ(S::getShareActivityImg(), std::nullopt) << row.what;
            continue;
        }
        for (const char* name : {"shareImg.png", "activityImg.png"}) {
            std::optional<std::string> bytes = platform::readFile(documentsFile(name));
            ASSERT_TRUE(bytes) << row.what << " " << name;
            // JPEG and GIF sources must have been converted, not merely stored under a .png name.
            // Decoding then shows that the dimensions survived.
            EXPECT_EQ(platform::ImageCodec::sniff(*bytes), platform::ImageCodec::Format::Png) << row.what;
            std::optional<platform::RgbaImage> image = platform::ImageCodec::decode(*bytes);
            ASSERT_TRUE(image) << row.what;
            EXPECT_EQ(std::make_pair(image->width, image->height), *row.saved) << row.what;
            struct stat st {};
            ASSERT_EQ(::stat(documentsFile(name).c_str(), &st), 0);
            // The mask drops the file type bits from the mode, leaving the permissions: read and
            // write for the owner, nothing for others.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << row.what;
        }
        EXPECT_EQ(S::getShareActivityImg(), documentsFile("activityImg.png")) << row.what;
    }
}

// The launch and a sign-in each check the share, and their saves can run
// at once: neither may cost the other its pictures.
TEST_F(ConfigState, TwoShareSavesAtOnceBothKeepThePictures) {
    const Json info{{"shareImg", server_.url("/share.png")}, {"activityImg", server_.url("/activity.jpg")}};
    // Whether the two saves overlap depends on scheduling, so one round proves little.
    for (int round = 0; round < 20; ++round) {
        std::thread other([&] { S::saveShareInfo(info); });
        S::saveShareInfo(info);
        // The join comes before the fatal checks: returning early with a joinable thread would end
        // the whole program.
        other.join();
        ASSERT_EQ(S::getShareActivityImg(), documentsFile("activityImg.png")) << "round " << round;
        ASSERT_EQ(S::getShareImg(), documentsFile("shareImg.png")) << "round " << round;
    }
}

TEST_F(ConfigState, ShareInfoThatIsNoDictionaryRemovesOnlyTheInfo) {
    S::saveShareInfo(Json{{"shareImg", server_.url("/share.png")}, {"activityImg", server_.url("/gone.png")}});
    EXPECT_EQ(S::getShareImg(), documentsFile("shareImg.png"));
    EXPECT_EQ(S::getShareActivityImg(), std::nullopt);  // an address that cannot be fetched

    S::saveShareInfo(Json::array());
    S::saveShareInfo(std::nullopt);
    EXPECT_FALSE(stored("QN_SHARE_INFO"));
    // With nothing stored, the getter supplies defaults in which this key's value is its own name.
    // The picture path is kept apart from the information and survives.
    EXPECT_EQ(S::getShareInfo()["shareUrl"], "shareUrl");
    EXPECT_EQ(S::getShareImg(), documentsFile("shareImg.png"));
}

TEST_F(ConfigState, ConfigurationNumbersOutside64BitsReadAsAbsent) {
    struct Row {
        Json value;
        int64_t minutes;
    };
    // Fractions are cut, so 60.9 gives 60. 9.3e18 lies just above the 64-bit maximum of about
    // 9.22e18 and reads as the default of 90, whereas -9223372036854775808.0 is exactly the
    // minimum and is kept. Each save replaces the configuration before it, so a 90 cannot be a
    // leftover.
    const Row rows[] = {
        {Json(60), 60},
        {Json("60"), 60},
        {Json(60.9), 60},
        {Json(-5), -5},
        {Json(1e300), 90},
        {Json(-1e300), 90},
        {Json(9.3e18), 90},
        {Json(18446744073709551615u), 90},
        {Json("99999999999999999999"), 90},
        {Json(-9223372036854775808.0), INT64_MIN},
    };
    for (const Row& row : rows) {
        S::saveClientConfig(Json{{"ios.default.fee.duration", row.value}});
        EXPECT_EQ(S::getR2FeeDefaultDuration(), row.minutes) << row.value.dump();
    }
}

TEST_F(ConfigState, RepliesNestedTooDeepAreNotStored) {
    // The share information and the messages come from plain-HTTP hosts too;
    // a copy of a reply this deep would overflow the stack.
    const std::string deep = "{\"shareTitle\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    S::saveShareInfo(platform::parseJson(deep));
    EXPECT_EQ(S::getShareInfo()["shareTitle"], "shareTitle");
    // A valid list is stored first, so the deep reply arrives when there is already something to
    // replace.
    S::saveNotificationMsg(Json::array({Json{{"id", 1}}}));
    S::saveNotificationMsg(platform::parseJson(deep));
    EXPECT_NE(platform::dumpJson(S::getNotificationMsg().value_or(nullptr)).size(), 0u);
    // Searching the raw settings file catches a deep value that was written even if the getters
    // hide it.
    EXPECT_EQ(platform::readFile(platform::UserDefaults::standard().filePath()).value_or("").find("[[[["),
              std::string::npos);
}

TEST_F(ConfigState, AConfigReplyTooDeepForTheSettingsFileIsRefusedAndCostsNoOtherSetting) {
    // The configuration sync is plain HTTP: a reply as deep as the reader
    // takes would sit one level deeper in the settings file.
    struct Row {
        size_t depth;
        int64_t giveDuration;  // after a restart
    };
    const Row rows[] = {
        {platform::kMaxJsonDepth, 45},      // refused: the earlier configuration stays
        {platform::kMaxJsonDepth - 1, 30},  // stored, and read back
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        S::saveUserID("42");
        S::saveClientConfig(Json{{"ios.give.duration", 45}});
        // The outer object is one level, so depth minus one arrays bring the reply to exactly
        // row.depth. Stored under a key, it gains a level: at the maximum it would no longer be
        // readable, one below it just fits. The reply carries no give duration, so storing it
        // makes the getter answer 30 instead of 45.
        const std::string reply = "{\"code\":100,\"x\":" + std::string(row.depth - 1, '[') +
                                  std::string(row.depth - 1, ']') + "}";
        std::optional<Json> parsed = platform::parseJson(reply);
        ASSERT_TRUE(parsed);
        S::saveClientConfig(parsed);
        // Without dropping the loaded settings, the checks below would see memory and miss a file
        // that can no longer be read.
        platform::UserDefaults::resetStandard();  // as after a restart
        EXPECT_EQ(S::getUserID(), "42");
        EXPECT_EQ(S::getGiveDuration(), row.giveDuration);
        EXPECT_FALSE(platform::fileExists(platform::UserDefaults::standard().filePath() + ".corrupt"));
    }
}
