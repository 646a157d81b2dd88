/*
 * Exercises QNCoreDataService, which keeps messages, packages and activities in one file and picks
 * among them by the type numbers 0, 1 and 2. Tests usually write through one object and read
 * through another, so that the result depends on the shared store and not on one object's memory.
 * Single rows are added directly, while a list replaced whole may wait to be written until
 * flushLists, yet queries must already show it. A query tells an empty list from no result, the
 * latter meaning an unknown type or an unusable file.
 */
#include <fstream>

#include "core/QNCoreDataService.h"
#include "platform/store/FileUtil.h"
#include "tests/core/CoreTestEnv.h"

using platform::Json;

class CoreDataService : public CoreTest {};

TEST_F(CoreDataService, EachTypeRoundTripsInItsOrder) {
    QNCoreDataService store;
    // Empty is an empty list, not nothing.
    for (int type : {0, 1, 2}) {
        auto empty = store.queryDataWithEntityTypeWithPredicate(type);
        ASSERT_TRUE(empty) << type;
        EXPECT_TRUE(empty->empty()) << type;
    }

    // Inserted out of order on purpose: messages must come back sorted by start, so 10 is first
    // and 30 last. The id is start plus one, which shows that the two fields are not swapped.
    for (int64_t start : {30, 10, 20}) {
        QNMsgEntity m;
        m.title = "m" + std::to_string(start);
        m.start = start;
        m.messageId = start + 1;
        store.addMsgEntity(m);
    }
    // Mixed kinds are converted on the way in: the text "3" becomes the number 3, "YES" becomes
    // true, 0 becomes false, and null becomes an absent value. The description key lands in
    // productDescription.
    store.addDataWithEntityTypeWithData(1, Json{{"pid", 9}, {"productName", "B"}, {"description", "d"},
                                                {"type", "3"}, {"platform", nullptr}, {"ssid", "CMCC"},
                                                {"beanNum", 120}, {"renewable", true}, {"recommend", "YES"},
                                                {"clientTradeAble", 0}});
    // Added second but with the lower pid and the earlier name, so sorting by either would put it
    // first. Packages keep the order they were added in.
    store.addDataWithEntityTypeWithData(1, Json{{"pid", 4}, {"productName", "A"}});
    // Activities sort by weight and then by start time, both descending. The two rows of weight 9
    // differ only in start time, so start 3 must precede start 2, and weight 5 comes last although
    // it was added first.
    const std::tuple<int64_t, int64_t, const char*> activities[] = {{5, 1, "a"}, {9, 3, "b"}, {9, 2, "c"}};
    for (const auto& [weight, start, title] : activities)
        store.addDataWithEntityTypeWithData(2, Json{{"weight", weight}, {"startTime", start}, {"title", title}});
    store.addDataWithEntityTypeWithData(7, Json{{"pid", 1}});  // no such type: nothing

    // A second object on the same file sees every saved change.
    QNCoreDataService other;
    auto messages = other.queryMessages();
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 3u);
    EXPECT_EQ((*messages)[0].title, "m10");
    EXPECT_EQ((*messages)[0].messageId, 11);
    EXPECT_EQ((*messages)[2].start, 30);

    auto packages = other.queryPackages();
    ASSERT_TRUE(packages);
    ASSERT_EQ(packages->size(), 2u);
    const QNPackageEntity& b = (*packages)[0];  // the order added
    EXPECT_EQ(b.pid, 9);
    EXPECT_EQ(b.productDescription, "d");
    EXPECT_EQ(b.type, 3);
    EXPECT_EQ(b.platform, std::nullopt);
    EXPECT_EQ(b.ssid, "CMCC");
    EXPECT_EQ(b.beanNum, 120);
    EXPECT_TRUE(b.renewable);
    EXPECT_TRUE(b.recommend);
    EXPECT_FALSE(b.clientTradeAble);
    EXPECT_EQ((*packages)[1].productName, "A");
    EXPECT_EQ((*packages)[1].productDescription, std::nullopt);

    // The second argument has no effect on the result: all three activities come back.
    auto objects = other.queryDataWithEntityTypeWithPredicate(2, "ignored");
    ASSERT_TRUE(objects);
    std::vector<std::pair<int64_t, int64_t>> order;
    for (const QNManagedObject& o : *objects) {
        // The general query returns a variant, and std::get throws if it holds another entity
        // type, so a row of the wrong kind fails the test here.
        const auto& a = std::get<QNActivityListEntity>(o);
        order.emplace_back(a.weight, a.startTime);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int64_t, int64_t>>{{9, 3}, {9, 2}, {5, 1}}));

    store.deleteDataWithEntityType(1);
    // An unknown type must delete nothing, which the three remaining activities confirm.
    store.deleteDataWithEntityType(5);
    EXPECT_TRUE(other.queryPackages()->empty());
    EXPECT_EQ(other.queryActivities()->size(), 3u);
    // An unknown type gives no value at all, whereas the emptied package list above is a value
    // with nothing in it.
    EXPECT_EQ(other.queryDataWithEntityTypeWithPredicate(3), std::nullopt);
}

