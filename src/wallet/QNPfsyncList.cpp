#include "wallet/QNPfsyncList.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/loop/BurstWriter.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"

using platform::Json;

namespace {

std::mutex& sharedMutex() {
    static std::mutex mu;
    return mu;
}

std::shared_ptr<QNPfsyncList>& sharedList() {
    static std::shared_ptr<QNPfsyncList> list;
    return list;
}

// The home the shared list was read from: a list of another home is stale.
uint64_t& sharedGeneration() {
    static uint64_t generation = 0;
    return generation;
}

// What the cache file holds, as last read or saved in this process, so that
// a sync that changes nothing writes nothing and the list read after a sync
// comes from memory. The file itself is written by a thread of its own: the
// syncs end on the main loop, which never waits on the disk.
struct CacheFile {
    std::mutex mu;
    uint64_t generation = 0;  // the home of what follows
    bool known = false;       // read or saved in that home
    std::optional<std::string> text;  // nothing: no file that could be read
    // The latest text still to be written, with its path and home.
    std::optional<std::string> pending;
    std::string pendingPath;
    uint64_t pendingGeneration = 0;
    uint64_t cleanedGeneration = 0;  // the home whose stale temporaries are gone
};

CacheFile& cacheFile() {
    static CacheFile file;
    return file;
}

void writePending() {
    CacheFile& c = cacheFile();
    std::string text, path;
    bool clean = false;
    {
        std::lock_guard lock(c.mu);
        if (!c.pending) return;
        text = std::move(*c.pending);
        c.pending.reset();
        // The home it was saved for is no longer in use (tests change homes).
        if (c.pendingGeneration != platform::AppPaths::generation()) return;
        path = c.pendingPath;
        clean = c.cleanedGeneration != c.pendingGeneration;
        c.cleanedGeneration = c.pendingGeneration;
    }
    // Temporaries a killed process left behind go before this home's first save.
    if (clean) platform::removeStaleTemporaries(path);
    if (!platform::writeFileAtomic(path, text, 0600)) {
        QNCommon::addLog("[QNPfsyncList][saveToCache] exchanged.data not written");
    }
}

platform::BurstWriter& cacheWriter() {
    // Ends with the process, after writing what is still pending.
    static platform::BurstWriter writer("exchanged.data", std::chrono::milliseconds(0), writePending);
    return writer;
}

std::string joinSsids(bool switchedOnOnly) {
    std::shared_ptr<QNPfsyncList> list = QNPfsyncList::instance();
    std::string joined;
    if (!list->pfsyncList()) return joined;
    for (const auto& record : *list->pfsyncList()) {
        if (switchedOnOnly && !record->isValid()) continue;
        if (record->holdsAccount() && record->ssid) joined += *record->ssid;
    }
    return joined;
}

}  // namespace

std::shared_ptr<QNPfsyncList> QNPfsyncList::instance() {
    std::lock_guard lock(sharedMutex());
    std::shared_ptr<QNPfsyncList>& shared = sharedList();
    if (!shared || sharedGeneration() != platform::AppPaths::generation()) {
        sharedGeneration() = platform::AppPaths::generation();
        shared = std::make_shared<QNPfsyncList>();
        shared->loadKnownCache();
    }
    return shared;
}

void QNPfsyncList::dropShared() {
    std::lock_guard lock(sharedMutex());
    sharedList().reset();
}

std::shared_ptr<QNPfsyncList> QNPfsyncList::fromSyncReply(const std::optional<std::string>& replyText) {
    auto list = std::make_shared<QNPfsyncList>();
    list->initWithJsonString(replyText);
    return list;
}

std::string QNPfsyncList::cachePath() { return platform::AppPaths::caches() + "/exchanged.data"; }

void QNPfsyncList::flushCache() { cacheWriter().drain(); }

void QNPfsyncList::initWithJsonString(const std::optional<std::string>& replyText) {
    loadKnownCache();
    QNBaseBean::initWithJsonString(replyText);
    if (valid()) saveToCacheObjToJson();
    dropShared();
}

