/*
 * Pins down two things behind the message screens: the list and detail addresses
 * QNMsgViewController builds, and how QNMsgTableCell strips, measures and draws a message. The
 * address test sets the version, client id and stored message id first, then compares whole
 * strings, so parameter order matters as much as escaping. The text test calls the cell's static
 * helpers, then draws one cell twice.
 */
#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"
#include "screens/QNMsgTableCell.h"
#include "screens/QNMsgViewController.h"
#include "tests/core/CoreTestEnv.h"

using platform::Json;

class MessageRequests : public CoreTest {};

TEST_F(MessageRequests, EveryValueInTheHandBuiltAddressesIsEscaped) {
    ASSERT_FALSE(platform::AppConfig::loadWithOverlay(
                     {{"hosts", {{"info", "http://info.example/"}}}, {"app", {{"version", "2.0 beta&x"}, {"build", "57"}}}})
                     .has_value());
    QNSettingData::setCID("10001");
    // Unescaped, this id would end at the '&' and add a second cid parameter; it must arrive as
    // the single value 7%26cid%3D1.
    platform::UserDefaults::standard().set("msg_max_id", Json("7&cid=1"));
    EXPECT_EQ(QNMsgViewController::listAddress(),
              "http://info.example/msg/msgList?cid=10001&location=sh&messageId=7%26cid%3D1&platform=IOS"
              "&versionCode=57&publishType=appstore&versionName=2.0%20beta%26x");
    struct Case {
        Json id;
        const char* sent;
    };
    // A number is sent as its digits and a string without its JSON quotes. Each Chinese character
    // here is three UTF-8 bytes, hence three percent codes.
    const Case cases[] = {{Json(303), "303"}, {Json("a b&c#d"), "a%20b%26c%23d"}, {Json("消息"), "%E6%B6%88%E6%81%AF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(QNMsgViewController::detailAddress(c.id),
                  std::string("http://info.example/msg/msgDetail?cid=10001&messageId=") + c.sent +
                      "&versionCode=57&publishType=appstore&versionName=2.0%20beta%26x");
    }
}

TEST_F(MessageRequests, TextsShowWithoutTagsButAreMeasuredWithThem) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // A tag runs from '<' to the next '>', so "< b and c >" vanishes and leaves the two spaces
    // around it, while "<2" is never closed and stays.
    const Case cases[] = {
        {"<p>连网<b>更简单</b></p>", "连网更简单"},
        {"a < b and c > d", "a  d"},
        {"1 <2", "1 <2"},
        {"<br/>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QNMsgTableCell::withoutTags(c.text), c.shown) << c.text;
    // Expanded rows are measured from the text as received, tags and all.
    const std::string tagged = "<b>" + std::string(96, 'x') + "</b>";
    // The tags add 3 + 4 characters to the 96, so the height must equal that of 103 plain ones.
    EXPECT_EQ(QNMsgTableCell::getExpandHeight(tagged), QNMsgTableCell::getExpandHeight(std::string(103, 'x')));
    EXPECT_GT(QNMsgTableCell::getExpandHeight(tagged), QNMsgTableCell::getExpandHeight(std::string(96, 'x')));

    // The date is the message's start in the device's time zone (UTC+8 here).
    QNMsgTableCell cell(platform::ui::CellStyle::Value1, "Cell");
    cell.drawContent(Json{{"title", "t"}, {"start", 0}}, false);
    EXPECT_EQ(cell.timeLabel()->text(), "01/01");
    EXPECT_TRUE(cell.contentLabel()->isHidden());
    // The start is in milliseconds and may be a string. This one is 22:13 UTC on 14 November,
    // already the 15th at UTC+8.
    cell.drawContent(Json{{"title", "t"}, {"start", "1700000000000"}, {"content", ""}}, true);
    EXPECT_EQ(cell.timeLabel()->text(), "11/15");
    EXPECT_TRUE(cell.indicator()->isAnimating());
}
