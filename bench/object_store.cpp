// Storing a list of 1,000 activities as the activity screen stores the
// server's reply (the whole list replaced through the local object store),
// against one bare SQLite transaction that empties a table of the same
// columns and inserts the same rows with one prepared statement. Both write
// to files under the same temporary directory, with SQLite's default
// durability. The store's figure runs until the rows are on disk; the
// caller's own share of it is printed beside. The store's row-at-a-time
// calls (empty the type, add each row, each saved at once) are measured too,
// over a few rounds only.
//
// The store and the bare transaction run in turn, alternating which goes
// first; the figure is the ratio of their medians. The last line reads
// "store ratio X".
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/QNCoreDataService.h"
#include "platform/store/AppPaths.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Json.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Json;

constexpr int kRows = 1000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
double secondsOf(F&& f) {
    const Clock::time_point start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Activities as the server sends them: every field the entity keeps.
Json activityList(int round) {
    Json list = Json::array();
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(round) + "-" + std::to_string(i);
        list.push_back(Json{{"title", "活动标题 " + n},
                            {"summary", "连接Quorel热点即可领取免费上网时长，活动期间每日可参与一次。"},
                            {"content", "<p>活动详情 " + n + "：参与活动即送上网时长，详情请见活动页面。</p>"},
                            {"targetUrl", "https://activity.example.com/target?id=" + n},
                            {"partakeUrl", "https://activity.example.com/partake?id=" + n},
                            {"iconImgUrl", "https://img.example.com/icon/" + n + ".png"},
                            {"promoteImgUrl", "https://img.example.com/promote/" + n + ".png"},
                            {"promoteBigImgUrl", "https://img.example.com/big/" + n + ".png"},
                            {"startTime", int64_t{1700000000000} + i},
                            {"endTime", int64_t{1800000000000} + i},
                            {"displayPosition", "1,2"},
                            {"versionCode", 120},
                            {"location", "330100"},
                            {"city", "杭州"},
                            {"platform", "linux"},
                            {"channel", "official"},
                            {"couponCode", "CP" + n},
                            {"weight", i % 10},
                            {"activityId", 100000 + i}});
    }
    return list;
}

// The same rows, bound to one prepared statement in one transaction.
class BareTable {
public:
    explicit BareTable(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
        exec("CREATE TABLE IF NOT EXISTS A (title TEXT, summary TEXT, content TEXT, targetUrl TEXT, "
             "partakeUrl TEXT, iconImgUrl TEXT, promoteImgUrl TEXT, activityImgUrl TEXT, startTime INTEGER, "
             "endTime INTEGER, displayPosition TEXT, versionCode INTEGER, location TEXT, city TEXT, platform TEXT, "
             "channel TEXT, couponCode TEXT, weight INTEGER, activityId TEXT)");
    }
    ~BareTable() { sqlite3_close(db_); }

    void store(const std::vector<QNActivityListEntity>& rows) {
        exec("BEGIN");
        exec("DELETE FROM A");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO A VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)",
                           -1, &s, nullptr);
        for (const QNActivityListEntity& a : rows) {
            int i = 0;
            auto text = [&](const std::optional<std::string>& v) {
                ++i;
                if (v) {
                    sqlite3_bind_text(s, i, v->data(), int(v->size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_null(s, i);
                }
            };
            auto number = [&](int64_t v) { sqlite3_bind_int64(s, ++i, v); };
            text(a.title), text(a.summary), text(a.content), text(a.targetUrl), text(a.partakeUrl);
            text(a.iconImgUrl), text(a.promoteImgUrl), text(a.activityImgUrl);
            number(a.startTime), number(a.endTime), text(a.displayPosition), number(a.versionCode);
            text(a.location), text(a.city), text(a.platform), text(a.channel), text(a.couponCode);
            number(a.weight), text(a.activityId);
            if (sqlite3_step(s) != SQLITE_DONE) std::abort();
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec("COMMIT");
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    char home[] = "/tmp/qn-bench-store-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    platform::AppPaths::setHome(home);
    platform::UserDefaults::resetStandard();
    std::filesystem::create_directories(platform::AppPaths::documents());

    std::vector<Json> lists;
    std::vector<std::vector<QNActivityListEntity>> rows;
    for (int r = 0; r < 2; ++r) {
        lists.push_back(activityList(r));
        rows.emplace_back();
        for (const Json& a : lists.back()) rows.back().push_back(QNCoreDataService::activityFromJson(a));
    }

    QNCoreDataService store;
    BareTable bare(std::string(home) + "/bare.sqlite");
    std::vector<double> storeTimes, callTimes, bareTimes;
    auto viaStore = [&](int i) {
        const Json& list = lists[size_t(i % 2)];
        double call = 0;
        storeTimes.push_back(secondsOf([&] {
            call = secondsOf([&] { store.replaceDataWithEntityTypeWithData(2, list); });
            QNCoreDataService::flushLists();
        }));
        callTimes.push_back(call);
    };
    std::vector<double> rowTimes;
    for (int i = 0; i < 3; ++i) {
        rowTimes.push_back(secondsOf([&] {
            store.deleteDataWithEntityType(2);
            for (const Json& item : lists[size_t(i % 2)]) store.addDataWithEntityTypeWithData(2, item);
        }));
    }
    auto viaBare = [&](int i) { bareTimes.push_back(secondsOf([&] { bare.store(rows[size_t(i % 2)]); })); };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            viaStore(i);
            viaBare(i);
        } else {
            viaBare(i);
            viaStore(i);
        }
    }
    const std::optional<std::vector<QNActivityListEntity>> stored = store.queryActivities();
    if (!stored || stored->size() != size_t(kRows)) {
        std::fprintf(stderr, "the store holds %zu rows\n", stored ? stored->size() : size_t(0));
        return 1;
    }

    const double s = median(storeTimes), c = median(callTimes), b = median(bareTimes);
    std::printf("%d activities, %d rounds\n", kRows, rounds);
    std::printf("through the object store, until on disk: median %.3f ms\n", s * 1e3);
    std::printf("  of which the caller's own time:        median %.3f ms\n", c * 1e3);
    std::printf("one bare SQLite transaction:             median %.3f ms\n", b * 1e3);
    std::printf("row at a time through the store:         median %.3f ms (ratio %.2f)\n", median(rowTimes) * 1e3,
                b > 0 ? median(rowTimes) / b : 0.0);
    std::printf("store ratio %.2f\n", b > 0 ? s / b : 0.0);

    platform::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