void QNPfsyncList::initDataWithJSON(const std::optional<Json>& json) {
    // Per trade id, which switch positions the current records hold.
    enum : unsigned { kOn = 1, kOff = 2 };
    std::unordered_map<int64_t, unsigned> snapshot;
    if (pfsyncList_)
        for (const auto& record : *pfsyncList_) snapshot[record->tradeId] |= record->isValid() ? kOn : kOff;
    setValid(false);
    if (!json || !json->is_array()) return;

    Records records;
    for (const Json& element : *json) {
        // Elements that are not packages would only show as empty rows.
        if (!element.is_object()) continue;
        auto record = std::make_shared<QNPfsyncBean>();
        record->initWithDic(element);
        if (auto it = snapshot.find(record->tradeId); it != snapshot.end()) {
            if (record->isValid() && (it->second & kOff))
                record->setIsValid(false);
            else if (!record->isValid() && (it->second & kOn))
                record->setIsValid(true);
        }
        records.push_back(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->tradeId < b->tradeId; });
    pfsyncList_ = std::move(records);
    setValid(true);
}

void QNPfsyncList::loadFromCache() {
    std::optional<std::string> text = platform::readFile(cachePath());
    {
        CacheFile& c = cacheFile();
        std::lock_guard lock(c.mu);
        c.generation = platform::AppPaths::generation();
        c.known = true;
        c.text = text;
    }
    if (!text) return;
    initDataWithJSON(platform::parseJson(*text));
}

void QNPfsyncList::loadKnownCache() {
    bool known = false;
    std::optional<std::string> text;
    {
        CacheFile& c = cacheFile();
        std::lock_guard lock(c.mu);
        known = c.known && c.generation == platform::AppPaths::generation();
        if (known) text = c.text;
    }
    if (!known) return loadFromCache();
    if (text) initDataWithJSON(platform::parseJson(*text));
}

bool QNPfsyncList::saveToCacheObjToJson() {
    // A list that never read an array has nothing to say about the file.
    if (!pfsyncList_) return false;
    Json array = Json::array();
    for (const auto& record : *pfsyncList_) array.push_back(record->toCacheJson());
    return saveToCache(platform::dumpJson(array, 2));
}

bool QNPfsyncList::saveToCache(const std::string& text) {
    CacheFile& c = cacheFile();
    {
        std::lock_guard lock(c.mu);
        const uint64_t generation = platform::AppPaths::generation();
        if (c.generation == generation && c.known && c.text == text) return false;
        c.generation = generation;
        c.known = true;
        c.text = text;
        c.pending = text;
        c.pendingPath = cachePath();
        c.pendingGeneration = generation;
    }
    cacheWriter().request();
    return true;
}

int QNPfsyncList::getValidBeanCount() {
    std::shared_ptr<QNPfsyncList> list = instance();
    if (!list->pfsyncList()) return 0;
    const std::string province = QNSettingData::getUserProvinceCode();
    int count = 0;
    for (const auto& record : *list->pfsyncList()) {
        if (!record->isValid() || !record->holdsAccount()) continue;
        if (record->matchesProvince(province)) {
            ++count;
            QNCommon::addLog("[QNPfsyncBean][getValidBeanCount]有可用Quorel享包");
        } else {
            QNCommon::addLog("[QNPfsyncBean][getValidBeanCount]无可用Quorel享包");
        }
    }
    return count;
}

int QNPfsyncList::getBeanCount() {
    std::shared_ptr<QNPfsyncList> list = instance();
    if (!list->pfsyncList()) return 0;
    return static_cast<int>(std::count_if(list->pfsyncList()->begin(), list->pfsyncList()->end(),
                                          [](const auto& record) { return record->holdsAccount(); }));
}

std::string QNPfsyncList::ssid() { return joinSsids(false); }

std::string QNPfsyncList::validSSID() {
    std::string joined = joinSsids(true);
    QNCommon::addLog("[QNPfsyncBean][validSSID]有效SSID：" + joined);
    return joined;
}
