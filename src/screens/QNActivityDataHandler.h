#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/QNCoreDataService.h"
#include "platform/text/Json.h"
#include "screens/QNActivityProtocolHandler.h"

// What a completion block of the activity data gets: the reply's objects
// after a good reply, or the cached records after a failure. Callers rely on
// the count, or read the cache again.
struct QNActivityList {
    bool fromReply = false;
    platform::Json replyObjects = platform::Json::array();
    std::vector<QNActivityListEntity> cachedRecords;

    size_t size() const { return fromReply ? replyObjects.size() : cachedRecords.size(); }
    bool empty() const { return size() == 0; }
};

// The local copy of the maker's activity list (object store type 2) and the
// questions the screens ask of it. A good reply replaces the cache and
// records the fetch time ("QN_GET_ACTIVITY_LIST_EVENT"); a failed one leaves
// the cache as it was and answers from it. Main thread.
//
// Cache order is the store's: weight descending, then start time descending.
class QNActivityDataHandler : public std::enable_shared_from_this<QNActivityDataHandler> {
public:
    using Completion = std::function<void(const QNActivityList&)>;

    static std::shared_ptr<QNActivityDataHandler> create();

    // Starts a request whose good reply replaces the cache.
    void requestActivityList();
    // requestActivityList, then keeps the block (replacing an unfinished one);
    // it runs once, with the reply's objects or, on failure, the cache.
    void requestActivityListWithBlock(Completion block);
    // The cached records at once; when the cache is empty or stale (an hour),
    // also requestActivityListWithBlock with the block. Otherwise the block is
    // neither run nor kept.
    std::vector<QNActivityListEntity> queryActivityList(Completion block);
    std::vector<QNActivityListEntity> queryEntityList();

    // At most three banners of the front page (shown while not connected):
    // {"imageUrl", "clickUrl", "displayPosition"}, cut at the first value the
    // record lacks.
    platform::Json queryActivityListInFrontPage();
    // The card of the connected page: {"iconImgUrl", "title", "summary",
    // "clickUrl"}, cut likewise; an empty object when no activity is meant
    // for that page, nothing when the cache is empty. After a lent account
    // paid with a coupon, the activity of that coupon wins.
    std::optional<platform::Json> queryActivityInfoInConnectedPage();

    // Stops the running request; the kept block is dropped with it, so that
    // a screen that has gone is never called back.
    void stopActivityDataHandlerRequest();

    bool hasCompletionHandler() const { return static_cast<bool>(completionHandler_); }

private:
    QNActivityDataHandler() = default;
    void replaceCache(const platform::Json& list);
    void answerFromCache();

    QNCoreDataService myCoreData_;
    std::shared_ptr<QNActivityProtocolHandler> handler_;
    Completion completionHandler_;
};
