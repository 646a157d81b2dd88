#include "core/QNCoreDataService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ReplyFields.h"
#include "platform/loop/BurstWriter.h"
#include "platform/store/AppPaths.h"

using platform::Json;
using platform::SqliteStatement;

namespace {

constexpr int kTypeMessage = 0;
constexpr int kTypePackage = 1;
constexpr int kTypeActivity = 2;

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

// Whatever the value's kind, as text; nothing for null or a missing field.
std::optional<std::string> anyTextOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return v->get<bool>() ? "1" : "0";
    return platform::dumpJson(*v);
}

// ---- One description per entity ----
//
// Each entity is a list of columns, each tied to one member; the schema, the
// statements, the row reader and the JSON reader all follow that list, so a
// column cannot be added to one and forgotten in another.

template <typename E>
using FieldOf = std::variant<std::optional<std::string> E::*, int64_t E::*, int32_t E::*, bool E::*>;

template <typename E>
struct Column {
    const char* name;  // as written in SQL
    FieldOf<E> field;
    const char* jsonKey = nullptr;  // nothing: never read from the server
    bool anyKind = false;           // text read from a value of any kind
};

template <typename E>
struct Entity {
    const char* table;
    const char* order;  // ORDER BY of a full query
    // The same order for a list held in memory, rows kept in the order added
    // where it leaves them equal (as rowid does).
    bool (*before)(const E&, const E&);
    std::vector<Column<E>> columns;
};

// The descriptions are never destroyed: the database's writer thread reads
// them until the process is gone, after the statics' destructors have run.
const Entity<QNMsgEntity>& messages() {
    using M = QNMsgEntity;
    static const Entity<M>& e = *new Entity<M>{"QNMsgEntity",
                             "start ASC, rowid ASC",
                             [](const M& a, const M& b) { return a.start < b.start; },
                             {{"title", &M::title},
                              {"start", &M::start},
                              {"showType", &M::showType},
                              {"msgType", &M::msgType},
                              {"minVersionCode", &M::minVersionCode},
                              {"messageId", &M::messageId},
                              {"maxVersionCode", &M::maxVersionCode},
                              {"\"end\"", &M::end},
                              {"content", &M::content},
                              {"channel", &M::channel},
                              {"relpyId", &M::relpyId}}};
    return e;
}

const Entity<QNPackageEntity>& packages() {
    using P = QNPackageEntity;
    static const Entity<P>& e = *new Entity<P>{"QNPackageEntity",
                             "rowid ASC",
                             [](const P&, const P&) { return false; },
                             {{"pid", &P::pid, "pid"},
                              {"productName", &P::productName, "productName"},
                              {"productDescription", &P::productDescription, "description"},
                              {"type", &P::type, "type"},
                              {"resType", &P::resType, "resType"},
                              {"platform", &P::platform, "platform"},
                              {"ssid", &P::ssid, "ssid"},
                              {"duration", &P::duration, "duration"},
                              {"validPeriod", &P::validPeriod, "validPeriod"},
                              {"maxTradeCountPerUser", &P::maxTradeCountPerUser, "maxTradeCountPerUser"},
                              {"ctrlPeriod", &P::ctrlPeriod, "ctrlPeriod"},
                              {"beanNum", &P::beanNum, "beanNum"},
                              {"state", &P::state, "state"},
                              {"renewable", &P::renewable, "renewable"},
                              {"renewNum", &P::renewNum, "renewNum"},
                              {"recommend", &P::recommend, "recommend"},
                              {"clientTradeAble", &P::clientTradeAble, "clientTradeAble"}}};
    return e;
}

const Entity<QNActivityListEntity>& activities() {
    using A = QNActivityListEntity;
    static const Entity<A>& e = *new Entity<A>{"QNActivityListEntity",
                             "weight DESC, startTime DESC, rowid ASC",
                             [](const A& a, const A& b) {
                                 if (a.weight != b.weight) return a.weight > b.weight;
                                 return a.startTime > b.startTime;
                             },
                             {{"title", &A::title, "title"},
                              {"summary", &A::summary, "summary"},
                              {"content", &A::content, "content"},
                              {"targetUrl", &A::targetUrl, "targetUrl"},
                              {"partakeUrl", &A::partakeUrl, "partakeUrl"},
                              {"iconImgUrl", &A::iconImgUrl, "iconImgUrl"},
                              {"promoteImgUrl", &A::promoteImgUrl, "promoteImgUrl"},
                              {"activityImgUrl", &A::activityImgUrl, "promoteBigImgUrl"},
                              {"startTime", &A::startTime, "startTime"},
                              {"endTime", &A::endTime, "endTime"},
                              {"displayPosition", &A::displayPosition, "displayPosition"},
                              {"versionCode", &A::versionCode, "versionCode"},
                              {"location", &A::location, "location"},
                              {"city", &A::city, "city"},
                              {"platform", &A::platform, "platform"},
                              {"channel", &A::channel, "channel"},
                              {"couponCode", &A::couponCode, "couponCode"},
                              {"weight", &A::weight, "weight"},
                              {"activityId", &A::activityId, "activityId", true}}};
    return e;
}

