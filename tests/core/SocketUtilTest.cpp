#include <chrono>
#include <ctime>
#include <thread>

#include "core/QNCommon.h"
#include "core/QNNTPUtil.h"
#include "core/QNSocketUtil.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Charset.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/portal/RawSite.h"
#include "tests/core/LogFile.h"

namespace {

class SocketUtil : public CoreTest {
protected:
    std::string log() const { return writtenLog(); }
};

}  // namespace

TEST_F(SocketUtil, RepliesSplitIntoStatusHeadersAndBody) {
    const std::string gb = *platform::Charset::fromUtf8("<p>中国移动</p>", "GB18030");
    struct Case {
        const char* what;
        std::string data;
        platform::Json expected;
    };
    const Case cases[] = {
        {"redirect ending in the empty line", "HTTP/1.1 302 Found\r\nLocation: http://p/x?a=1\r\n\r\n",
         {{"responseStatusCode", "302"}, {"Location", "http://p/x?a=1"}}},
        {"last line without a line break kept", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nline1\r\nlast",
         {{"responseStatusCode", "200"}, {"Content-Type", "text/html"}, {"body", "line1\r\nlast"}}},
        {"nothing after the empty line", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
         {{"responseStatusCode", "200"}, {"Content-Type", "text/html"}}},
        {"spaces out of names, leading blanks off values", "HTTP/1.1 200 OK\r\nContent Type :   a b\r\n\r\nx\r\ny",
         {{"responseStatusCode", "200"}, {"ContentType", "a b"}, {"body", "x\r\ny"}}},
        {"double spaces in the status line", "HTTP/1.1  302  Found\r\nLocation: a\r\n\r\n",
         {{"responseStatusCode", "302"}, {"Location", "a"}}},
        {"two-word status line", "HTTP/1.1 302\r\nLocation: a\r\n\r\n", {{"Location", "a"}}},
        {"status that is no number", "HTTP/1.1 30x Found\r\nLocation: a\r\n\r\n", {{"Location", "a"}}},
        {"later header wins", "HTTP/1.1 200 OK\r\nX: 1\r\nX: 2\r\n\r\nb\r\n.",
         {{"responseStatusCode", "200"}, {"X", "2"}, {"body", "b\r\n."}}},
        {"line without a colon starts the body", "HTTP/1.1 200 OK\r\nX: 1\r\nnot a header\r\nmore\r\nend",
         {{"responseStatusCode", "200"}, {"X", "1"}, {"body", "not a header\r\nmore\r\nend"}}},
        {"GBK body line kept", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n" + gb + "\r\nnext\r\n.",
         {{"responseStatusCode", "200"},
          {"Content-Type", "text/html; charset=gbk"},
          {"body", platform::Charset::latin1ToUtf8(gb) + "\r\nnext\r\n."}}},
        {"status line alone", "HTTP/1.1 200 OK", {{"responseStatusCode", "200"}}},
        {"nothing", "", platform::Json::object()},
    };
    for (const Case& c : cases) EXPECT_EQ(QNSocketUtil::parserWithResultData(c.data), c.expected) << c.what;
}

TEST_F(SocketUtil, LineEndsAndSmallHelpers) {
    const std::tuple<std::string, size_t, size_t> lines[] = {
        {"a\r\nb", 0, 3}, {"a\n\nb", 0, 3}, {"a\r\rb", 0, 3}, {"a\n\rb", 0, 3}, {"a\n\r\nb", 0, 3},
        {"abc", 0, 3},    {"abc", 2, 2},    {"abc", 9, 2},    {"a\r\nb", 3, 3},
    };
    for (const auto& [data, start, end] : lines)
        EXPECT_EQ(QNSocketUtil::readLineWithRNStartPos(data, start), end) << data << " from " << start;

    const std::pair<const char*, bool> ints[] = {{"302", true}, {" 302 ", true}, {"-1", true},
                                                 {"30x", false}, {"", false},    {"3 2", false}};
    for (const auto& [text, pure] : ints) EXPECT_EQ(QNSocketUtil::isPureInt(text), pure) << text;

    EXPECT_EQ(QNSocketUtil::indexOfIndexString("user@realm", "@"), 4);
    EXPECT_EQ(QNSocketUtil::indexOfIndexString("user", "@"), -1);
    EXPECT_EQ(QNSocketUtil::indexOfIndexString(std::nullopt, "@"), -1);
}

