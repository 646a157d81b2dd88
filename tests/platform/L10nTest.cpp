#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/l10n/Format.h"
#include "platform/l10n/ImageCatalog.h"
#include "platform/l10n/Localizer.h"

using namespace platform;

TEST(Localizer, TextsByKeyAndTheKeyItselfWhenMissing) {
    const Localizer& l = Localizer::shared();
    ASSERT_TRUE(l.has("QNAlertTitle"));
    EXPECT_NE(l.text("QNAlertTitle"), "QNAlertTitle");
    EXPECT_FALSE(l.has("QNNoSuchKey"));
    EXPECT_EQ(l.text("QNNoSuchKey"), "QNNoSuchKey");

    Localizer table(Json{{"QNConnected", "已连接到 %@"}, {"QNNotText", 5}});
    EXPECT_EQ(table.format("QNConnected", std::string("CMCC-%n%s%@")), "已连接到 CMCC-%n%s%@");
    EXPECT_EQ(table.text("QNNotText"), "QNNotText");
}

TEST(Format, OutsideTextIsOnlyEverAnArgument) {
    struct Case {
        std::string format;
        std::vector<FormatArg> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"SSID:%@,getMac:%@,isLogined:%@", {"CMCC", "aa:bb", std::optional<std::string>()},
         "SSID:CMCC,getMac:aa:bb,isLogined:(null)"},
        {"%@", {"%s%s%n%d%@"}, "%s%s%n%d%@"},
        {"%d/%lld/%ld/%u", {int32_t{-3}, int64_t{1700000000123}, 7L, 9u}, "-3/1700000000123/7/9"},
        {"%02d:%02d", {5, 7}, "05:07"},
        {"%.2f%%", {12.345}, "12.35%"},
        {"%d", {"not a number"}, "not a number"},
        {"%@ and %@", {"one"}, "one and "},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"100%% done %y", {}, "100% done %y"},
        {"%s|%@", {42, 1.5}, "42|1.5"},
        {"%@", {Json{{"code", 100}}}, "{\"code\":100}"},
        {"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatTextArgs(c.format, c.args), c.expected);
    }
    EXPECT_EQ(formatText("%@:%d", std::string("a"), 3), "a:3");
}

TEST(ImageCatalog, SizesByNameWithOrWithoutExtension) {
    const ImageCatalog& c = ImageCatalog::shared();
    ASSERT_TRUE(c.size("logo.png").has_value());
    EXPECT_EQ(c.size("logo.png"), (ImageSize{40, 40}));
    EXPECT_EQ(c.size("logo"), c.size("logo.png"));
    EXPECT_FALSE(c.size("no-such-image").has_value());

    ImageCatalog table(Json{{"a", {{"width", 10}, {"height", 20}}}, {"broken", {{"width", "x"}}}});
    EXPECT_EQ(table.size("a.png"), (ImageSize{10, 20}));
    EXPECT_FALSE(table.has("broken"));
}