// Table names come from the fixed descriptions only.
const char* tableForType(int type) {
    switch (type) {
        case kTypeMessage:
            return messages().table;
        case kTypePackage:
            return packages().table;
        case kTypeActivity:
            return activities().table;
        default:
            return nullptr;
    }
}

// ---- SQL text, built from the descriptions (never from outside values) ----

template <typename E, typename Part>
std::string joined(const Entity<E>& e, Part part) {
    std::string out;
    for (size_t i = 0; i < e.columns.size(); ++i) {
        if (i) out += ", ";
        out += part(e.columns[i], i);
    }
    return out;
}

template <typename E>
std::string createSql(const Entity<E>& e) {
    return std::string("CREATE TABLE IF NOT EXISTS ") + e.table + " (" + joined(e, [](const Column<E>& c, size_t) {
               bool text = std::holds_alternative<std::optional<std::string> E::*>(c.field);
               return std::string(c.name) + (text ? " TEXT" : " INTEGER");
           }) + ");\n";
}

template <typename E>
std::string insertSql(const Entity<E>& e) {
    return std::string("INSERT INTO ") + e.table + " (" +
           joined(e, [](const Column<E>& c, size_t) { return std::string(c.name); }) + ") VALUES (" +
           joined(e, [](const Column<E>&, size_t i) { return "?" + std::to_string(i + 1); }) + ")";
}

template <typename E>
std::string selectSql(const Entity<E>& e) {
    return "SELECT " + joined(e, [](const Column<E>& c, size_t) { return std::string(c.name); }) + " FROM " +
           e.table + " ORDER BY " + e.order;
}

std::string schema() { return createSql(messages()) + createSql(packages()) + createSql(activities()); }

// ---- Moving values between members, statements and JSON ----

bool runToDone(SqliteStatement& statement) {
    if (!statement) return false;
    SqliteStatement::Step step;
    while ((step = statement.step()) == SqliteStatement::Step::Row) {
    }
    return step == SqliteStatement::Step::Done;
}

// The rows outlive every step of the statement they are bound to.
void bindValue(SqliteStatement& s, int index, const std::optional<std::string>& v) { s.bindUncopied(index, v); }
void bindValue(SqliteStatement& s, int index, int64_t v) { s.bind(index, v); }
void bindValue(SqliteStatement& s, int index, int32_t v) { s.bind(index, int64_t(v)); }
void bindValue(SqliteStatement& s, int index, bool v) { s.bind(index, v ? 1 : 0); }

void readValue(const SqliteStatement& s, int column, std::optional<std::string>& v) { v = s.columnOptionalText(column); }
void readValue(const SqliteStatement& s, int column, int64_t& v) { v = s.columnInt(column); }
void readValue(const SqliteStatement& s, int column, int32_t& v) { v = static_cast<int32_t>(s.columnInt(column)); }
void readValue(const SqliteStatement& s, int column, bool& v) { v = s.columnInt(column) != 0; }

template <typename E>
void jsonValue(const Json& data, const Column<E>& c, std::optional<std::string>& v) {
    v = c.anyKind ? anyTextOf(data, c.jsonKey) : textOf(data, c.jsonKey);
}
template <typename E>
void jsonValue(const Json& data, const Column<E>& c, int64_t& v) {
    v = core::reply::integerOf(data, c.jsonKey).value_or(0);
}
template <typename E>
void jsonValue(const Json& data, const Column<E>& c, int32_t& v) {
    v = core::reply::int32Of(data, c.jsonKey);
}
template <typename E>
void jsonValue(const Json& data, const Column<E>& c, bool& v) {
    const Json* m = member(data, c.jsonKey);
    v = m && core::reply::truthValue(*m);
}

template <typename E>
E readRow(const Entity<E>& e, const SqliteStatement& s) {
    E out;
    for (size_t i = 0; i < e.columns.size(); ++i)
        std::visit([&](auto field) { readValue(s, static_cast<int>(i), out.*field); }, e.columns[i].field);
    return out;
}

template <typename E>
E fromJson(const Entity<E>& e, const Json& data) {
    E out;
    for (const Column<E>& c : e.columns)
        if (c.jsonKey) std::visit([&](auto field) { jsonValue(data, c, out.*field); }, c.field);
    return out;
}

