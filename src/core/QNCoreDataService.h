#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/Sqlite.h"
#include "platform/text/Json.h"

// Entity type 0: a notification message.
struct QNMsgEntity {
    std::optional<std::string> title;
    int64_t start = 0;
    int64_t showType = 0;
    int64_t msgType = 0;
    int64_t minVersionCode = 0;
    int64_t messageId = 0;
    int64_t maxVersionCode = 0;
    int64_t end = 0;
    std::optional<std::string> content;
    std::optional<std::string> channel;
    int64_t relpyId = 0;
    bool operator==(const QNMsgEntity&) const = default;
};

// Entity type 1: a package of the bean catalogue.
struct QNPackageEntity {
    int64_t pid = 0;
    std::optional<std::string> productName;
    std::optional<std::string> productDescription;  // from "description"
    int32_t type = 0;
    int32_t resType = 0;
    std::optional<std::string> platform;
    std::optional<std::string> ssid;
    int64_t duration = 0;
    int64_t validPeriod = 0;
    int32_t maxTradeCountPerUser = 0;
    int64_t ctrlPeriod = 0;
    int64_t beanNum = 0;
    int64_t state = 0;
    bool renewable = false;
    int64_t renewNum = 0;
    bool recommend = false;
    bool clientTradeAble = false;
    bool operator==(const QNPackageEntity&) const = default;
};

// Entity type 2: an activity.
struct QNActivityListEntity {
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> content;
    std::optional<std::string> targetUrl;
    std::optional<std::string> partakeUrl;
    std::optional<std::string> iconImgUrl;
    std::optional<std::string> promoteImgUrl;
    std::optional<std::string> activityImgUrl;  // from "promoteBigImgUrl"
    int64_t startTime = 0;                      // ms since 1970
    int64_t endTime = 0;
    std::optional<std::string> displayPosition;
    int64_t versionCode = 0;
    std::optional<std::string> location;
    std::optional<std::string> city;
    std::optional<std::string> platform;
    std::optional<std::string> channel;
    std::optional<std::string> couponCode;
    int64_t weight = 0;
    std::optional<std::string> activityId;
    bool operator==(const QNActivityListEntity&) const = default;
};

using QNManagedObject = std::variant<QNMsgEntity, QNPackageEntity, QNActivityListEntity>;

// The local object store: messages (type 0), catalogue packages (type 1) and
// activities (type 2) in "Documents/Tolvane.sqlite". Every object opens the
// same file on first use; each change is saved at once, so another object
// sees it on its next query. Main thread only. Errors are not reported: a
// store that cannot be opened adds and deletes nothing and answers nothing.
//
// A whole list replaced at once (replace...) is written by a thread of its
// own, in one transaction, so the caller never waits on the disk; until it
// is in the file every object answers that list from memory, in the order
// the file would give.
class QNCoreDataService {
public:
    QNCoreDataService() = default;

    // The open store, nothing when it could not be opened.
    platform::SqliteDb* managedObjectContext();

    // Fills a package (type 1) or an activity (type 2) from one JSON object
    // and saves it; other types add nothing. A field that is missing, null
    // or of the wrong kind reads as absent (numbers as 0).
    void addDataWithEntityTypeWithData(int type, const platform::Json& data);
    // The message screen adds its own messages.
    void addMsgEntity(const QNMsgEntity& message);
    // Removes every object of the type; other types do nothing.
    void deleteDataWithEntityType(int type);
    // Every package (type 1) or activity (type 2) replaced by those of a JSON
    // array, each filled as addDataWithEntityTypeWithData fills it; other
    // types, and a value that is not an array, change nothing.
    void replaceDataWithEntityTypeWithData(int type, const platform::Json& list);
    // Every message replaced by these.
    void replaceMessages(std::vector<QNMsgEntity> messages);
    // Returns once every list replaced so far is in the file.
    static void flushLists();
    // Every object of the type: messages by start, packages in the order
    // added, activities by weight then start time, both descending. Empty
    // when there are none; nothing for another type or a store that could
    // not be read. The predicate plays no part.
    std::optional<std::vector<QNManagedObject>> queryDataWithEntityTypeWithPredicate(
        int type, const std::optional<std::string>& predicate = std::nullopt);

    std::optional<std::vector<QNMsgEntity>> queryMessages();
    std::optional<std::vector<QNPackageEntity>> queryPackages();
    std::optional<std::vector<QNActivityListEntity>> queryActivities();

    static QNPackageEntity packageFromJson(const platform::Json& data);
    static QNActivityListEntity activityFromJson(const platform::Json& data);

    // Full path of the store under the current home.
    static std::string storePath();
    // Removes the store file with its journal companions ("-wal", "-shm",
    // "-journal"), lists not yet written included; errors are ignored.
    static void removeStoreFiles();

private:
    void insertPackage(const QNPackageEntity& package);
    void insertActivity(const QNActivityListEntity& activity);

    bool opened_ = false;
    std::optional<platform::SqliteDb> db_;
};