TEST_F(CoreDataService, ActivityFieldsOfTheWrongKindReadAsAbsent) {
    struct Row {
        const char* what;
        Json field;
        std::optional<std::string> activityId;
        std::optional<std::string> title;
        int64_t weight;
    };
    // The fields differ in what they accept. An activityId may be a number and becomes text, 12
    // giving "12"; a title must already be text, so 5 counts as absent. A weight may be numeric
    // text, "7" giving 7, and anything unusable gives 0.
    const Row rows[] = {
        {"numbers", Json{{"activityId", 12}, {"title", "t"}, {"weight", 4}}, "12", "t", 4},
        {"texts", Json{{"activityId", "a-1"}, {"title", "t"}, {"weight", "7"}}, "a-1", "t", 7},
        {"nulls", Json{{"activityId", nullptr}, {"title", nullptr}, {"weight", nullptr}}, std::nullopt, std::nullopt, 0},
        {"wrong kinds", Json{{"title", 5}, {"weight", Json::object()}, {"startTime", "soon"}}, std::nullopt, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        QNActivityListEntity a = QNCoreDataService::activityFromJson(row.field);
        EXPECT_EQ(a.activityId, row.activityId) << row.what;
        EXPECT_EQ(a.title, row.title) << row.what;
        EXPECT_EQ(a.weight, row.weight) << row.what;
    }
    // The big promotion picture fills activityImgUrl. The start time is in milliseconds and far
    // beyond 32 bits, so a narrower type on the way would change it.
    QNActivityListEntity big = QNCoreDataService::activityFromJson(
        Json{{"promoteBigImgUrl", "http://x/big.png"}, {"startTime", int64_t(1700000000123)}});
    EXPECT_EQ(big.activityImgUrl, "http://x/big.png");
    EXPECT_EQ(big.startTime, 1700000000123);
}

TEST_F(CoreDataService, AFileThatIsNoStoreIsLeftAloneAndRemovalTakesItsCompanions) {
    const std::string path = QNCoreDataService::storePath();
    // Puts a file at the store's path that is not a database, before any object has opened it.
    ASSERT_TRUE(platform::writeFileAtomic(path, std::string(4096, 'z')));
    {
        QNCoreDataService store;
        store.addDataWithEntityTypeWithData(2, Json{{"title", "t"}});
        // A replaced list may be written later than the call, so the flush that follows forces the
        // attempt; the file must still be untouched afterwards.
        store.replaceDataWithEntityTypeWithData(2, Json::array({Json{{"title", "t"}}}));
        QNCoreDataService::flushLists();
        // No value rather than an empty list, so a caller can tell an unusable store from one
        // without activities.
        EXPECT_EQ(store.queryDataWithEntityTypeWithPredicate(2), std::nullopt);
        EXPECT_EQ(store.managedObjectContext(), nullptr);
    }
    EXPECT_EQ(platform::readFile(path), std::string(4096, 'z'));

    // These are the suffixes SQLite gives its side files. One left behind could be taken for part
    // of the next database at the same path, so removal has to take them along with the main file.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ASSERT_TRUE(platform::writeFileAtomic(path + suffix, "x"));
    QNCoreDataService::removeStoreFiles();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) EXPECT_FALSE(platform::fileExists(path + suffix)) << suffix;

    // Once the foreign file is gone, a new object must be able to create a working store at the
    // same path; the earlier failure may not stick.
    QNCoreDataService fresh;
    fresh.addDataWithEntityTypeWithData(2, Json{{"title", "t"}});
    EXPECT_EQ(fresh.queryActivities()->size(), 1u);
}

