#include "core/QNNTPUtil.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/ReplyFields.h"
#include "platform/loop/Clock.h"
#include "platform/text/Strings.h"

namespace {

// The leading integer of a time part as the phone reads it ("07" is 7,
// "x" is 0); nothing when it lies outside a clock's range (hours to 23,
// minutes to 59, seconds to 60 for a leap second), so that a hostile Date
// header ("2147483647:00:00") is ignored like any unreadable one.
std::optional<int64_t> timePart(const std::string& text, int64_t highest) {
    std::optional<int64_t> value = core::reply::leadingInteger(text);
    if (!value || *value < 0 || *value > highest) return std::nullopt;
    return value;
}

std::optional<int64_t> secondsOfDay(const std::vector<std::string>& hms) {
    std::optional<int64_t> h = timePart(hms[0], 23), m = timePart(hms[1], 59), s = timePart(hms[2], 60);
    if (!h || !m || !s) return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

std::string monthNumber(const std::string& name, const std::string& deviceMonth) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == kMonths[i]) {
            const int month = i + 1;
            return {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10)};
        }
    }
    return deviceMonth;  // a name we cannot read does not count as a difference
}

}  // namespace

void QNNTPUtil::checkTimeInterval() {
    QNHTTPResult result = QNHTTPUtil::requestFromUrl(QNHTTPUtil::publicSiteIconUrl());
    if (result.hasError()) return;
    std::optional<std::string> date = result.header("Date");
    if (!date || date->empty()) return;

    // "Tue, 14 Nov 2023 22:13:20 GMT": day, month name, year and time are
    // words 1 to 4.
    std::vector<std::string> server = platform::splitAt(*date, ' ');
    if (server.size() < 5) return;
    std::vector<std::string> serverTime = platform::splitAt(server[4], ':');
    if (serverTime.size() != 3) return;

    const std::time_t now = static_cast<std::time_t>(platform::Clock::current().now());
    std::tm gmt{};
    gmtime_r(&now, &gmt);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d %m %Y %H:%M:%S", &gmt);
    std::vector<std::string> device = platform::splitAt(buf, ' ');
    std::vector<std::string> deviceTime = platform::splitAt(device[3], ':');

    if (monthNumber(server[2], device[1]) != device[1]) {
        QNCommon::addLog("[QNNTPUtil] 月份不同步");
        return;
    }
    if (server[1] != device[0]) {
        QNCommon::addLog("[QNNTPUtil] 日期不同步");
        return;
    }
    if (server[3] != device[2]) {
        QNCommon::addLog("[QNNTPUtil] 年份不同步");
        return;
    }
    std::optional<int64_t> serverSeconds = secondsOfDay(serverTime);
    std::optional<int64_t> deviceSeconds = secondsOfDay(deviceTime);
    if (!serverSeconds || !deviceSeconds) return;
    if (std::llabs(*serverSeconds - *deviceSeconds) > 10800) {
        QNCommon::addLog("[QNNTPUtil] 时间不同步");
    }
}
