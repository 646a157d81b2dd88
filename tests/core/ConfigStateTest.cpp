#include <sys/stat.h>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/services/ImageCodec.h"
#include "platform/store/FileUtil.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/platform/TestServer.h"

#if __has_include(<stb/stb_image_write.h>)
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define HAVE_JPEG_WRITER 1
#else
#define HAVE_JPEG_WRITER 0
#endif

using platform::Json;
using S = QNSettingData;

namespace {

platform::RgbaImage solid(uint32_t w, uint32_t h) {
    platform::RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * h * 4, '\x7f');
    return image;
}

std::string jpegBytes(int w, int h) {
    std::string out;
#if HAVE_JPEG_WRITER
    std::string rgb(size_t(w) * h * 3, '\x40');
    stbi_write_jpg_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
                           &out, w, h, 3, rgb.data(), 90);
#else
    (void)w;
    (void)h;
#endif
    return out;
}

// The smallest GIF: one transparent pixel.
const std::string kGif1x1("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                          "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                          "D\x01\x00;",
                          43);

}  // namespace

class ConfigState : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        auto serve = [this](const std::string& path, std::string body, const std::string& type) {
            server_.server().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, type);
            });
        };
        serve("/share.png", *platform::ImageCodec::encodePng(solid(3, 2)), "image/png");
        serve("/activity.jpg", jpegBytes(5, 4), "image/jpeg");
        serve("/one.gif", kGif1x1, "image/gif");
        std::string huge = kGif1x1;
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

    static std::string documentsFile(const char* name) { return platform::AppPaths::documents() + "/" + name; }

    TestServer server_;
};

TEST_F(ConfigState, ThrottlesFetchAgainOnceTheirTimePassedOrWhenStampedInTheFuture) {
    const int64_t now = 1700000000000;
    struct Row {
        const char* name;
        std::optional<int64_t> stampedAgoMs;
        bool fetch;
    };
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
        platform::UserDefaults& store = platform::UserDefaults::standard();
        if (row.stampedAgoMs) {
            store.set(row.name, Json(std::to_string(now - *row.stampedAgoMs)));
        } else {
            store.remove(row.name);
        }
        EXPECT_EQ(S::shouldGetInfoByEventName(row.name), row.fetch) << row.name << " " << row.stampedAgoMs.value_or(0);
    }
    S::saveGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT);
    EXPECT_FALSE(S::shouldGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT));
    S::saveGetInfoByEventName(QN_GET_DATA_TYPE_PACKAGE);
    EXPECT_TRUE(S::shouldGetInfoByEventName(QN_GET_DATA_TYPE_PACKAGE));
}

TEST_F(ConfigState, FreeDurationReminderHoldsForTheRestOfTheLocalDay) {
    // 06:13 local time on 2023-11-15.
    S::saveNotifyFreeDurationToday();
    clock_->add(17 * 3600);  // 23:13
    EXPECT_TRUE(S::hasNotifyFreeDurationToday());
    clock_->add(3600);  // past midnight
    EXPECT_FALSE(S::hasNotifyFreeDurationToday());
}

TEST_F(ConfigState, SharePicturesAreSavedAsPngOnlyWhenTheyAreImages) {
    struct Row {
        const char* what;
        std::string address;
        std::optional<std::pair<uint32_t, uint32_t>> saved;  // size of the saved picture
    };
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
    if (!HAVE_JPEG_WRITER) GTEST_SKIP() << "no JPEG writer to make the fixture";
    for (const Row& row : rows) {
        // A good picture first, so that a failure visibly removes its path.
        S::saveShareInfo(Json{{"shareImg", server_.url("/share.png")}});
        ASSERT_EQ(S::getShareImg(), documentsFile("shareImg.png"));

        S::saveShareInfo(Json{{"shareTitle", "t"}, {"shareImg", row.address}, {"activityImg", row.address}});
        EXPECT_EQ(S::getShareInfo()["shareTitle"], "t") << row.what;
        if (!row.saved) {
            EXPECT_EQ(S::getShareImg(), platform::AppPaths::resourcesDir() + "/Share_Icon_Default.png") << row.what;
            EXPECT_EQ(S::getShareActivityImg(), std::nullopt) << row.what;
            continue;
        }
        for (const char* name : {"shareImg.png", "activityImg.png"}) {
            std::optional<std::string> bytes = platform::readFile(documentsFile(name));
            ASSERT_TRUE(bytes) << row.what << " " << name;
            EXPECT_EQ(platform::ImageCodec::sniff(*bytes), platform::ImageCodec::Format::Png) << row.what;
            std::optional<platform::RgbaImage> image = platform::ImageCodec::decode(*bytes);
            ASSERT_TRUE(image) << row.what;
            EXPECT_EQ(std::make_pair(image->width, image->height), *row.saved) << row.what;
            struct stat st {};
            ASSERT_EQ(::stat(documentsFile(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << row.what;
        }
        EXPECT_EQ(S::getShareActivityImg(), documentsFile("activityImg.png")) << row.what;
    }
}

TEST_F(ConfigState, ShareInfoThatIsNoDictionaryRemovesOnlyTheInfo) {
    S::saveShareInfo(Json{{"shareImg", server_.url("/share.png")}, {"activityImg", server_.url("/gone.png")}});
    EXPECT_EQ(S::getShareImg(), documentsFile("shareImg.png"));
    EXPECT_EQ(S::getShareActivityImg(), std::nullopt);  // an address that cannot be fetched

    S::saveShareInfo(Json::array());
    S::saveShareInfo(std::nullopt);
    EXPECT_FALSE(stored("QN_SHARE_INFO"));
    EXPECT_EQ(S::getShareInfo()["shareUrl"], "shareUrl");
    EXPECT_EQ(S::getShareImg(), documentsFile("shareImg.png"));
}