TEST_F(SocketUtil, FetchGivesTheRawReplyOrNothing) {
    RawSite site;
    const std::string url = site.base() + "/favicon.ico";
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: http://portal/login\r\n\r\n";
    site.answerSocket(RawSite::bytes(redirect));
    EXPECT_EQ(QNSocketUtil::loadDataFormUrlError(url), redirect);

    std::string large = "HTTP/1.1 200 OK\r\n\r\n" + std::string(150000, 'x');
    site.answerSocket(RawSite::bytes(large));
    std::optional<std::string> cut = QNSocketUtil::loadDataFormUrlError(url);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), QNSocketUtil::kMaxReplyBytes);
    EXPECT_TRUE(large.compare(0, cut->size(), *cut) == 0);

    // A reply that takes a while is read when it comes, within the wait.
    site.answerSocket(RawSite::bytes(redirect));
    site.onRequest([](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    EXPECT_EQ(QNSocketUtil::loadDataFormUrlError(url), redirect);
    site.onRequest(nullptr);

    // A silent server: the three read attempts are waited out for real (the
    // thread waits on the socket, not on the clock), then nothing.
    site.answerSocket(RawSite::silent());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(QNSocketUtil::loadDataFormUrlError(url), std::nullopt);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 6.0);
    EXPECT_NE(log().find("[QNSocketUtil][error]read response timeout"), std::string::npos);

    // Nobody listening.
    int port;
    {
        RawSite gone;
        port = gone.port();
    }
    EXPECT_EQ(QNSocketUtil::loadDataFormUrlError("http://127.0.0.1:" + std::to_string(port) + "/favicon.ico"),
              std::nullopt);
}

TEST_F(SocketUtil, TargetsThatCannotStandInARequestLineAreRefused) {
    RawSite site;
    const std::string refused[] = {
        "https://127.0.0.1:" + std::to_string(site.port()) + "/",
        site.base() + "/a b",
        site.base() + "/a\r\nX-Injected: 1",
        site.base() + "/a\nb",
        "ftp://127.0.0.1/",
        "not a url",
    };
    for (const std::string& url : refused) EXPECT_EQ(QNSocketUtil::loadDataFormUrlError(url), std::nullopt) << url;
    EXPECT_TRUE(site.heads().empty());
}

TEST_F(SocketUtil, ClockCheckLogsWhatDisagrees) {
    RawSite site;
    ASSERT_FALSE(platform::AppConfig::loadWithOverlay({{"services", {{"probeSites", {site.base()}}}}}).has_value());
    // The device clock: 2023-11-14 22:13:20 GMT.
    struct Case {
        const char* date;
        const char* line;  // nothing: no line at all
    };
    const Case cases[] = {
        {"Tue, 14 Nov 2023 22:13:20 GMT", nullptr},
        {"Tue, 14 Dec 2023 22:13:20 GMT", "月份不同步"},
        {"Wed, 15 Nov 2023 22:13:20 GMT", "日期不同步"},
        {"Tue, 14 Nov 2024 22:13:20 GMT", "年份不同步"},
        {"Tue, 14 Nov 2023 19:13:19 GMT", "时间不同步"},
        {"Tue, 14 Nov 2023 19:13:20 GMT", nullptr},
        {"Tue, 14 Nov 2023 23:59:59 GMT", nullptr},
        {"Tue, 14 Xyz 2023 22:13:20 GMT", nullptr},
        {"14 Nov 2023 22:13:20", nullptr},
        {"Tue, 14 Nov 2023 22:13 GMT", nullptr},
        // Parts outside a clock's range read as absent, like any unreadable Date.
        {"Tue, 14 Nov 2023 2147483647:00:00 GMT", nullptr},
        {"Tue, 14 Nov 2023 22:99999999999:00 GMT", nullptr},
        {"Tue, 14 Nov 2023 -2147483648:00:00 GMT", nullptr},
        {"Tue, 14 Nov 2023 24:13:20 GMT", nullptr},
        {"Tue, 14 Nov 2023 07:59:60 GMT", "时间不同步"},
    };
    for (const Case& c : cases) {
        removeLogFile();
        site.answerHttp(RawSite::http(200, {{"Date", c.date}, {"Content-Type", "image/x-icon"}}, "ico"));
        QNNTPUtil::checkTimeInterval();
        std::string written = log();
        if (c.line) {
            EXPECT_NE(written.find(std::string("[QNNTPUtil] ") + c.line), std::string::npos) << c.date;
        } else {
            EXPECT_EQ(written.find("[QNNTPUtil]"), std::string::npos) << c.date << written;
        }
    }

    // A day without its leading zero is a different day.
    clock_->set(1699488000.0);  // 2023-11-09 00:00:00 GMT
    removeLogFile();
    site.answerHttp(RawSite::http(200, {{"Date", "Thu, 9 Nov 2023 00:00:00 GMT"}}, "ico"));
    QNNTPUtil::checkTimeInterval();
    EXPECT_NE(log().find("[QNNTPUtil] 日期不同步"), std::string::npos);
}
