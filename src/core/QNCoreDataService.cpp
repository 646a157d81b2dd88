#include "core/QNCoreDataService.h"

#include <cmath>
#include <cstdio>

#include "core/ReplyFields.h"
#include "platform/store/AppPaths.h"

using platform::Json;
using platform::SqliteStatement;

namespace {

constexpr int kTypeMessage = 0;
constexpr int kTypePackage = 1;
constexpr int kTypeActivity = 2;

// Table names come from this fixed map only.
const char* tableForType(int type) {
    switch (type) {
        case kTypeMessage:
            return "QNMsgEntity";
        case kTypePackage:
            return "QNPackageEntity";
        case kTypeActivity:
            return "QNActivityListEntity";
        default:
            return nullptr;
    }
}

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS QNMsgEntity (
  title TEXT, start INTEGER, showType INTEGER, msgType INTEGER, minVersionCode INTEGER,
  messageId INTEGER, maxVersionCode INTEGER, "end" INTEGER, content TEXT, channel TEXT,
  relpyId INTEGER);
CREATE TABLE IF NOT EXISTS QNPackageEntity (
  pid INTEGER, productName TEXT, productDescription TEXT, type INTEGER, resType INTEGER,
  platform TEXT, ssid TEXT, duration INTEGER, validPeriod INTEGER, maxTradeCountPerUser INTEGER,
  ctrlPeriod INTEGER, beanNum INTEGER, state INTEGER, renewable INTEGER, renewNum INTEGER,
  recommend INTEGER, clientTradeAble INTEGER);
CREATE TABLE IF NOT EXISTS QNActivityListEntity (
  title TEXT, summary TEXT, content TEXT, targetUrl TEXT, partakeUrl TEXT, iconImgUrl TEXT,
  promoteImgUrl TEXT, activityImgUrl TEXT, startTime INTEGER, endTime INTEGER,
  displayPosition TEXT, versionCode INTEGER, location TEXT, city TEXT, platform TEXT,
  channel TEXT, couponCode TEXT, weight INTEGER, activityId TEXT);
)sql";

// ---- Reading the server's JSON objects ----

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

int64_t integerOf(const Json& object, const char* key) { return core::reply::integerOf(object, key).value_or(0); }

int32_t int32Of(const Json& object, const char* key) { return core::reply::int32Of(object, key); }

bool boolOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && core::reply::truthValue(*v);
}

// Whatever the value's kind, as text; nothing for null or a missing field.
std::optional<std::string> anyTextOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return v->get<bool>() ? "1" : "0";
    return platform::dumpJson(*v);
}

// ---- Statements ----

bool runToDone(SqliteStatement& statement) {
    if (!statement) return false;
    SqliteStatement::Step step;
    while ((step = statement.step()) == SqliteStatement::Step::Row) {
    }
    return step == SqliteStatement::Step::Done;
}

QNMsgEntity readMessage(const SqliteStatement& s) {
    QNMsgEntity m;
    m.title = s.columnOptionalText(0);
    m.start = s.columnInt(1);
    m.showType = s.columnInt(2);
    m.msgType = s.columnInt(3);
    m.minVersionCode = s.columnInt(4);
    m.messageId = s.columnInt(5);
    m.maxVersionCode = s.columnInt(6);
    m.end = s.columnInt(7);
    m.content = s.columnOptionalText(8);
    m.channel = s.columnOptionalText(9);
    m.relpyId = s.columnInt(10);
    return m;
}

QNPackageEntity readPackage(const SqliteStatement& s) {
    QNPackageEntity p;
    p.pid = s.columnInt(0);
    p.productName = s.columnOptionalText(1);
    p.productDescription = s.columnOptionalText(2);
    p.type = static_cast<int32_t>(s.columnInt(3));
    p.resType = static_cast<int32_t>(s.columnInt(4));
    p.platform = s.columnOptionalText(5);
    p.ssid = s.columnOptionalText(6);
    p.duration = s.columnInt(7);
    p.validPeriod = s.columnInt(8);
    p.maxTradeCountPerUser = static_cast<int32_t>(s.columnInt(9));
    p.ctrlPeriod = s.columnInt(10);
    p.beanNum = s.columnInt(11);
    p.state = s.columnInt(12);
    p.renewable = s.columnInt(13) != 0;
    p.renewNum = s.columnInt(14);
    p.recommend = s.columnInt(15) != 0;
    p.clientTradeAble = s.columnInt(16) != 0;
    return p;
}

QNActivityListEntity readActivity(const SqliteStatement& s) {
    QNActivityListEntity a;
    a.title = s.columnOptionalText(0);
    a.summary = s.columnOptionalText(1);
    a.content = s.columnOptionalText(2);
    a.targetUrl = s.columnOptionalText(3);
    a.partakeUrl = s.columnOptionalText(4);
    a.iconImgUrl = s.columnOptionalText(5);
    a.promoteImgUrl = s.columnOptionalText(6);
    a.activityImgUrl = s.columnOptionalText(7);
    a.startTime = s.columnInt(8);
    a.endTime = s.columnInt(9);
    a.displayPosition = s.columnOptionalText(10);
    a.versionCode = s.columnInt(11);
    a.location = s.columnOptionalText(12);
    a.city = s.columnOptionalText(13);
    a.platform = s.columnOptionalText(14);
    a.channel = s.columnOptionalText(15);
    a.couponCode = s.columnOptionalText(16);
    a.weight = s.columnInt(17);
    a.activityId = s.columnOptionalText(18);
    return a;
}