template <typename E>
bool insertRows(platform::SqliteDb* db, const Entity<E>& e, const std::vector<E>& rows) {
    if (!db) return false;
    SqliteStatement s = db->prepare(insertSql(e));
    if (!s) return false;
    for (const E& value : rows) {
        for (size_t i = 0; i < e.columns.size(); ++i)
            std::visit([&](auto field) { bindValue(s, static_cast<int>(i + 1), value.*field); }, e.columns[i].field);
        if (!runToDone(s)) return false;
        s.reset();
    }
    return true;
}

template <typename E>
void insertRow(platform::SqliteDb* db, const Entity<E>& e, const E& value) {
    insertRows(db, e, std::vector<E>{value});
}

bool deleteAll(platform::SqliteDb& db, const char* table) {
    SqliteStatement s = db.prepare(std::string("DELETE FROM ") + table);
    return runToDone(s);
}

// Opens the file as a store of ours; nothing when it is not one.
std::optional<platform::SqliteDb> openStore(const std::string& path) {
    std::optional<platform::SqliteDb> db = platform::SqliteDb::open(path);
    // A file that is not a store of ours stays untouched and unused.
    if (db && db->exec(schema())) return db;
    return std::nullopt;
}

// ---- Whole lists, written off the caller's thread ----

// The latest list of one type not yet known to be in the file. Version
// tells a list replaced during a write from the one written.
template <typename E>
struct PendingList {
    std::shared_ptr<const std::vector<E>> rows;
    uint64_t version = 0;
};

struct PendingLists {
    std::mutex mu;
    uint64_t generation = 0;  // the home they belong to
    std::string path;
    PendingList<QNMsgEntity> messages;
    PendingList<QNPackageEntity> packages;
    PendingList<QNActivityListEntity> activities;
    // The writer's own connection stays open between bursts (the file's
    // pages stay cached with it); it is opened again after the file went,
    // or for another home. Used by the writer's run only, outside the lock.
    bool reopen = false;
    std::optional<platform::SqliteDb> writerDb;
    uint64_t writerGeneration = 0;

    PendingList<QNMsgEntity>& of(const Entity<QNMsgEntity>&) { return messages; }
    PendingList<QNPackageEntity>& of(const Entity<QNPackageEntity>&) { return packages; }
    PendingList<QNActivityListEntity>& of(const Entity<QNActivityListEntity>&) { return activities; }

    void clear() {
        messages.rows.reset();
        packages.rows.reset();
        activities.rows.reset();
    }
};

PendingLists& pending() {
    static PendingLists lists;
    return lists;
}

template <typename E>
struct Taken {
    std::shared_ptr<const std::vector<E>> rows;
    uint64_t version = 0;
};

template <typename E>
Taken<E> take(PendingList<E>& list) {
    return {list.rows, list.version};
}

// What was written stops being answered from memory, unless a newer list
// came meanwhile. A failed write lets it go too: the file answers again, as
// it would have had the list been stored at once.
template <typename E>
void settle(PendingList<E>& list, const Taken<E>& written) {
    if (written.rows && list.version == written.version) list.rows.reset();
}

template <typename E>
bool replaceIn(platform::SqliteDb& db, const Entity<E>& e, const Taken<E>& taken) {
    if (!taken.rows) return true;
    return deleteAll(db, e.table) && insertRows(&db, e, *taken.rows);
}

void writePending() {
    PendingLists& p = pending();
    std::optional<platform::SqliteDb>& db = p.writerDb;
    std::string path;
    uint64_t generation = 0;
    bool reopen = false;
    Taken<QNMsgEntity> m;
    Taken<QNPackageEntity> k;
    Taken<QNActivityListEntity> a;
    {
        std::lock_guard lock(p.mu);
        // Lists of a home no longer in use go unwritten (tests change homes).
        if (p.generation != platform::AppPaths::generation()) p.clear();
        m = take(p.messages);
        k = take(p.packages);
        a = take(p.activities);
        path = p.path;
        generation = p.generation;
        reopen = std::exchange(p.reopen, false);
    }
    if (reopen || generation != p.writerGeneration) db.reset();
    if (!m.rows && !k.rows && !a.rows) return;
    if (!db) {
        db = openStore(path);
        p.writerGeneration = generation;
    }
    if (db) {
        if (db->exec("BEGIN IMMEDIATE")) {
            if (replaceIn(*db, messages(), m) && replaceIn(*db, packages(), k) && replaceIn(*db, activities(), a)) {
                db->exec("COMMIT");
            } else {
                db->exec("ROLLBACK");
            }
        }
    }
    std::lock_guard lock(p.mu);
    settle(p.messages, m);
    settle(p.packages, k);
    settle(p.activities, a);
}

platform::BurstWriter& listWriter() {
    pending();  // made first, so it outlives the writer's last run at exit
    // Ends with the process, after writing what is still pending.
    static platform::BurstWriter writer("Tolvane.sqlite", std::chrono::milliseconds(0), writePending);
    return writer;
}