// Every field holds a distinct value, so a column stored under one member and
// read back into another shows as a difference.
TEST_F(CoreDataService, EveryFieldOfEachEntitySurvivesTheStore) {
    // The values are assigned by position, so this line depends on the order in which QNMsgEntity
    // declares its members. Reordering or inserting a member there means changing it here.
    QNMsgEntity msg{"title", 11, 12, 13, 14, 15, 16, 17, std::string("content"), std::string("channel"), 18};
    const Json package = {{"pid", 21}, {"productName", "name"}, {"description", "desc"}, {"type", 22},
                          {"resType", 23}, {"platform", "IOS"}, {"ssid", "CMCC"}, {"duration", 24},
                          {"validPeriod", 25}, {"maxTradeCountPerUser", 26}, {"ctrlPeriod", 27},
                          {"beanNum", 28}, {"state", 29}, {"renewable", true}, {"renewNum", 30},
                          {"recommend", false}, {"clientTradeAble", true}};
    const Json activity = {{"title", "t"}, {"summary", "s"}, {"content", "c"}, {"targetUrl", "tu"},
                           {"partakeUrl", "pu"}, {"iconImgUrl", "iu"}, {"promoteImgUrl", "pi"},
                           {"promoteBigImgUrl", "pb"}, {"startTime", 31}, {"endTime", 32},
                           {"displayPosition", "dp"}, {"versionCode", 33}, {"location", "zj"},
                           {"city", "杭州"}, {"platform", "IOS"}, {"channel", "ch"}, {"couponCode", "cc"},
                           {"weight", 34}, {"activityId", "a1"}};

    QNCoreDataService store;
    store.addMsgEntity(msg);
    store.addDataWithEntityTypeWithData(1, package);
    store.addDataWithEntityTypeWithData(2, activity);

    QNCoreDataService other;
    // Size is a fatal check because calling front on an empty vector is undefined behaviour.
    ASSERT_EQ(other.queryMessages()->size(), 1u);
    EXPECT_EQ(other.queryMessages()->front(), msg);
    ASSERT_EQ(other.queryPackages()->size(), 1u);
    const QNPackageEntity p = other.queryPackages()->front();
    // Both sides went through the same conversion from JSON, so this comparison shows only what
    // the store lost or mixed up. The single fields checked next pin down the conversion itself,
    // notably where the key and the member have different names.
    EXPECT_EQ(p, QNCoreDataService::packageFromJson(package));
    EXPECT_EQ(p.productDescription, "desc");
    EXPECT_EQ(p.maxTradeCountPerUser, 26);
    ASSERT_EQ(other.queryActivities()->size(), 1u);
    const QNActivityListEntity a = other.queryActivities()->front();
    EXPECT_EQ(a, QNCoreDataService::activityFromJson(activity));
    EXPECT_EQ(a.activityImgUrl, "pb");
    EXPECT_EQ(a.city, "杭州");
}