constexpr const char* kSelectMessages =
    "SELECT title, start, showType, msgType, minVersionCode, messageId, maxVersionCode, \"end\", content, "
    "channel, relpyId FROM QNMsgEntity ORDER BY start ASC, rowid ASC";
constexpr const char* kSelectPackages =
    "SELECT pid, productName, productDescription, type, resType, platform, ssid, duration, validPeriod, "
    "maxTradeCountPerUser, ctrlPeriod, beanNum, state, renewable, renewNum, recommend, clientTradeAble "
    "FROM QNPackageEntity ORDER BY rowid ASC";
constexpr const char* kSelectActivities =
    "SELECT title, summary, content, targetUrl, partakeUrl, iconImgUrl, promoteImgUrl, activityImgUrl, "
    "startTime, endTime, displayPosition, versionCode, location, city, platform, channel, couponCode, weight, "
    "activityId FROM QNActivityListEntity ORDER BY weight DESC, startTime DESC, rowid ASC";

template <typename T>
std::optional<std::vector<T>> selectAll(platform::SqliteDb* db, const char* sql, T (*read)(const SqliteStatement&)) {
    if (!db) return std::nullopt;
    SqliteStatement s = db->prepare(sql);
    if (!s) return std::nullopt;
    std::vector<T> out;
    SqliteStatement::Step step;
    while ((step = s.step()) == SqliteStatement::Step::Row) out.push_back(read(s));
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    return out;
}

template <typename T>
std::optional<std::vector<QNManagedObject>> asObjects(std::optional<std::vector<T>> typed) {
    if (!typed) return std::nullopt;
    std::vector<QNManagedObject> out;
    out.reserve(typed->size());
    for (T& t : *typed) out.emplace_back(std::move(t));
    return out;
}

}  // namespace

std::string QNCoreDataService::storePath() { return platform::AppPaths::documents() + "/Tolvane.sqlite"; }