template <typename E>
void replaceList(const Entity<E>& e, std::vector<E> rows) {
    PendingLists& p = pending();
    {
        std::lock_guard lock(p.mu);
        const uint64_t generation = platform::AppPaths::generation();
        if (p.generation != generation) {
            p.clear();
            p.generation = generation;
        }
        p.path = QNCoreDataService::storePath();
        PendingList<E>& list = p.of(e);
        list.rows = std::make_shared<const std::vector<E>>(std::move(rows));
        ++list.version;
    }
    listWriter().request();
}

// The list not yet in the file, in the file's order; nothing when the file
// holds the latest.
template <typename E>
std::optional<std::vector<E>> pendingList(const Entity<E>& e) {
    std::shared_ptr<const std::vector<E>> rows;
    {
        PendingLists& p = pending();
        std::lock_guard lock(p.mu);
        if (p.generation != platform::AppPaths::generation()) return std::nullopt;
        rows = p.of(e).rows;
    }
    if (!rows) return std::nullopt;
    std::vector<E> out(*rows);
    std::stable_sort(out.begin(), out.end(), e.before);
    return out;
}

template <typename E>
std::optional<std::vector<E>> selectAll(platform::SqliteDb* db, const Entity<E>& e) {
    if (!db) return std::nullopt;
    if (std::optional<std::vector<E>> held = pendingList(e)) return held;
    SqliteStatement s = db->prepare(selectSql(e));
    if (!s) return std::nullopt;
    std::vector<E> out;
    SqliteStatement::Step step;
    while ((step = s.step()) == SqliteStatement::Step::Row) out.push_back(readRow(e, s));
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
    {
        PendingLists& p = pending();
        std::lock_guard lock(p.mu);
        p.clear();
        p.reopen = true;
    }
    // A write under way ends before its file goes.
    flushLists();
    const std::string path = storePath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

platform::SqliteDb* QNCoreDataService::managedObjectContext() {
    if (!opened_) {
        opened_ = true;
        db_ = openStore(storePath());
    }
    return db_ ? &*db_ : nullptr;
}

QNPackageEntity QNCoreDataService::packageFromJson(const Json& data) { return fromJson(packages(), data); }

QNActivityListEntity QNCoreDataService::activityFromJson(const Json& data) { return fromJson(activities(), data); }

void QNCoreDataService::flushLists() { listWriter().drain(); }

void QNCoreDataService::replaceDataWithEntityTypeWithData(int type, const Json& list) {
    if (!list.is_array() || !managedObjectContext()) return;
    if (type == kTypePackage) {
        std::vector<QNPackageEntity> rows;
        rows.reserve(list.size());
        for (const Json& item : list) rows.push_back(packageFromJson(item));
        replaceList(packages(), std::move(rows));
    } else if (type == kTypeActivity) {
        std::vector<QNActivityListEntity> rows;
        rows.reserve(list.size());
        for (const Json& item : list) rows.push_back(activityFromJson(item));
        replaceList(activities(), std::move(rows));
    }
}

void QNCoreDataService::replaceMessages(std::vector<QNMsgEntity> rows) {
    if (managedObjectContext()) replaceList(messages(), std::move(rows));
}

void QNCoreDataService::addDataWithEntityTypeWithData(int type, const Json& data) {
    // One row at a time goes straight to the file, after the lists before it.
    flushLists();
    if (type == kTypePackage) {
        insertPackage(packageFromJson(data));
    } else if (type == kTypeActivity) {
        insertActivity(activityFromJson(data));
    }
}

void QNCoreDataService::addMsgEntity(const QNMsgEntity& m) {
    flushLists();
    insertRow(managedObjectContext(), messages(), m);
}

void QNCoreDataService::insertPackage(const QNPackageEntity& p) { insertRow(managedObjectContext(), packages(), p); }

void QNCoreDataService::insertActivity(const QNActivityListEntity& a) {
    insertRow(managedObjectContext(), activities(), a);
}

void QNCoreDataService::deleteDataWithEntityType(int type) {
    const char* table = tableForType(type);
    if (!table) return;
    platform::SqliteDb* db = managedObjectContext();
    if (!db) return;
    flushLists();
    deleteAll(*db, table);
}

std::optional<std::vector<QNMsgEntity>> QNCoreDataService::queryMessages() {
    return selectAll(managedObjectContext(), messages());
}

std::optional<std::vector<QNPackageEntity>> QNCoreDataService::queryPackages() {
    return selectAll(managedObjectContext(), packages());
}

std::optional<std::vector<QNActivityListEntity>> QNCoreDataService::queryActivities() {
    return selectAll(managedObjectContext(), activities());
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
