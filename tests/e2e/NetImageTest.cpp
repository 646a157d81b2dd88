/*
 * Loads pictures into image views from the world's web site and checks what is shown, which file
 * lands in the caches directory and how many requests the site saw. The usual path is load(),
 * which starts a view on an address, then settled(), which runs the loop until the loading ends;
 * final picture and spinner are read after that. cacheFile() works out the expected file
 * independently of the view, tying the tests to a cache keyed by the MD5 of the address.
 */
#include <filesystem>

#include "core/QNSecureUtil.h"
#include "platform/store/FileUtil.h"
#include "shell/QNNetImageView.h"
#include "tests/e2e/AppFixture.h"

using namespace platform::ui;

namespace {

// Pictures from the world's web site through the shared file cache.
class NetImageTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Only the default picture's name resolves, to 40 by 40; every other name gives nullopt.
        Image::setCatalog([](const std::string& name) -> std::optional<Size> {
            if (name == "coupon_quorel_icon") return Size{40, 40};
            return std::nullopt;
        });
    }
    // The catalog and the loader are set through static calls, so they are emptied here, before
    // the base teardown, to keep them from outlasting the test.
    void TearDown() override {
        Image::setCatalog({});
        ImageView::setLoader({});
        AppFixture::TearDown();
    }

    std::shared_ptr<QNNetImageView> load(const std::optional<std::string>& url) {
        auto v = std::make_shared<QNNetImageView>();
        v->reloadWithURL(url, std::string("coupon_quorel_icon"), {0, 0, 50, 50});
        return v;
    }
    // True means the loading is over, not that it succeeded: a 404 and a download dropped five
    // times settle too.
    bool settled(const std::shared_ptr<QNNetImageView>& v) {
        return pump([&] { return !v->netImageData()->isLoadingData(); });
    }
    static std::string cacheFile(const std::string& url) {
        return platform::AppPaths::caches() + "/" + *QNSecureUtil::stringFromMD5(url);
    }
    // The name tells the pictures apart: a downloaded one carries its address, the default its
    // catalog name, and a view without an image gives "".
    static std::string shown(const std::shared_ptr<ImageView>& v) { return v->image() ? v->image()->name : ""; }
};

TEST_F(NetImageTest, APictureIsDownloadedOnceIntoTheCacheAndServedFromItAfterwards) {
    std::string url = world.web().pictureUrl("coupon_icon");
    auto first = load(url);
    EXPECT_EQ(shown(first), "coupon_quorel_icon");  // the default while it loads
    ASSERT_NE(first->indicator(), nullptr);
    EXPECT_TRUE(first->indicator()->isAnimating());
    ASSERT_TRUE(settled(first));
    EXPECT_FALSE(first->indicator()->isAnimating());
    EXPECT_EQ(shown(first), url);
    ASSERT_TRUE(std::filesystem::exists(cacheFile(url)));
    EXPECT_EQ(platform::readFile(cacheFile(url)), sim::WebSite::pictureBytes("coupon_icon"));
    EXPECT_EQ(seen("/pictures/coupon_icon.png"), 1u);

    // From the cache: at once, no spinner, no request; the same for any
    // image view of the application given that address.
    auto second = load(url);
    EXPECT_EQ(shown(second), url);
    EXPECT_EQ(second->indicator(), nullptr);
    // The plain view gets its address only after the screens are composed. Its picture is expected
    // without pumping the loop, and the request count must stay at 1.
    composeScreens(std::make_shared<connection::CarrierSessionOwner>());
    auto plain = std::make_shared<ImageView>();
    plain->setImageURL(url, std::nullopt);
    EXPECT_EQ(shown(plain), url);
    EXPECT_EQ(seen("/pictures/coupon_icon.png"), 1u);

    // Another address (letter case, a trailing "/") is another file.
    EXPECT_NE(cacheFile(url), cacheFile(url + "/"));
}

TEST_F(NetImageTest, RepliesThatAreNoPictureNeverReachTheCache) {
    struct Case {
        const char* name;
        sim::WebSite::Page page;
    };
    // Each case looks more like a picture than the last: "html" has status 200, and "truncated"
    // also has the type image/png, so only its bytes, cut to 30 at most, give it away.
    const Case cases[] = {
        {"404", {404, "<html>not found</html>", "text/html"}},
        {"html", {200, "<html><body>portal</body></html>", "text/html"}},
        {"truncated", {200, sim::WebSite::pictureBytes("x").substr(0, 30), "image/png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path per case, such as /pictures/bad-404.png, keeps the request counts and cache files
        // of the cases apart.
        std::string path = std::string("/pictures/bad-") + c.name + ".png";
        world.web().setPage(path, c.page);
        std::string url = world.web().url() + path;
        auto v = load(url);
        ASSERT_TRUE(settled(v));
        EXPECT_FALSE(std::filesystem::exists(cacheFile(url)));
        EXPECT_EQ(shown(v), "coupon_quorel_icon");
        EXPECT_FALSE(v->indicator()->isAnimating());
        EXPECT_EQ(seen(path), 1u);  // a reply, even a bad one, is not retried
    }
}

TEST_F(NetImageTest, FailedDownloadsAreTriedFiveTimesThenTheDefaultStays) {
    world.web().fault("/pictures/gone.png", sim::Fault::drop());
    std::string url = world.web().pictureUrl("gone");
    auto v = load(url);
    ASSERT_TRUE(settled(v));
    EXPECT_EQ(seen("/pictures/gone.png"), 5u);
    // retryTimes counts the repeats after the first try: 1 + 4 makes the five requests seen.
    EXPECT_EQ(v->netImageData()->requestUserInfo().value("retryTimes", 0), 4);
    EXPECT_EQ(shown(v), "coupon_quorel_icon");
    EXPECT_FALSE(v->indicator()->isAnimating());
}

TEST_F(NetImageTest, AReloadCancelsTheRunningDownloadAndOnlyTheLatestAddressShows) {
    // The delay keeps the first download open when the second reload comes. The later pump, whose
    // condition is never true, waits 0.5, longer than the 0.3 here, so a late result would show by
    // the last check.
    world.web().fault("/pictures/slow.png", sim::Fault::delay(0.3));
    std::string slow = world.web().pictureUrl("slow");
    std::string fast = world.web().pictureUrl("fast");
    auto v = load(slow);
    v->reloadWithURL(fast, std::string("coupon_quorel_icon"), {0, 0, 50, 50});
    ASSERT_TRUE(settled(v));
    EXPECT_EQ(shown(v), fast);
    // The late result of the old address never reaches the view.
    pump([] { return false; }, 0.5);
    EXPECT_EQ(shown(v), fast);

    // No address: the default picture, nothing fetched, no spinner; and
    // only web addresses are fetched.
    for (std::optional<std::string> url : {std::optional<std::string>(), std::optional<std::string>("file:///etc/passwd")}) {
        // The loop is not pumped here: the state is read straight after the load, when a fetch
        // just begun would still count as loading.
        auto none = load(url);
        EXPECT_EQ(shown(none), "coupon_quorel_icon");
        EXPECT_FALSE(none->netImageData()->isLoadingData());
        EXPECT_EQ(none->indicator(), nullptr);
    }
}

}  // namespace
