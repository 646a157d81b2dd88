#include <gtest/gtest.h>

#include <string>

#include "platform/text/Json.h"

using namespace platform;

namespace {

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
            EXPECT_EQ(parseJson(dumpJson(*j)), j) << c.what;
        }
    }
}
