/*
 * Tests the text table, the formatter that fills its placeholders and the table of image sizes.
 * Behaviour is checked on small tables built in place or written to a temporary file, and the
 * shared tables are checked for the entries the program relies on. One test reads the program's
 * own sources, collects the keys handed to the localizer and looks each of them up in the shared
 * table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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
    // A missing key comes back as its own text, so only has() tells the two cases apart.
    EXPECT_EQ(l.text("QNNoSuchKey"), "QNNoSuchKey");

    // A value that is not text counts as missing. The argument in the format call holds
    // placeholders of its own, which must come out as they went in.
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
    // The argument's type decides what is printed, not the letter alone: text given to %d prints
    // as it is. A placeholder with no argument left gives nothing, an unknown one stays in the
    // text, and %2$@ picks the second argument, counting from 1.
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

    // The entry stored as "a" is also found as "a.png". The broken one has text for its width and
    // no height; it is left out while its neighbour still loads.
    ImageCatalog table(Json{{"a", {{"width", 10}, {"height", 20}}}, {"broken", {{"width", "x"}}}});
    EXPECT_EQ(table.size("a.png"), (ImageSize{10, 20}));
    EXPECT_FALSE(table.has("broken"));
}

namespace {

// The key-shaped literals ("QNSomething", "OK") among the arguments of every
// call that hands the localizer a key: its own text, format and has, and the
// helpers over it (localized, showLocalizedAlert). Keys passed through a
// variable are not seen.
std::map<std::string, std::string> keysHandedToTheLocalizer(const std::string& code, const std::string& file) {
    static const std::vector<std::string> calls = {"localized", "showLocalizedAlert", "text", "format", "has"};
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::map<std::string, std::string> keys;
    for (const std::string& call : calls) {
        for (size_t at = code.find(call + "("); at != std::string::npos; at = code.find(call + "(", at + 1)) {
            // Skips names that merely end in a call's name, as "text(" does inside "context(". A
            // dot or an arrow before the name is accepted.
            if (at > 0 && isWord(code[at - 1])) continue;
            // The scan starts on the opening bracket, so depth goes to 1 first and returns to 0 at
            // the bracket that closes the call. Literals in nested calls are collected too:
            // showLocalizedAlert(f("QNA"), "x)", "OK") yields QNA and OK.
            int depth = 0;
            for (size_t i = at + call.size(); i < code.size(); ++i) {
                const char c = code[i];
                if (c == '(') ++depth;
                if (c == ')' && --depth == 0) break;
                if (c != '"') continue;
                const size_t end = code.find('"', i + 1);
                if (end == std::string::npos) break;
                const std::string literal = code.substr(i + 1, end - i - 1);
                // "QN" alone is too short, and a literal with a space or punctuation in it is no
                // key.
                const bool keyShaped = literal == "OK" || (literal.size() > 2 && literal.rfind("QN", 0) == 0 &&
                                                           std::all_of(literal.begin(), literal.end(), [](char k) {
                                                               return std::isalnum(static_cast<unsigned char>(k));
                                                           }));
                // emplace keeps the first file seen for a key.
                if (keyShaped) keys.emplace(literal, file);
                // Jumps to the closing quote, which would otherwise be read as an opening one.
                // Brackets inside the literal are passed over as well.
                i = end;
            }
        }
    }
    return keys;
}

}  // namespace

TEST(Localizer, EveryKeyTheCodeHandsItHasAText) {
    // The sources are looked for beside the resource directory. QN_RESOURCES_DIR must not end in a
    // slash, or parent_path() would only strip the slash.
    const std::filesystem::path root = std::filesystem::path(QN_RESOURCES_DIR).parent_path();
    std::map<std::string, std::string> keys;
    for (const char* dir : {"src", "app"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream code;
            code << in.rdbuf();
            keys.merge(keysHandedToTheLocalizer(code.str(), entry.path().filename().string()));
        }
    }
    // The scan sees the calls it should: a key of each form.
    for (const char* known : {"QNWattingFor", "QNHasEnoughTime", "QNQuorelXiangBaoIsInvalid", "QNInitFailed", "OK"}) {
        // Without these, a scan that found nothing would let the last loop pass with no key
        // checked.
        EXPECT_TRUE(keys.count(known)) << known;
    }
    const Localizer& l = Localizer::shared();
    EXPECT_EQ(l.loadError(), "");
    for (const auto& [key, file] : keys) EXPECT_TRUE(l.has(key)) << key << " (" << file << ") has no text";
}

TEST(ResourceTable, AKeyNamedTwiceIsALoadError) {
    // The files we ship load whole.
    EXPECT_EQ(Localizer::shared().loadError(), "");
    EXPECT_EQ(ImageCatalog::shared().loadError(), "");

    const std::string file = ::testing::TempDir() + "/qn-l10n-duplicate.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // table is built from the file.
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
    write(R"({"QNA": "一", "QNB": "二", "QNA": "三"})");
    Localizer strings(file);
    EXPECT_NE(strings.loadError().find("\"QNA\" twice"), std::string::npos) << strings.loadError();
    // One duplicate discards the whole table: QNB is named once and is gone too.
    EXPECT_FALSE(strings.has("QNB"));

    // Here the duplicate sits one level down, inside an entry.
    write(R"({"a.png": {"width": 1, "height": 2, "width": 3}})");
    ImageCatalog images(file);
    EXPECT_NE(images.loadError().find("\"width\" twice"), std::string::npos) << images.loadError();
    EXPECT_FALSE(images.has("a.png"));

    // The same key in two objects is no duplicate.
    write(R"({"a.png": {"width": 1, "height": 2}, "b.png": {"width": 3, "height": 4}})");
    EXPECT_EQ(ImageCatalog(file).loadError(), "");
    std::filesystem::remove(file);
}
