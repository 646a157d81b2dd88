/*
 * Checks that a province and a city are derived from the dotted name of an access controller, that
 * a portal query is split into its values, and that the lookup tables have their expected sizes.
 */
#include <gtest/gtest.h>

#include <map>

#include "portal/QNLocationFromWlanUtil.h"

TEST(AcLocation, ProvinceAndCityOfKnownNames) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt acname;
        Opt province;
        Opt city;
    };
    // The city comes from the second field and the province from the third: "1.0571.999.1" has a
    // known city but no province, and "1.9999.571.1" the reverse. An unknown code gives nothing,
    // while a name of fewer than three fields, or none, gives "".
    const Case cases[] = {
        {"1037.0571.571.00", "zj", "杭州"},
        {"1037.0010.100.01", "bj", "\xEF\xBB\xBF北京"},
        {"1.0731.731.1", "hn", "株洲"},
        {"1.0728.270.1", "hb", "仙桃"},
        {"1.0757.200.1", "gd", "顺德"},
        {"1.0376.371.1", "ha", "潢川"},
        {"1.0411.460.1", "ln", "大连"},
        {"1.0999.991", "xj", "伊犁哈萨克自治州"},
        {"1.0571.999.1", std::nullopt, "杭州"},
        {"1.9999.571.1", "zj", std::nullopt},
        {"0571.571", "", ""},
        {"", "", ""},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QNLocationFromWlanUtil::getLocationFromAcname(c.acname), c.province) << c.acname.value_or("nil");
        EXPECT_EQ(QNLocationFromWlanUtil::getLocationCityFromAcname(c.acname), c.city) << c.acname.value_or("nil");
    }
}

TEST(AcLocation, QuerySplitting) {
    // Both & and ; separate pairs. A pair is dropped if it has no = or more than one, or if its
    // bytes are not valid UTF-8. The last duplicate wins, and a plus sign stays a plus.
    const std::pair<const char*, platform::Json> cases[] = {
        {"wlanacname=1037.0571.571.00&wlanuserip=1;x=1",
         {{"wlanacname", "1037.0571.571.00"}, {"wlanuserip", "1"}, {"x", "1"}}},
        {"a=b=c&d=1", {{"d", "1"}}},
        {"&&a=1", {{"a", "1"}}},
        {"a=&b", {{"a", ""}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"n=%E6%9D%AD%E5%B7%9E&p=a+b%2Bc", {{"n", "杭州"}, {"p", "a+b+c"}}},
        {"bad=%FF&ok=1", {{"ok", "1"}}},
        {"", platform::Json::object()},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(QNLocationFromWlanUtil::dictionaryFromQueryUsingEncoding(query, "UTF-8"), expected) << query;
}

TEST(AcLocation, TablesHoldEveryRow) {
    // The later of two rows for one code wins; the rest are distinct.
    std::map<std::string, std::string> cities;
    for (const auto& [code, name] : qn_location_tables::cityRows()) cities[code] = name;
    EXPECT_EQ(cities.size(), 326u);
    // Counts rows, not distinct codes as above.
    EXPECT_EQ(qn_location_tables::provinceRows().size(), 32u);
}