void QNCoreDataService::removeStoreFiles() {
    const std::string path = storePath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

platform::SqliteDb* QNCoreDataService::managedObjectContext() {
    if (!opened_) {
        opened_ = true;
        std::optional<platform::SqliteDb> db = platform::SqliteDb::open(storePath());
        // A file that is not a store of ours stays untouched and unused.
        if (db && db->exec(kSchema)) db_ = std::move(db);
    }
    return db_ ? &*db_ : nullptr;
}

QNPackageEntity QNCoreDataService::packageFromJson(const Json& data) {
    QNPackageEntity p;
    p.pid = integerOf(data, "pid");
    p.productName = textOf(data, "productName");
    p.productDescription = textOf(data, "description");
    p.type = int32Of(data, "type");
    p.resType = int32Of(data, "resType");
    p.platform = textOf(data, "platform");
    p.ssid = textOf(data, "ssid");
    p.duration = integerOf(data, "duration");
    p.validPeriod = integerOf(data, "validPeriod");
    p.maxTradeCountPerUser = int32Of(data, "maxTradeCountPerUser");
    p.ctrlPeriod = integerOf(data, "ctrlPeriod");
    p.beanNum = integerOf(data, "beanNum");
    p.state = integerOf(data, "state");
    p.renewable = boolOf(data, "renewable");
    p.renewNum = integerOf(data, "renewNum");
    p.recommend = boolOf(data, "recommend");
    p.clientTradeAble = boolOf(data, "clientTradeAble");
    return p;
}

QNActivityListEntity QNCoreDataService::activityFromJson(const Json& data) {
    QNActivityListEntity a;
    a.title = textOf(data, "title");
    a.summary = textOf(data, "summary");
    a.content = textOf(data, "content");
    a.targetUrl = textOf(data, "targetUrl");
    a.partakeUrl = textOf(data, "partakeUrl");
    a.iconImgUrl = textOf(data, "iconImgUrl");
    a.promoteImgUrl = textOf(data, "promoteImgUrl");
    a.activityImgUrl = textOf(data, "promoteBigImgUrl");
    a.startTime = integerOf(data, "startTime");
    a.endTime = integerOf(data, "endTime");
    a.displayPosition = textOf(data, "displayPosition");
    a.versionCode = integerOf(data, "versionCode");
    a.location = textOf(data, "location");
    a.city = textOf(data, "city");
    a.platform = textOf(data, "platform");
    a.channel = textOf(data, "channel");
    a.couponCode = textOf(data, "couponCode");
    a.weight = integerOf(data, "weight");
    a.activityId = anyTextOf(data, "activityId");
    return a;
}

void QNCoreDataService::addDataWithEntityTypeWithData(int type, const Json& data) {
    if (type == kTypePackage) {
        insertPackage(packageFromJson(data));
    } else if (type == kTypeActivity) {
        insertActivity(activityFromJson(data));
    }
}

void QNCoreDataService::addMsgEntity(const QNMsgEntity& m) {
    platform::SqliteDb* db = managedObjectContext();
    if (!db) return;
    SqliteStatement s = db->prepare(
        "INSERT INTO QNMsgEntity (title, start, showType, msgType, minVersionCode, messageId, maxVersionCode, "
        "\"end\", content, channel, relpyId) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!s) return;
    s.bind(1, m.title);
    s.bind(2, m.start);
    s.bind(3, m.showType);
    s.bind(4, m.msgType);
    s.bind(5, m.minVersionCode);
    s.bind(6, m.messageId);
    s.bind(7, m.maxVersionCode);
    s.bind(8, m.end);
    s.bind(9, m.content);
    s.bind(10, m.channel);
    s.bind(11, m.relpyId);
    runToDone(s);
}

void QNCoreDataService::insertPackage(const QNPackageEntity& p) {
    platform::SqliteDb* db = managedObjectContext();
    if (!db) return;
    SqliteStatement s = db->prepare(
        "INSERT INTO QNPackageEntity (pid, productName, productDescription, type, resType, platform, ssid, "
        "duration, validPeriod, maxTradeCountPerUser, ctrlPeriod, beanNum, state, renewable, renewNum, recommend, "
        "clientTradeAble) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
    if (!s) return;
    s.bind(1, p.pid);
    s.bind(2, p.productName);
    s.bind(3, p.productDescription);
    s.bind(4, p.type);
    s.bind(5, p.resType);
    s.bind(6, p.platform);
    s.bind(7, p.ssid);
    s.bind(8, p.duration);
    s.bind(9, p.validPeriod);
    s.bind(10, p.maxTradeCountPerUser);
    s.bind(11, p.ctrlPeriod);
    s.bind(12, p.beanNum);
    s.bind(13, p.state);
    s.bind(14, p.renewable ? 1 : 0);
    s.bind(15, p.renewNum);
    s.bind(16, p.recommend ? 1 : 0);
    s.bind(17, p.clientTradeAble ? 1 : 0);
    runToDone(s);
}

void QNCoreDataService::insertActivity(const QNActivityListEntity& a) {
    platform::SqliteDb* db = managedObjectContext();
    if (!db) return;
    SqliteStatement s = db->prepare(
        "INSERT INTO QNActivityListEntity (title, summary, content, targetUrl, partakeUrl, iconImgUrl, "
        "promoteImgUrl, activityImgUrl, startTime, endTime, displayPosition, versionCode, location, city, platform, "
        "channel, couponCode, weight, activityId) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
        "?14, ?15, ?16, ?17, ?18, ?19)");
    if (!s) return;
    s.bind(1, a.title);
    s.bind(2, a.summary);
    s.bind(3, a.content);
    s.bind(4, a.targetUrl);
    s.bind(5, a.partakeUrl);
    s.bind(6, a.iconImgUrl);
    s.bind(7, a.promoteImgUrl);
    s.bind(8, a.activityImgUrl);
    s.bind(9, a.startTime);
    s.bind(10, a.endTime);
    s.bind(11, a.displayPosition);
    s.bind(12, a.versionCode);
    s.bind(13, a.location);
    s.bind(14, a.city);
    s.bind(15, a.platform);
    s.bind(16, a.channel);
    s.bind(17, a.couponCode);
    s.bind(18, a.weight);
    s.bind(19, a.activityId);
    runToDone(s);
}

void QNCoreDataService::deleteDataWithEntityType(int type) {
    const char* table = tableForType(type);
    if (!table) return;
    platform::SqliteDb* db = managedObjectContext();
    if (!db) return;
    SqliteStatement s = db->prepare(std::string("DELETE FROM ") + table);
    runToDone(s);
}

std::optional<std::vector<QNMsgEntity>> QNCoreDataService::queryMessages() {
    return selectAll<QNMsgEntity>(managedObjectContext(), kSelectMessages, readMessage);
}

std::optional<std::vector<QNPackageEntity>> QNCoreDataService::queryPackages() {
    return selectAll<QNPackageEntity>(managedObjectContext(), kSelectPackages, readPackage);
}

std::optional<std::vector<QNActivityListEntity>> QNCoreDataService::queryActivities() {
    return selectAll<QNActivityListEntity>(managedObjectContext(), kSelectActivities, readActivity);
}

std::optional<std::vector<QNManagedObject>> QNCoreDataService::queryDataWithEntityTypeWithPredicate(
    int type, const std::optional<std::string>&) {
    switch (type) {
        case kTypeMessage:
            return asObjects(queryMessages());
        case kTypePackage:
            return asObjects(queryPackages());
        case kTypeActivity:
            return asObjects(queryActivities());
        default:
            return std::nullopt;
    }
}