// A list replaced whole reads the same from every object, in the order of
// the file, before its write has reached the file and after; it replaces
// what was there, and a row added afterwards comes after it.
TEST_F(CoreDataService, AListReplacedWholeReadsAlikeBeforeAndAfterItIsWritten) {
    QNCoreDataService store;
    // Each type starts with one old row, so a replacement that merely appended would show it in
    // the result.
    store.addDataWithEntityTypeWithData(1, Json{{"pid", 1}});
    store.addDataWithEntityTypeWithData(2, Json{{"title", "old"}});
    QNMsgEntity old;
    old.title = "old";
    store.addMsgEntity(old);

    auto message = [](const char* title, int64_t start) {
        QNMsgEntity m;
        m.title = title;
        m.start = start;
        return m;
    };
    // Given out of start order: z has start 5 and must move from last to first. The messages c and
    // b share start 30, and such ties keep the order of the list, so c stays ahead of b.
    store.replaceMessages({message("c", 30), message("a", 10), message("b", 30), message("z", 5)});
    store.replaceDataWithEntityTypeWithData(
        1, Json::array({Json{{"pid", 9}, {"productName", "B"}}, Json{{"pid", 4}, {"productName", "A"}}}));
    // The entries w9b and w9c agree in weight and start time, so only their place in the list can
    // order them. The entry w9a has the same weight but an earlier start and follows them, and w1
    // comes last.
    store.replaceDataWithEntityTypeWithData(2, Json::array({Json{{"weight", 1}, {"startTime", 5}, {"title", "w1"}},
                                                           Json{{"weight", 9}, {"startTime", 1}, {"title", "w9a"}},
                                                           Json{{"weight", 9}, {"startTime", 3}, {"title", "w9b"}},
                                                           Json{{"weight", 9}, {"startTime", 3}, {"title", "w9c"}}}));
    // Neither a value that is not a list nor a type without lists changes anything.
    store.replaceDataWithEntityTypeWithData(2, Json{{"title", "not a list"}});
    store.replaceDataWithEntityTypeWithData(0, Json::array({Json{{"title", "t"}}}));

    // Opens a new object on each call, so a list remembered by one object cannot hide a
    // difference. A query without a result makes value() throw, and the prefixes keep the three
    // kinds apart in the one list that is compared.
    auto read = [] {
        QNCoreDataService other;
        const auto messages = other.queryMessages();
        const auto packages = other.queryPackages();
        const auto activities = other.queryActivities();
        std::vector<std::string> out;
        for (const QNMsgEntity& m : messages.value()) out.push_back("m:" + m.title.value_or(""));
        for (const QNPackageEntity& p : packages.value()) out.push_back("p:" + p.productName.value_or(""));
        for (const QNActivityListEntity& a : activities.value()) out.push_back("a:" + a.title.value_or(""));
        return out;
    };
    const std::vector<std::string> expected = {"m:z", "m:a", "m:c", "m:b", "p:B", "p:A",
                                               "a:w9b", "a:w9c", "a:w9a", "a:w1"};
    EXPECT_EQ(read(), expected);
    QNCoreDataService::flushLists();
    EXPECT_EQ(read(), expected);

    store.replaceDataWithEntityTypeWithData(1, Json::array({Json{{"pid", 5}, {"productName", "first"}}}));
    // No flush separates the replacement from this row. The pending list has to take effect first:
    // applied afterwards, it would wipe out the added row, and the check for two packages would
    // fail.
    store.addDataWithEntityTypeWithData(1, Json{{"pid", 6}, {"productName", "added"}});
    ASSERT_EQ(store.queryPackages()->size(), 2u);
    EXPECT_EQ(store.queryPackages()->back().productName, "added");

    // Removing the store takes a list not yet written with it.
    store.replaceDataWithEntityTypeWithData(2, Json::array({Json{{"title", "gone"}}}));
    QNCoreDataService::removeStoreFiles();
    QNCoreDataService fresh;
    // A list still waiting after the removal would be written into the new store, and "gone" would
    // turn up here.
    EXPECT_TRUE(fresh.queryActivities()->empty());
}
