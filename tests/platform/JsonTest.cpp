/*
 * Checks two guards on JSON from outside: parseJson gives nothing for text nested past
 * kMaxJsonDepth, and JsonFields turns a member of the wrong type into a default plus a recorded
 * fault. The depth cases are generated text, while the field cases share one parsed object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/text/Json.h"

using namespace platform;

namespace {

// Levels alternate between array and object, starting with an array, and the second loop closes
// them from the inside out: depth 3 gives [{"k":[1]}]. Depth 0 gives inner alone.
std::string nested(size_t depth, const std::string& inner = "1") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += inner;
    for (size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
}

}  // namespace

TEST(Json, TextNestedDeeperThanTheLimitIsNotJson) {
    struct Case {
        const char* what;
        std::string text;
        bool parsed;
    };
    // The limit itself is allowed. Brackets inside a string do not count as nesting, and an
    // escaped quote must not be taken for the end of that string.
    const Case cases[] = {
        {"at the limit", nested(kMaxJsonDepth), true},
        {"one level past it", nested(kMaxJsonDepth + 1), false},
        {"a hostile reply", nested(100000), false},
        {"unclosed brackets past it", std::string(kMaxJsonDepth + 1, '['), false},
        {"brackets inside a string", "{\"k\":\"" + std::string(100000, '[') + "\"}", true},
        {"escaped quote before brackets", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
        {"closing brackets alone", std::string(1000, ']'), false},
    };
    for (const Case& c : cases) {
        std::optional<Json> j = parseJson(c.text);
        EXPECT_EQ(j.has_value(), c.parsed) << c.what;
        if (j) {
            // Text that was accepted must survive being written and parsed again with an equal
            // value.
            EXPECT_EQ(parseJson(dumpJson(*j)), j) << c.what;
        }
    }
}

// A member of another type than the one asked for gives the default and
// makes the answer a bad one, with the member named; nothing throws.
TEST(Json, FieldsOfTheWrongTypeAreAFaultNotAThrow) {
    // The value of "big" is 2^64 - 1, beyond what a signed 64-bit integer can hold.
    const Json answer = Json::parse(R"({"ssid":42,"name":"CMCC","on":true,"count":7,"big":18446744073709551615,"list":[1]})");
    {
        JsonFields fields(answer);
        EXPECT_EQ(fields.text("name"), "CMCC");
        EXPECT_TRUE(fields.boolean("on"));
        EXPECT_EQ(fields.integer("count"), 7);
        EXPECT_EQ(fields.text("missing", "none"), "none");
        // A missing member gives its default without a fault; only one of the wrong type counts.
        EXPECT_FALSE(fields.fault());
        EXPECT_EQ(fields.text("ssid", "x"), "x");
        EXPECT_EQ(fields.fault(), std::optional<std::string>(R"("ssid" is an integer, not text)"));
        // The first fault is the one said.
        EXPECT_FALSE(fields.boolean("list"));
        EXPECT_EQ(fields.fault(), std::optional<std::string>(R"("ssid" is an integer, not text)"));
    }
    const struct {
        std::function<void(JsonFields&)> read;
        const char* fault;
    } rows[] = {
        {[](JsonFields& f) { f.boolean("name"); }, R"("name" is text, not a Boolean)"},
        {[](JsonFields& f) { f.integer("on"); }, R"("on" is a Boolean, not an integer)"},
        {[](JsonFields& f) { f.integer("big"); }, R"("big" is an integer too large)"},
        {[](JsonFields& f) { f.text("list"); }, R"("list" is an array, not text)"},
    };
    for (const auto& row : rows) {
        // A fault sticks to its reader, so each row needs a fresh one.
        JsonFields fields(answer);
        row.read(fields);
        EXPECT_EQ(fields.fault(), std::optional<std::string>(row.fault));
    }
    // With no object to look in, the default still comes back, and the fault speaks of the whole
    // value instead of a member.
    const Json notAnObject = Json::array({1, 2});
    JsonFields none(notAnObject);
    EXPECT_EQ(none.text("ssid", "-"), "-");
    EXPECT_EQ(none.fault(), std::optional<std::string>("it is an array, not an object"));
}
